#pragma once

#include <QDateTime>
#include <QString>

namespace vorlen {

struct Project;

// The base name, without extension, that an export of a project is offered under, after the naming template (the
// preference "export.naming", which the caller reads: ExportPreferences::namingTemplate): "project" gives the
// project's name; "date" a date stamp; anything else (the default "contextual") the recorded target's name (or,
// without recording information, the project's name), " - " and the stamp. The stamp is local time as
// "yyyy-MM-dd HH.mm.ss" (24-hour, full stops in the time). The template is compared exactly (case-sensitive).
//
// The result is not made safe for the file system: "/" or ":" in a name pass through, and callers clean it before
// using it in a path.
// Thread: any thread; reads nothing but its arguments and the clock.
namespace ExportNaming {

// The name for now (SnapshotMode::now(): a fixed moment in a snapshot run).
QString name(const Project& project, const QString& namingTemplate);
// The name as it would be at `now` (converted to local time for the stamp).
QString name(const Project& project, const QString& namingTemplate, const QDateTime& now);
// The date stamp of `now` in local time.
QString dateStamp(const QDateTime& now);

} // namespace ExportNaming

} // namespace vorlen
