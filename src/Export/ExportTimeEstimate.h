#pragma once

#include "Export/ExportOptions.h"

#include <QSizeF>
#include <QString>

namespace vorlen {

// How long a movie export takes, roughly, as the export sheet's summary shows it.
// Stateless; any thread.
class ExportTimeEstimate {
public:
    ExportTimeEstimate() = delete;

    // Seconds to export `durationSeconds` of timeline with `options` over a canvas of `canvasSize` on an eight-core
    // machine: the output's pixels over the span divided by what the format's encoder gets through a second.
    static double seconds(const ExportOptions& options, QSizeF canvasSize, double durationSeconds);
    // "1s" under a second, whole seconds ("42s") under a minute, else minutes rounded up ("3min").
    static QString text(double estimateSeconds);
};

} // namespace vorlen
