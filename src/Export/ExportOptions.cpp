#include "Export/ExportOptions.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Truncates toward zero, then makes even toward zero; in doubles, so no size can overflow an integer.
double wholeEven(double value)
{
    const double whole = std::trunc(value);
    return whole - std::fmod(whole, 2.0);
}

bool isUsableCanvas(const QSizeF& canvas)
{
    return std::isfinite(canvas.width()) && std::isfinite(canvas.height()) && canvas.width() > 0 && canvas.height() > 0;
}

double codecCap(ExportFormat format)
{
    return format == ExportFormat::mp4H264 ? 4096.0 : 8192.0;
}

// The tier size, scaled down to the codec cap when its longer side is above it.
QSizeF cappedSize(ExportFormat format, ExportResolution resolution, const QSizeF& canvas)
{
    const QSizeF tier = size(resolution, canvas);
    const double cap = codecCap(format);
    const double longer = std::max(tier.width(), tier.height());
    if (longer <= cap) {
        return tier;
    }
    const double k = cap / longer;
    return QSizeF(wholeEven(tier.width() * k), wholeEven(tier.height() * k));
}

} // namespace

QString shortName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::mp4H264:
        return QStringLiteral("H.264");
    case ExportFormat::mp4HEVC:
        return QStringLiteral("HEVC");
    case ExportFormat::movProRes:
        return QStringLiteral("ProRes 422");
    case ExportFormat::movProRes4444:
        return QStringLiteral("ProRes 4444");
    }
    return QString();
}

MovieWriterSettings::VideoCodec codec(ExportFormat format)
{
    switch (format) {
    case ExportFormat::mp4H264:
        return MovieWriterSettings::VideoCodec::h264;
    case ExportFormat::mp4HEVC:
        return MovieWriterSettings::VideoCodec::hevc;
    case ExportFormat::movProRes:
        return MovieWriterSettings::VideoCodec::proRes422;
    case ExportFormat::movProRes4444:
        return MovieWriterSettings::VideoCodec::proRes4444;
    }
    return MovieWriterSettings::VideoCodec::h264;
}

QString fileExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::mp4H264:
    case ExportFormat::mp4HEVC:
        return QStringLiteral("mp4");
    case ExportFormat::movProRes:
    case ExportFormat::movProRes4444:
        return QStringLiteral("mov");
    }
    return QStringLiteral("mp4");
}

QString detail(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::studio:
        return QStringLiteral("Visually lossless masters (constant quality 90%). Large files.");
    case ExportQuality::best:
        return QStringLiteral("Highest constant quality, optimized for final delivery.");
    case ExportQuality::social:
        return QStringLiteral("Crisp text at platform-friendly sizes (constant quality).");
    case ExportQuality::web:
        return QStringLiteral("Small files that still look good when embedded.");
    case ExportQuality::webLow:
        return QStringLiteral("Smallest files for quick sharing.");
    case ExportQuality::draft:
        return QStringLiteral("Fast fixed-bitrate render for reviews.");
    }
    return QString();
}

std::optional<double> constantQuality(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::studio:
        return 0.9;
    case ExportQuality::best:
        return 0.82;
    case ExportQuality::social:
        return 0.72;
    case ExportQuality::web:
        return 0.62;
    case ExportQuality::webLow:
        return 0.52;
    case ExportQuality::draft:
        return std::nullopt;
    }
    return std::nullopt;
}

double bpp(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::studio:
        return 0.13;
    case ExportQuality::best:
        return 0.085;
    case ExportQuality::social:
        return 0.055;
    case ExportQuality::web:
        return 0.035;
    case ExportQuality::webLow:
        return 0.022;
    case ExportQuality::draft:
        return 0.035;
    }
    return 0.035;
}

QString detail(ExportColor color)
{
    switch (color) {
    case ExportColor::rec709:
        return QStringLiteral("For uploads \u2014 Udemy, YouTube, Coursera and other platforms keep it exactly as "
                              "tagged.");
    case ExportColor::srgb:
        return QStringLiteral("Exact colours in QuickTime and Safari, for files you share as they are.");
    }
    return QString();
}

MovieWriterSettings::Transfer transferFunction(ExportColor color)
{
    return color == ExportColor::srgb ? MovieWriterSettings::Transfer::sRGB : MovieWriterSettings::Transfer::bt709;
}

std::optional<int> targetShortSide(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::canvas:
        return std::nullopt;
    case ExportResolution::p720:
        return 720;
    case ExportResolution::p1080:
        return 1080;
    case ExportResolution::p1440:
        return 1440;
    case ExportResolution::p2160:
        return 2160;
    }
    return std::nullopt;
}

QSizeF size(ExportResolution resolution, const QSizeF& canvas)
{
    if (!isUsableCanvas(canvas)) {
        return QSizeF(0, 0);
    }
    const auto target = targetShortSide(resolution);
    if (!target) {
        return canvas;
    }
    const double w = canvas.width();
    const double h = canvas.height();
    // Divide first, then multiply: this order decides where a side lands a hair below the target.
    const double s = double(*target) / (w <= h ? w : h);
    return QSizeF(wholeEven(w * s), wholeEven(h * s));
}

QSizeF ExportOptions::outputSize(const QSizeF& canvas) const
{
    const QSizeF capped = cappedSize(format, resolution, canvas);
    double width = std::trunc(capped.width());
    double height = std::trunc(capped.height());
    // 4:2:0 (H.264, HEVC) needs both sides even, 4:2:2 (ProRes 422) the width.
    switch (format) {
    case ExportFormat::mp4H264:
    case ExportFormat::mp4HEVC:
        width = wholeEven(width);
        height = wholeEven(height);
        break;
    case ExportFormat::movProRes:
        width = wholeEven(width);
        break;
    case ExportFormat::movProRes4444:
        break;
    }
    return QSizeF(width, height);
}

bool ExportOptions::isClamped(const QSizeF& canvas) const
{
    const QSizeF tier = size(resolution, canvas);
    return std::max(tier.width(), tier.height()) > codecCap(format);
}

double ExportOptions::estimatedBytes(const QSizeF& canvas, double duration) const
{
    const double d = duration;
    switch (kind) {
    case ExportKind::subtitles:
        return 4000;
    case ExportKind::audio:
        return d * double(audioBitrate) / 8;
    case ExportKind::gif: {
        const double w = canvas.width();
        if (!(w > 0)) {
            return 0;
        }
        const double frameWidth = w < gifWidth ? w : gifWidth;
        const double frameHeight = canvas.height() * frameWidth / w;
        // A GIF frame holds what changed since the frame before, coded in a palette of its own: about a tenth of a
        // byte a pixel for screen takes at 960 pixels and 15 frames a second (measured on the demo and on screens of
        // text), more where a frame has more to change (a lower rate) or detail is denser (a narrower frame).
        const double bytesPerPixel =
            0.1 * std::sqrt(15 / std::max(gifFPS, 1.0)) * std::pow(960 / std::max(frameWidth, 1.0), 0.3);
        return d * gifFPS * bytesPerPixel * frameWidth * frameHeight;
    }
    case ExportKind::video:
        break;
    }
    const QSizeF output = outputSize(canvas);
    const double pixelsPerSecond = output.width() * output.height() * frameRate;
    double videoBits = 0;
    switch (format) {
    case ExportFormat::mp4H264:
        videoBits = d * vorlen::bpp(quality) * pixelsPerSecond;
        break;
    case ExportFormat::mp4HEVC:
        videoBits = 0.8 * (d * vorlen::bpp(quality) * pixelsPerSecond);
        break;
    case ExportFormat::movProRes:
        videoBits = d * 2.4 * pixelsPerSecond;
        break;
    case ExportFormat::movProRes4444:
        videoBits = d * 3.6 * pixelsPerSecond;
        break;
    }
    const bool isProRes = format == ExportFormat::movProRes || format == ExportFormat::movProRes4444;
    if (videoBitrate && !isProRes) {
        videoBits = d * double(*videoBitrate);
    }
    return (videoBits + d * double(audioBitrate)) / 8;
}

QString ExportOptions::fileExtension() const
{
    if (format == ExportFormat::movProRes || format == ExportFormat::movProRes4444) {
        return QStringLiteral("mov");
    }
    return movContainer ? QStringLiteral("mov") : QStringLiteral("mp4");
}

} // namespace vorlen
