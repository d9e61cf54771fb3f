#include "Agent/Context/AgentEnvironment.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Process/SnapshotMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace vorlen::AgentEnvironment {

QString socketPath()
{
    const QString configured = qEnvironmentVariable("VORLEN_AGENT_SOCKET");
    if (!configured.isEmpty()) {
        return Prefs::expand(configured);
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QDir::cleanPath(runtime + QStringLiteral("/vorlen/agent.sock"));
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlen/agent.sock");
}

QString executablePath()
{
    // Snapshot pictures show where a person's installed program lies, not where this build happens to be.
    if (SnapshotMode::isOn()) {
        return QStringLiteral("/usr/bin/vorlen");
    }
    const QString running = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!running.isEmpty()) {
        // The engine runs behind the lean launcher beside it; clients are to start the launcher.
        const QFileInfo file(running);
        const QString launcher = file.dir().filePath(QStringLiteral("vorlen"));
        if (file.fileName() == QLatin1String("vorlen-engine") && QFileInfo(launcher).isFile()) {
            return launcher;
        }
        return running;
    }
    if (QCoreApplication::instance()) {
        const QStringList arguments = QCoreApplication::arguments();
        if (!arguments.isEmpty() && !arguments.first().isEmpty()) {
            return arguments.first();
        }
    }
    return QStringLiteral("/usr/bin/vorlen");
}

QString appBundleID()
{
    return QStringLiteral("app.vorlen.Vorlen");
}

QString projectsFolder()
{
    const QString configured = qEnvironmentVariable("VORLEN_PROJECTS_FOLDER");
    if (configured.isEmpty()) {
        return Prefs::projectsFolder();
    }
    const QString folder = Prefs::expand(configured);
    QDir().mkpath(folder);
    return folder;
}

bool bridgeDisabled()
{
    return qEnvironmentVariable("VORLEN_AGENT_NO_BRIDGE") == QLatin1String("1");
}

QString version()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

void adoptAppPreferences() {}

} // namespace vorlen::AgentEnvironment
