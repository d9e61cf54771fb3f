#include "Export/ExportFileNaming.h"

namespace vorlen::ExportFileNaming {

QString dateString(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1-%2-%3 %4.%5.%6")
        .arg(QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0')), two(day.month()), two(day.day()),
             two(time.hour()), two(time.minute()), two(time.second()));
}

QString name(const QString& namingTemplate, const std::optional<QString>& target, const QString& projectName,
             const QDateTime& date)
{
    const QString stamp = dateString(date);
    if (namingTemplate == QLatin1String("date")) {
        return stamp;
    }
    QString base = namingTemplate == QLatin1String("project") ? projectName : target.value_or(projectName);
    base = base.trimmed();
    if (base.isEmpty()) {
        return stamp;
    }
    for (QChar& character : base) {
        if (character == QLatin1Char('/') || character == QLatin1Char(':')) {
            character = QLatin1Char('-');
        } else if (character.unicode() < 0x20 || character.unicode() == 0x7F) {
            character = QLatin1Char(' ');
        }
    }
    return base + QStringLiteral(" - ") + stamp;
}

QString pattern(const QString& namingTemplate)
{
    if (namingTemplate == QLatin1String("project")) {
        return QStringLiteral("[Project Name] - YYYY-MM-DD HH.mm.ss");
    }
    if (namingTemplate == QLatin1String("date")) {
        return QStringLiteral("YYYY-MM-DD HH.mm.ss");
    }
    return QStringLiteral("[Target Name] - YYYY-MM-DD HH.mm.ss");
}

} // namespace vorlen::ExportFileNaming
