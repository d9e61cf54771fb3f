#pragma once

#include "Services/Usage/UsageStore.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace vorlen {

struct ExportOptions;
struct Project;

// The properties of the "export" usage event of a finished single-file export: `canvas` the editor's canvas
// (absent: the project's canvas for its recording, or for 1920 × 1080 without one), `took` seconds, `source` the
// destination word ("file", "clipboard", "share", "s3", "agent").
UsageProps exportUsageProperties(const Project& project, const ExportOptions& options, std::optional<QSizeF> canvas,
                                 double took, const QString& source);
// Records that event with the usage recorder (nothing when it is not started). Main thread.
void recordExportUsage(const Project& project, const ExportOptions& options, std::optional<QSizeF> canvas, double took,
                       const QString& source);
// Records the "export" event of a finished hand-off: `took` seconds since it started.
void recordHandOffUsage(const Project& project, double took);

// Counts one running export in the usage recorder for its lifetime, whatever way it ends. Main thread.
class ActiveExportCount {
public:
    ActiveExportCount();
    ~ActiveExportCount();
    ActiveExportCount(const ActiveExportCount&) = delete;
    ActiveExportCount& operator=(const ActiveExportCount&) = delete;
};

} // namespace vorlen
