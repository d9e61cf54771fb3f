#pragma once

#include "Base/Result.h"
#include "Render/Composition/Composition.h"

#include <QSizeF>

#include <cstdint>

namespace vorlen {

// The frame rules of the GIF export (GifSink), which renders the export range with the project's full
// look into one endlessly looping animated GIF: frame k shows the range's start plus k ÷ gifFPS seconds and is
// shown for 1 ÷ gifFPS seconds (delays in whole centiseconds whose sum follows the frame times, so the GIF lasts
// as long as its frames).
// Stateless and pure; any thread.
class GifExport {
public:
    GifExport() = delete;

    // The GIF frame rates accepted. Browsers show delays below 2 centiseconds as 10, so faster rates would play
    // slower.
    static constexpr double kMinFrameRate = 1;
    static constexpr double kMaxFrameRate = 50;

    // Fails with Error::Code::invalidArgument when `gifFPS` is not within [kMinFrameRate, kMaxFrameRate] or
    // `gifWidth` is not a finite width of at least 2 pixels.
    [[nodiscard]] static Result<void> checkOptions(double gifWidth, double gifFPS);

    // The frame size for a canvas of `canvas` pixels (positive sides): the width is the smaller of the canvas
    // width and `gifWidth` (a GIF is never wider than its canvas), the height keeps the canvas's aspect, and each
    // is truncated to whole pixels and then made even by dropping 1 from an odd value.
    static QSizeF frameSize(const QSizeF& canvas, double gifWidth);

    // The frames of a range `durationTicks` long at `gifFPS`: ceil(duration × gifFPS), at least 1.
    static std::int64_t frameCount(MediaTicks durationTicks, double gifFPS);

    // When frame `frameIndex` is taken, in ticks from the range's start: round(frameIndex × 48000 ÷ gifFPS).
    static MediaTicks frameOffset(std::int64_t frameIndex, double gifFPS);
};

} // namespace vorlen
