#pragma once

// Tiny test movies made on the spot with the FFmpeg libraries, and readers for what they contain.
//
// Video: every frame shows its own index as a 4 × 4 grid of black and white cells over the upper three quarters
// of the picture (12 bits of index, 4 check bits; cells are large so they survive lossy coding), above a band
// with a colour patch (left half) and, for codecs with alpha, a transparent quarter and a half-transparent white
// quarter (right half). readFrameNumber() reads the index back from a decoded picture. The alternative
// `screenLike` content (a desktop with windows, lines of "text", a scrolling document and a moving pointer) is
// for benchmarks.
//
// Audio: a sine, clicks at known sample positions, or a ramp that numbers every sample (for lossless codecs);
// channel c carries the pattern at 1 / (c + 1) of its level, so swapped or mixed channels show.
//
// Used by the media reader and writer tests and by the media benchmarks.

#include "Base/Result.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlen::fixtures {

enum class VideoCodec {
    h264,       // libx264, yuv420p, B-frames and a fixed GOP
    prores4444, // prores_ks 4444 with alpha, yuva444p10le
    png,        // rgba, every frame a key frame
    qtrle,      // QuickTime animation, argb
};

// How the YUV pictures of h264 are converted and tagged.
enum class ColorTagging {
    bt709Limited, // BT.709 matrix, primaries and transfer, limited range, tagged
    bt709Full,    // the same in full range
    bt601Limited, // BT.601 (smpte170m), limited range, tagged
    untagged,     // no tags; converted with the matrix readers assume by size (BT.709 from 1280 wide or above
                  // 576 high, BT.601 below), limited range
};

enum class FrameContent {
    numbered,   // the index grid, colour patch and alpha band described above
    screenLike, // desktop-like pictures with motion, for benchmarks
};

enum class AudioCodec {
    aac,    // lossy: use sine or clicks
    pcmS16, // lossless: every pattern, exactly; packets of 20 ms, so Matroska's millisecond times stay exact
};

enum class AudioPattern {
    sine,   // amplitude 0.5 at `frequency`
    clicks, // silence with a one-sample pulse of 0.9 at clickOffset + k × clickInterval
    ramp,   // sample n = ((n mod 32768) − 16384) / 32768, exactly representable in 16 bits; see rampValue()
};

struct VideoSpec {
    int width = 160; // even for h264 and ProRes
    int height = 90;
    int frameRateNumerator = 30;
    int frameRateDenominator = 1;
    int frameCount = 30; // at most 4096 for numbered content
    VideoCodec codec = VideoCodec::h264;
    int gopSize = 12; // h264: key frame interval
    int bFrames = 2;  // h264: B-frames between references
    ColorTagging colors = ColorTagging::bt709Limited;
    FrameContent content = FrameContent::numbered;
    // Clockwise turn for display, written as the track's display matrix (0, 90, 180 or 270).
    int rotationDegrees = 0;
    QColor patchColor = QColor(40, 180, 60);
};

struct AudioSpec {
    int sampleRate = 48000;
    int channels = 1;
    double durationSeconds = 1.0;
    AudioCodec codec = AudioCodec::aac;
    AudioPattern pattern = AudioPattern::sine;
    double frequency = 440;
    int64_t clickOffset = 1000; // samples at the file's own rate
    int64_t clickInterval = 12000;
    // The audio starts this long after MovieSpec::startSeconds (the pictures do not move); negative: before.
    double delaySeconds = 0;
    // Samples in [holeAtSeconds, holeAtSeconds + holeSeconds) of the audio are left out and the timestamps jump
    // over them, as in a recording that lost audio; the samples after it keep their places in the pattern.
    double holeAtSeconds = 0;
    double holeSeconds = 0;
};

struct MovieSpec {
    std::optional<VideoSpec> video = VideoSpec{};
    std::optional<AudioSpec> audio;
    // Every stream's first timestamp; video rounds it to a whole frame, audio to a whole sample. The container
    // writes it as it can (an empty edit in MOV/MP4, a plain timestamp in MPEG-TS and Matroska). AAC then starts
    // 1024 samples early: its encoder's priming samples are not marked for skipping in that case.
    double startSeconds = 0;
};

// Writes `spec` to `path`; the container follows the extension (.mov, .mp4, .mkv, .ts, .m4a, .wav).
// Blocks while encoding; tiny movies take a few milliseconds per frame.
[[nodiscard]] Result<void> writeTestMovie(const QString& path, const MovieSpec& spec);

// The error as a failure message shows it: "message (detail)".
std::string describe(const Error& error);

// The picture of frame `index` as written (before colour conversion), straight alpha (Format_ARGB32).
QImage testFramePicture(const VideoSpec& spec, int index);

// The index shown by a numbered picture at its stored orientation, or -1 when the grid does not read back
// (wrong picture, damaged cells, failed check bits).
int readFrameNumber(const QImage& image);

// Where the numbered layout puts the colour patch and the two alpha quarters, for a picture of `size`.
QRect colourPatchRect(QSize size);
QRect transparentRect(QSize size);
QRect halfTransparentRect(QSize size);

// The value of sample `n` of channel 0 of the ramp pattern; channel c carries it times 1 / (c + 1).
float rampValue(int64_t n);
// Sample `n` of channel `channel` as written for `spec` (before coding), at the file's own rate.
float audioSample(const AudioSpec& spec, int64_t n, int channel);
// The click positions of `spec`, in samples at the file's own rate, below its length.
std::vector<int64_t> clickPositions(const AudioSpec& spec);

} // namespace vorlen::fixtures
