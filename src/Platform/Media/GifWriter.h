#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

namespace vorlen {

struct GifWriterSettings {
    int width = 0; // pixels, 1 to GifWriter::kMaxSide
    int height = 0;
    double frameRate = 15; // frames per second, above 0 and at most GifWriter::kMaxFrameRate

    bool operator==(const GifWriterSettings&) const = default;
};

// Writes one endlessly looping animated GIF from premultiplied ARGB frames. Each frame gets its own 256-colour
// palette, so memory stays flat whatever the length. Frame delays are whole centiseconds that add up to the
// clip's duration (frameStartCentiseconds). Alpha is not kept: frames are shown as composed over black.
// The file is written under a temporary name beside the destination and moved into place by finish(); a failed,
// cancelled or abandoned write leaves no file behind and never touches a file already at the destination.
// Thread: one thread at a time.
class GifWriter {
public:
    // Browsers show delays under 2 centiseconds as 10, so faster rates would play slower.
    static constexpr double kMaxFrameRate = 50;
    // The GIF format stores sizes in 16 bits.
    static constexpr int kMaxSide = 65535;

    GifWriter();
    // Cancels an open file.
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // When frame `index` starts, in whole centiseconds: index × 100 ÷ frameRate rounded to the nearest, so the
    // delays (differences of consecutive starts) carry the rounding from frame to frame.
    static std::int64_t frameStartCentiseconds(std::int64_t index, double frameRate);

    // Starts the GIF at `path` (its extension does not matter). Fails with an invalidArgument error for a size or
    // frame rate outside the limits above, or with the reason the file cannot be created. Fails when a file is
    // already open.
    [[nodiscard]] Result<void> open(const QString& path, const GifWriterSettings& settings);

    // Quantises, encodes and writes the next frame (Format_ARGB32_Premultiplied, other formats are converted
    // first; exactly the settings' size). Slow: blocks for the palette search and dithering. The image may be
    // changed or freed afterwards. Fails for a frame of the wrong size (nothing else happens), or when encoding or
    // writing fails: the file is then lost, and this error comes back from every later append and from finish().
    [[nodiscard]] Result<void> appendFrame(const QImage& frame);

    // Writes the remaining frames and completes the file, then moves it to the destination. Fails when no frame
    // was given, or with the first encoding or writing error; the temporary file is then removed. The writer is
    // closed afterwards either way.
    [[nodiscard]] Result<void> finish();

    // Removes the temporary file. Does nothing when no file is open.
    void cancel();

    bool isOpen() const;
    // Frames appended since open.
    std::int64_t frameCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
