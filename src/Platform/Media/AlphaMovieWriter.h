#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

namespace vorlen {

// Writes a QuickTime movie of one ProRes 4444 video track with straight alpha, tagged BT.709 primaries, sRGB
// transfer and BT.709 matrix (limited range), frame i shown at i × fpsBase / fps. Frames come in as 8-bit premultiplied
// ARGB pictures and are unpremultiplied while they are converted, so the movie holds straight colour.
// ProRes frames stand alone, so several encoders work on successive frames at once; packets are written in frame
// order. A frame equal to the one before, or fully transparent, reuses an encoded packet instead of encoding.
// The file is written under a temporary name and moved into place by finish(); a failed, cancelled or abandoned
// write leaves no file and never touches a file already at the destination.
// Thread: one thread at a time drives it; the encoders run on the writer's own worker threads.
class AlphaMovieWriter {
public:
    struct Settings {
        int width = 0; // pixels, 2 to 16384
        int height = 0;
        // Frames per `fpsBase` seconds, both at least 1: 30000 over 1001 keeps 29.97 fps frames exact.
        int fps = 30;
        int fpsBase = 1;
        int threads = 0; // encoders working at once; 0: one per core, at most 16
    };

    AlphaMovieWriter();
    // Cancels an unfinished file.
    ~AlphaMovieWriter();
    AlphaMovieWriter(const AlphaMovieWriter&) = delete;
    AlphaMovieWriter& operator=(const AlphaMovieWriter&) = delete;

    // Starts the movie for `path`. Fails for sizes or rates out of range, when the folder cannot be written or the
    // ProRes encoder is missing; the message names the file.
    [[nodiscard]] Result<void> open(const QString& path, const Settings& settings);

    // The next frame: `frame` must have the settings' size (any format; premultiplied ARGB32 is used as it is).
    // Blocks while every encoder is busy and the queue is full.
    [[nodiscard]] Result<void> append(QImage frame);
    // The next frame equals the one before; fails with invalidArgument before the first frame.
    [[nodiscard]] Result<void> appendRepeat();
    // The next frame is fully transparent.
    [[nodiscard]] Result<void> appendBlank();

    // Encodes what is queued, completes the movie (frames × fpsBase / fps seconds long) and moves it into place.
    // Blocks. The writer is closed afterwards, also on failure.
    [[nodiscard]] Result<void> finish();
    // Stops the encoders and removes the temporary file. Does nothing when nothing is open.
    void cancel();

    // Frames appended since open() (after finish() or cancel(): of the last movie).
    std::int64_t frameCount() const;
    // Frames that were encoded rather than reused, counted alike.
    std::int64_t encodedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::int64_t frames_ = 0;
    std::int64_t encoded_ = 0;
};

} // namespace vorlen
