#include "Export/ExportTimeEstimate.h"

#include <cmath>

namespace vorlen {
namespace {

// Pixels a second each format's encoder gets through at quality Best on an eight-core machine, the whole export
// included (the demo at 1080p30 by the export verb: H.264 4.2 s, HEVC 5.8 s, ProRes 422 8.8 s for 12 s; ProRes 4444
// costs about 1.4 times ProRes 422). Software encoders are several times slower than hardware ones, and ProRes,
// which hardware makes cheapest, is the slowest of them here.
double exportPixelsPerSecond(ExportFormat format)
{
    switch (format) {
    case ExportFormat::mp4H264:
        return 175e6;
    case ExportFormat::mp4HEVC:
        return 125e6;
    case ExportFormat::movProRes:
        return 85e6;
    case ExportFormat::movProRes4444:
        return 60e6;
    }
    return 125e6;
}

} // namespace

double ExportTimeEstimate::seconds(const ExportOptions& options, QSizeF canvasSize, double durationSeconds)
{
    const QSizeF out = options.outputSize(canvasSize);
    return out.width() * out.height() * options.frameRate * durationSeconds / exportPixelsPerSecond(options.format);
}

QString ExportTimeEstimate::text(double estimateSeconds)
{
    if (estimateSeconds < 1) {
        return QStringLiteral("1s");
    }
    if (estimateSeconds < 60) {
        return QString::number(static_cast<long long>(std::trunc(estimateSeconds))) + QStringLiteral("s");
    }
    return QString::number(static_cast<long long>(std::ceil(estimateSeconds / 60))) + QStringLiteral("min");
}

} // namespace vorlen
