#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorlen {

// The names offered for exports under the naming templates ("contextual", "project", "date") and the one date
// stamp of export names and upload keys.
// Thread: any thread; pure functions.
namespace ExportFileNaming {

// Local time as "yyyy-MM-dd HH.mm.ss" (24-hour, ASCII digits whatever the locale).
QString dateString(const QDateTime& date);
// "date": the stamp alone. "project": the project's name; anything else: the target's name, else the project's.
// The name is trimmed (empty gives the stamp alone), "/" and ":" become "-" and control characters spaces, then
// " - " and the stamp follow.
QString name(const QString& namingTemplate, const std::optional<QString>& target, const QString& projectName,
             const QDateTime& date);
// The template as people read it: "[Project Name] - YYYY-MM-DD HH.mm.ss", …
QString pattern(const QString& namingTemplate);

} // namespace ExportFileNaming

} // namespace vorlen
