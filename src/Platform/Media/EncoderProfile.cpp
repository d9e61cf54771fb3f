#include "Platform/Media/EncoderProfile.h"

#include "Platform/Media/MovieWriter.h"

#include <QDir>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace vorlen {
namespace {

using Settings = MovieWriterSettings;
using VideoCodec = Settings::VideoCodec;
using AudioCodec = Settings::AudioCodec;

// x264's preset name and the rate-control look-ahead that preset uses.
struct PresetTraits {
    const char* name;
    int lookAhead;
};

PresetTraits presetTraits(Settings::Preset preset)
{
    switch (preset) {
    case Settings::Preset::ultrafast:
        return {"ultrafast", 0};
    case Settings::Preset::superfast:
        return {"superfast", 0};
    case Settings::Preset::veryfast:
        return {"veryfast", 10};
    case Settings::Preset::faster:
        return {"faster", 20};
    case Settings::Preset::fast:
        return {"fast", 30};
    case Settings::Preset::medium:
        return {"medium", 40};
    case Settings::Preset::slow:
        return {"slow", 50};
    }
    return {"medium", 40};
}

// x264's frame threads unless the settings fix them. At preset medium one 1080p frame takes a frame thread about
// 35-45 ms, and the threads wait on each other's rows, so x264 needs nearly a thread per core to pass 3× real
// time at 1080p: with 5 an export ran at 2.6× where x264 alone (12 threads) ran at 3.3×. The export's drawing,
// decoding and 4:2:0 conversion run beside it on threads of their own and take about a third of its CPU. Each
// frame thread holds reconstructed frames with their interpolated planes, about 12 bytes a pixel (25 MB at
// 1080p), so past a budget there are fewer: an export's frames and pictures share the process with it, and at
// 175 MB a ten-minute 1080p export peaks below 600 MB with 7 threads (a frame thread more took it to 607 MB);
// 4K gets 2.
//
// A live capture has nothing of ours to share the cores with, and on a busy machine the scheduler shares them out
// per runnable thread: with two thirds of the cores x264 got less than an x11grab recording beside it and fell
// behind until the queue overflowed and slots went empty. It gets x264's own count (one and a half per core),
// within a budget of 200 MB: 8 at 1080p, 2 at 4K. On a quiet machine the extra threads only wait.
int x264FrameThreads(int threads, int coreCount, int width, int height, bool isLive)
{
    if (threads > 0) {
        return threads;
    }
    const double budgetBytes = (isLive ? 200.0 : 175.0) * 1024 * 1024;
    constexpr double kBytesPerPixel = 12;
    const double pixels = std::max(1.0, double(width) * double(height));
    const int affordable = int(std::min(budgetBytes / (kBytesPerPixel * pixels), 64.0));
    const int wanted = isLive ? coreCount * 3 / 2 : coreCount;
    return std::max(1, std::min(wanted, std::max(2, affordable)));
}

// x264 keeps every frame of its look-ahead in full with its quarter-size analysis planes, about 3.3 bytes a
// pixel (7 MB at 1080p, 27 MB at 4K), so the preset's length would make the encoder the largest part of an
// export's memory (half a gigabyte at 1080p, far more at 4K). Beyond a budget the look-ahead gets shorter, 10
// frames at 1080p: on screen recordings that makes files about 7 % smaller at the same CRF and costs about
// 0.3 dB of PSNR at equal size. Never shorter than the fastest presets' look-ahead.
int x264LookAhead(Settings::Preset preset, int width, int height)
{
    constexpr double kBudgetBytes = 68.0 * 1024 * 1024;
    constexpr double kBytesPerPixel = 3.3;
    constexpr int kShortest = 10;
    const int preferred = presetTraits(preset).lookAhead;
    const double pixels = std::max(1.0, double(width) * double(height));
    const int affordable = int(std::min(kBudgetBytes / (kBytesPerPixel * pixels), 1000.0));
    return std::min(preferred, std::max(kShortest, affordable));
}

// x264's frame-type and look-ahead analysis runs on threads of its own, one per six frame threads by default;
// with one frame thread per core that leaves a single one, which cannot keep up with the encoding threads. It
// gets one per four, rounded (2 for 7 frame threads). x264 buffers the look-ahead bframes + 1 whole frames ahead
// with their analysis planes, about 7 MB each at 1080p. A live capture keeps it in step with the frames handed
// in (sync-lookahead=0), which costs nothing. An export lets it run one frame ahead on its own thread: in step, its
// decisions ran on the thread feeding the encoder, which then held the export back (one minute of 1080p: 2.7×
// against 3.0× real time), while x264's own four frames would take the ten-minute export past 600 MB. A caller
// that fixes the thread count gets the rest of x264's threading as x264 (and ffmpeg's libx264) sets it, so that
// comparisons with those are like for like.
QByteArray x264Parameters(int threads, bool threadsFixed, bool isLive, int lookAhead)
{
    const QByteArray rcLookAhead = "rc-lookahead=" + QByteArray::number(lookAhead);
    if (threadsFixed) {
        return rcLookAhead;
    }
    return "lookahead-threads=" + QByteArray::number(std::clamp((threads + 1) / 4, 1, 16)) + ":" + rcLookAhead +
           (isLive ? ":sync-lookahead=0" : ":sync-lookahead=1");
}

// The frames an encoder may hold for the settings' delay bound (at least two: one in work, one waiting), or none
// without a bound.
std::optional<int> delayFrames(const Settings& settings)
{
    if (!(settings.maxEncoderDelay > 0)) {
        return std::nullopt;
    }
    return std::max(2, int(std::floor(settings.maxEncoderDelay * settings.frameRate + 1e-9)));
}

// A look-ahead of L frames and T frame threads hold L + T - 1 frames before the first packet comes out. Within a
// bound of B frames the look-ahead gets half (at least one where the preset has one, so x264 keeps its macroblock
// tree) and the threads the rest: at 60 frames a second and 0.1 s, 3 and 4; at 30, 1 and 3. The encoder keeps up
// all the same: the bound grows with the frame rate, so each frame thread has as long for its frame at any rate.
std::pair<int, int> boundedDelay(int delay, int lookAhead, int threads)
{
    const int boundedLookAhead = lookAhead > 0 ? std::clamp(delay / 2, 1, lookAhead) : 0;
    return {boundedLookAhead, std::clamp(delay - boundedLookAhead + 1, 1, std::max(1, threads))};
}

// x265 at a given preset costs several times what x264 does, and at 1080p its "medium" runs below 1.5× real time
// even alone on eight cores. Each of our presets but the slowest therefore takes x265's "faster" (or a faster one):
// on the 12-second demo at CRF 21 it needs about 30 % less CPU than "medium" for files about 7 % larger, PSNR
// 50.9 dB against the "medium" encode. The slowest keeps "medium".
const char* x265PresetName(Settings::Preset preset)
{
    switch (preset) {
    case Settings::Preset::ultrafast:
        return "ultrafast";
    case Settings::Preset::superfast:
        return "superfast";
    case Settings::Preset::veryfast:
        return "veryfast";
    case Settings::Preset::faster:
    case Settings::Preset::fast:
    case Settings::Preset::medium:
        return "faster";
    case Settings::Preset::slow:
        return "medium";
    }
    return "faster";
}

// The frame threads x265 starts by itself for a pool of `threads` (with its rows in wavefront).
int x265OwnFrameThreads(int threads)
{
    return threads >= 32 ? 5 : threads >= 16 ? 4 : threads >= 8 ? 3 : threads >= 4 ? 2 : 1;
}

// A frame thread starts on its frame while the frames it refers to are still being coded, row by row. With more of
// them than half the frame's rows of 64-pixel blocks, x265 made a file of another size now and then on a loaded
// machine: at 320 x 200 (four rows) on a pool of 10, its own three frame threads changed the file in 4 of 50
// exports run five at a time, two in none of 60 and one in none of 82; at 1080p its three gave the same file in 8
// of 8. A movie that small loses no speed by fewer: its 240 frames took 0.59-0.62 s with two, 0.58-0.59 s with
// three.
int x265FrameThreadsInStep(int height)
{
    return std::max(1, (std::max(height, 1) + 63) / 64 / 2);
}

// A size sample keeps the export's rate control and analysis and only ends the SAO search early (limit-sao). On the
// 12-second demo at "faster" the middle 2 s took 11 % less CPU for a file 1.3 % smaller, and the estimate's error
// against the export moved by at most 0.9 points at CRF 18, 21 and 27; SAO off saved 13 % but moved it by up to 3.6.
QByteArray x265Parameters(const Settings& settings, int coreCount)
{
    // x265 ignores the thread count and CPU affinity; its pool size is the only limit it honours.
    const int pool = settings.threads > 0 ? settings.threads : coreCount;
    QByteArray parameters = "log-level=error:pools=" + QByteArray::number(pool);
    if (!settings.allowFrameReordering) {
        parameters += ":bframes=0";
    }
    if (settings.isSizeSample) {
        parameters += ":limit-sao=1";
    }
    if (const std::optional<int> delay = delayFrames(settings)) {
        // x265's own frame threads (one per few cores) and its presets' look-ahead of 10 to 20 frames.
        const auto [lookAhead, frameThreads] = boundedDelay(*delay, 20, std::max(1, (coreCount + 2) / 3));
        parameters +=
            ":rc-lookahead=" + QByteArray::number(lookAhead) + ":frame-threads=" + QByteArray::number(frameThreads);
    } else if (const int inStep = x265FrameThreadsInStep(settings.height); inStep < x265OwnFrameThreads(pool)) {
        parameters += ":frame-threads=" + QByteArray::number(inStep);
    }
    return parameters;
}

const char* videoEncoderName(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::h264:
        return "libx264";
    case VideoCodec::hevc:
        return "libx265";
    case VideoCodec::proRes422:
    case VideoCodec::proRes422HQ:
    case VideoCodec::proRes4444:
        return "prores_ks";
    case VideoCodec::none:
        break;
    }
    return "";
}

const char* audioEncoderName(AudioCodec codec)
{
    switch (codec) {
    case AudioCodec::aac:
        return "aac";
    case AudioCodec::alac:
        return "alac";
    case AudioCodec::pcm16:
        return "pcm_s16le";
    case AudioCodec::none:
        break;
    }
    return "";
}

int keyFrameInterval(const Settings& settings)
{
    return settings.keyFrameInterval > 0 ? settings.keyFrameInterval
                                         : std::max(1, int(std::floor(2 * settings.frameRate)));
}

double constantRateFactor(const Settings& settings)
{
    return settings.crf.value_or(MovieWriter::crfForQuality(settings.videoCodec, settings.quality));
}

// The first VA-API render node this process may open for reading and writing.
QByteArray vaapiRenderNode()
{
    const QDir folder(QStringLiteral("/dev/dri"));
    const QStringList nodes =
        folder.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& node : nodes) {
        const QByteArray path = QFile::encodeName(folder.filePath(node));
        if (::access(path.constData(), R_OK | W_OK) == 0) {
            return path;
        }
    }
    return {};
}

} // namespace

const char* videoPresetName(const MovieWriterSettings& settings)
{
    switch (settings.videoCodec) {
    case VideoCodec::h264:
        return presetTraits(settings.preset).name;
    case VideoCodec::hevc:
        return x265PresetName(settings.preset);
    case VideoCodec::proRes422:
    case VideoCodec::proRes422HQ:
    case VideoCodec::proRes4444:
    case VideoCodec::none:
        break;
    }
    return "";
}

VideoEncoderProfile videoEncoderProfile(const MovieWriterSettings& settings, int coreCount)
{
    coreCount = std::max(1, coreCount);
    VideoEncoderProfile profile;
    profile.encoderName = videoEncoderName(settings.videoCodec);
    profile.threadCount = settings.threads;
    const auto option = [&](QByteArray key, QByteArray value) {
        profile.options.emplace_back(std::move(key), std::move(value));
    };
    if (settings.videoCodec != VideoCodec::h264 && settings.videoCodec != VideoCodec::hevc) {
        option("profile", settings.videoCodec == VideoCodec::proRes422     ? "standard"
                          : settings.videoCodec == VideoCodec::proRes422HQ ? "hq"
                                                                           : "4444");
        if (settings.keepsAlpha) {
            option("alpha_bits", "16");
        }
        return profile;
    }

    profile.gopSize = keyFrameInterval(settings);
    profile.disablesBFrames = !settings.allowFrameReordering;
    option("preset", videoPresetName(settings));
    if (settings.videoBitrate) {
        profile.bitRate = *settings.videoBitrate;
    } else {
        const double crf = constantRateFactor(settings);
        option("crf", QByteArray::number(crf, 'g', 17));
    }
    profile.maxBitRate = std::max<std::int64_t>(0, settings.maxVideoBitrate.value_or(0));
    if (settings.videoCodec == VideoCodec::h264) {
        profile.threadCount =
            x264FrameThreads(settings.threads, coreCount, settings.width, settings.height, settings.isLive);
        int lookAhead = x264LookAhead(settings.preset, settings.width, settings.height);
        if (const std::optional<int> delay = delayFrames(settings)) {
            std::tie(lookAhead, profile.threadCount) = boundedDelay(*delay, lookAhead, profile.threadCount);
        }
        option("profile", "high");
        option("x264-params", x264Parameters(profile.threadCount, settings.threads > 0, settings.isLive, lookAhead));
    } else {
        option("x265-params", x265Parameters(settings, coreCount));
    }
    return profile;
}

std::optional<VideoEncoderProfile> hardwareVideoEncoderProfile(const MovieWriterSettings& settings)
{
    if (!settings.allowsHardwareEncoder ||
        (settings.videoCodec != VideoCodec::h264 && settings.videoCodec != VideoCodec::hevc)) {
        return std::nullopt;
    }
    const char* name = settings.videoCodec == VideoCodec::h264 ? "h264_vaapi" : "hevc_vaapi";
    if (avcodec_find_encoder_by_name(name) == nullptr) {
        return std::nullopt;
    }
    QByteArray device = vaapiRenderNode();
    if (device.isEmpty()) {
        return std::nullopt;
    }
    VideoEncoderProfile profile;
    profile.encoderName = name;
    profile.hardwareDevice = std::move(device);
    profile.gopSize = keyFrameInterval(settings);
    profile.disablesBFrames = !settings.allowFrameReordering;
    if (settings.videoBitrate) {
        profile.bitRate = *settings.videoBitrate;
        profile.options.emplace_back("rc_mode", "VBR");
    } else {
        // The hardware has no CRF; a constant QP of the same number is the nearest it offers.
        const double crf = constantRateFactor(settings);
        profile.options.emplace_back("rc_mode", "CQP");
        profile.options.emplace_back("qp", QByteArray::number(std::clamp(int(std::lround(crf)), 1, 51)));
    }
    profile.maxBitRate = std::max<std::int64_t>(0, settings.maxVideoBitrate.value_or(0));
    profile.options.emplace_back("profile", settings.videoCodec == VideoCodec::h264 ? "high" : "main");
    return profile;
}

AudioEncoderProfile audioEncoderProfile(const MovieWriterSettings& settings)
{
    AudioEncoderProfile profile;
    profile.encoderName = audioEncoderName(settings.audioCodec);
    return profile;
}

AudioEncoderProfile fastAudioEncoderProfile(const MovieWriterSettings& settings)
{
    AudioEncoderProfile profile = audioEncoderProfile(settings);
    if (settings.audioCodec == AudioCodec::aac) {
        profile.options.emplace_back("aac_coder", "fast");
    }
    return profile;
}

} // namespace vorlen
