/*
 * Works out the size, number and times of a GIF's frames from the canvas, the range length and the
 * options. checkOptions() has to pass first, because the count and the offsets use the rate
 * without checking it again.
 */
#include "Export/GifExport.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

double wholeEvenPixels(double pixels)
{
    const double whole = std::trunc(pixels);
    return whole - std::fmod(whole, 2.0);
}

} // namespace

Result<void> GifExport::checkOptions(double gifWidth, double gifFPS)
{
    // The range test is negated as a whole, so a NaN rate is refused too.
    if (!(gifFPS >= kMinFrameRate && gifFPS <= kMaxFrameRate)) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The GIF frame rate must be between %1 and %2 frames per second.")
                               .arg(kMinFrameRate)
                               .arg(kMaxFrameRate));
    }
    if (!(std::isfinite(gifWidth) && gifWidth >= 2)) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The GIF width must be at least 2 pixels."));
    }
    return {};
}

QSizeF GifExport::frameSize(const QSizeF& canvas, double gifWidth)
{
    // The height follows the width before truncation: a 1920 × 1080 canvas at width 501 gives a
    // height of 281.8, so the frame is 500 × 280.
    const double width = std::min(canvas.width(), gifWidth);
    const double height = canvas.height() * width / canvas.width();
    return QSizeF(wholeEvenPixels(width), wholeEvenPixels(height));
}

std::int64_t GifExport::frameCount(MediaTicks durationTicks, double gifFPS)
{
    const double frames = std::ceil(secondsFromTicks(durationTicks) * gifFPS);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(frames));
}

MediaTicks GifExport::frameOffset(std::int64_t frameIndex, double gifFPS)
{
    return ticksFromSeconds(double(frameIndex) / gifFPS);
}

} // namespace vorlen
