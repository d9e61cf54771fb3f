#include "Export/ExportNaming.h"

#include "Core/Document/Project.h"
#include "Platform/Process/SnapshotMode.h"

#include <QLocale>

namespace vorlen::ExportNaming {

QString name(const Project& project, const QString& namingTemplate)
{
    return name(project, namingTemplate, SnapshotMode::now());
}

QString name(const Project& project, const QString& namingTemplate, const QDateTime& now)
{
    const QString& naming = namingTemplate;
    const QString stamp = dateStamp(now);
    if (naming == QLatin1String("project")) {
        return project.name;
    }
    if (naming == QLatin1String("date")) {
        return stamp;
    }
    const QString prefix = project.recording ? project.recording->targetName : project.name;
    return prefix + QStringLiteral(" - ") + stamp;
}

QString dateStamp(const QDateTime& now)
{
    // The C locale keeps ASCII digits whatever the user's language.
    return QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

} // namespace vorlen::ExportNaming
