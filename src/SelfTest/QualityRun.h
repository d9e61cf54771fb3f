#pragma once

#include "Base/JSONValue.h"
#include "Platform/Media/MovieWriter.h"
#include "SelfTest/CaptureRun.h"
#include "SelfTest/SelfTestConfig.h"
#include "SelfTest/SelfTestReport.h"
#include "SelfTest/TextScreen.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The encoder-quality test: each candidate encoder setting writes a short movie through the recording's own file
// writer, the movie is decoded again, and chosen frames are compared with their sources by the PSNR of their luma.
namespace vorlen::CaptureSelfTest {

// One encoder setting tried. A name beginning with "shipping" marks the setting every recording uses.
struct QualityVariant {
    QString name;
    QString codec;                 // "hevc" or "h264"
    std::optional<double> bpp;     // average bits per pixel per frame
    std::optional<double> quality; // 0 to 1
    std::optional<double> capMbps; // data-rate ceiling, megabits per second

    bool operator==(const QualityVariant&) const = default;
    JSONValue toJSON() const;
};

// The nine settings in the order they run; the last is the shipping one.
const std::vector<QualityVariant>& qualityVariants();

struct QualityResult {
    QualityVariant variant;
    // "synthetic scrolling code", "synthetic static code" or "real <mode> capture".
    QString content;
    double psnrMean = 0; // dB, to 2 decimals
    double psnrMin = 0;
    std::int64_t frames = 0; // offered (synthetic) or written (real)
    std::int64_t comparedFrames = 0;
    double mbPerMinute = 0; // 10^6 bytes per minute, to 2 decimals
    double mbps = 0;        // 10^6 bits per second, to 2 decimals

    JSONValue toJSON() const;
};

struct QualityReport {
    QString mode; // "synthetic" or the capture mode
    QString size; // "3600x2338"; empty when a real run found no target
    std::int64_t fps = 0;
    std::vector<QualityResult> results;
    // The shipping encoder settings in one line.
    QString shipping;
    std::vector<Check> checks;
    bool passed = false;

    JSONValue toJSON() const;
};

// The writer's own settings for the variant's codec, size and rate, with the variant's rate control in place of
// the built-in one: an average bit rate of bpp × width × height × fps, a quality, and a one-second data-rate
// ceiling. The shipping variant changes nothing.
MovieWriterSettings qualitySettings(const QualityVariant& variant, int width, int height, int fps);
// "[" key: value, ... "]" of the rate-control part of `settings`.
QString describeEncoderSettings(const MovieWriterSettings& settings);

// 99.0 for equal grids (mean squared error ≤ 1e-9), 0.0 for an empty first grid or grids of different lengths,
// else 10 log10(255² / mean squared error).
double psnr(const std::vector<float>& a, const std::vector<float>& b);
// The frames 0, s, 2s, … below `frames` that a synthetic movie is judged on: s = 1 below 6 frames, else frames / 6.
std::vector<std::int64_t> comparedSlots(std::int64_t frames);
// The luma (at `step`) of the frames of `movie` whose time × fps, rounded, is in `slotNumbers`; a later frame of the
// same slot replaces an earlier one. Empty when the movie cannot be read; a read error ends the scan.
std::map<std::int64_t, std::vector<float>> decodedLuma(const QString& movie, int fps,
                                                       const std::set<std::int64_t>& slotNumbers, int step);
// The file's size in 10^6 bytes; 0 when unreadable.
double fileMB(const QString& path);

// Writes `frames` frames of `screen` at `fps` into a movie in `folder` with the variant's settings, then compares
// six of them (fewer for short runs) with the decoded movie. The folder is deleted afterwards. Nothing when no
// frame could be made, the writer failed or nothing could be compared.
std::optional<QualityResult> encodeSynthetic(const TextScreen& screen, const QualityVariant& variant, int fps,
                                             std::int64_t frames, const QString& folder);
// Records config.seconds of the configured target with the variant's settings, keeping four frames (at 0.5, 1.2,
// 2.0 and 2.6 s) as the writer writes them, and compares them with the decoded movie. The folder is deleted
// afterwards. Nothing when there is no target, the take does not start or stop, or nothing could be compared.
std::optional<QualityResult> encodeReal(const Config& config, const QualityVariant& variant, const QString& folder,
                                        const CaptureEnvironment& environment = {});

// The checks over the results: "all variants encoded" (`expected` results) and "shipping ≥ 45 dB".
void judgeQuality(QualityReport& report, std::size_t expected);

// The `quality` verb: synthetic (3600 × 2338, 3 s scrolling then static, 18 measurements) or a real 3 s capture
// per variant (9), one progress line per result on standard error. Never fails: every failure is a check.
// Blocks for every encode. Thread: main thread.
QualityReport runQuality(const Config& config, bool synthetic, const CaptureEnvironment& environment = {});

} // namespace vorlen::CaptureSelfTest
