#pragma once

#include "Base/Result.h"

#include <QString>

#include <cstdint>
#include <span>

namespace vorlen {

// Writes a piece of audio held whole in memory as an M4A file with AAC, encoding stretches of it side by side on
// the cores and joining them into one stream. Each stretch's encoder starts a little before it and runs a little
// past it, so the frames kept on either side of a join were coded with the signal around them; the file decodes
// like one from a single encoder, with the same priming, length and frame grid. The encoder uses FFmpeg's fast
// coder (see fastAudioEncoderProfile), meant for generated music.
// Thread: any; the work spreads over Qt's shared thread pool.
struct SegmentedAudioWriter {
    static constexpr int kSampleRate = 48000;

    // Writes `channels` (1 to 8 planes of float samples at 48 kHz, all as long, nominal range −1 to 1) to `path` as
    // AAC at `bitRate` bits per second, in at most `stretchCount` stretches (0: one per core; short pieces get
    // fewer, every stretch lasting at least 10 s). The file appears only once complete: a failure leaves nothing
    // behind and keeps a file already at `path`. Fails with invalidArgument for no or more than 8 channels, planes
    // of different lengths or a bit rate not above 0; otherwise with the reason the file cannot be written, naming
    // it. Blocks until the file is written.
    [[nodiscard]] static Result<void> writeAAC(const QString& path, std::span<const std::span<const float>> channels,
                                               std::int64_t bitRate, int stretchCount = 0);
};

} // namespace vorlen
