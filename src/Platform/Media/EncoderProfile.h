#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

struct MovieWriterSettings;

// How one movie's video encoder is tuned: which FFmpeg encoder runs, on how many threads, and the private options
// it gets (preset, rate control, look-ahead, frame threads, thread pools, memory budgets). Decided from the writer's
// settings and the number of cores alone, so the same settings always give the same encoder set-up.
// Thread: a value; share freely.
struct VideoEncoderProfile {
    QByteArray encoderName;    // FFmpeg's name: "libx264", "libx265", "prores_ks", "hevc_vaapi"
    QByteArray hardwareDevice; // VA-API render node the encoder runs on; empty for software encoders
    int threadCount = 0;       // the codec context's thread count; 0 leaves it to the encoder
    int gopSize = 0;           // most frames between key frames; 0 leaves it to the encoder
    bool disablesBFrames = false;
    std::int64_t bitRate = 0;    // average bits per second; 0 when a quality setting rules
    std::int64_t maxBitRate = 0; // ceiling in bits per second over a one-second buffer; 0: none
    // Private options of the encoder, set in this order before it opens.
    std::vector<std::pair<QByteArray, QByteArray>> options;

    bool operator==(const VideoEncoderProfile&) const = default;
};

// How the audio encoder is tuned: FFmpeg's encoder name and its private options.
// Thread: a value; share freely.
struct AudioEncoderProfile {
    QByteArray encoderName; // "aac", "alac", "pcm_s16le"
    std::vector<std::pair<QByteArray, QByteArray>> options;

    bool operator==(const AudioEncoderProfile&) const = default;
};

// The name of the preset the software encoder of `settings` runs (x265 maps ours onto its own); empty for ProRes.
const char* videoPresetName(const MovieWriterSettings& settings);

// The software encoder set-up for the video of `settings` on a machine with `coreCount` cores (at least 1).
// `settings` must have video and have passed the writer's checks.
VideoEncoderProfile videoEncoderProfile(const MovieWriterSettings& settings, int coreCount);

// The VA-API encoder set-up for the video of `settings`, or nothing when the settings do not allow hardware, the
// codec has no hardware form here (only H.264 and HEVC have), FFmpeg lacks the encoder or no render node
// /dev/dri/renderD* can be opened. Whether the device really encodes shows only when the encoder opens.
// Slow-ish: looks at the device files on every call.
std::optional<VideoEncoderProfile> hardwareVideoEncoderProfile(const MovieWriterSettings& settings);

// The encoder set-up for the audio of `settings`, which must have audio.
AudioEncoderProfile audioEncoderProfile(const MovieWriterSettings& settings);

// The same with FFmpeg's fast AAC coder: about a third of the CPU of its default search, but coarser in the lowest
// band (a constant offset of 0.5 decodes as 0.4), so it is kept to generated music, not recordings or exports.
AudioEncoderProfile fastAudioEncoderProfile(const MovieWriterSettings& settings);

} // namespace vorlen
