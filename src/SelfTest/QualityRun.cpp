/*
 * Runs a list of encoder settings through real encodes and scores each by how closely the decoded
 * frames match their sources. runQuality picks the path: encodeSynthetic feeds drawn text frames
 * straight to the file writer, while encodeReal runs a live take and taps the frames on their way
 * to it. Both paths read the movie back with decodedLuma, score it with psnr, gather the numbers
 * through qualityResult and delete their folder. A measurement that fails becomes an empty
 * optional and is left out, so judgeQuality notices it by the count of results. The movie must be
 * closed before it is decoded, and measured before its folder goes.
 */
#include "SelfTest/QualityRun.h"

#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11FlashWindow.h"
#include "Platform/Media/EncoderProfile.h"
#include "Platform/Media/VideoReader.h"
#include "Platform/Process/HostClock.h"
#include "SelfTest/RunFolder.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <thread>

namespace vorlen::CaptureSelfTest {

namespace {

// Size of the drawn canvas. The report's shipping line is worked out for this size too, even when
// a real capture is run.
constexpr int kQualityWidth = 3600;
constexpr int kQualityHeight = 2338;
constexpr double kQualitySeconds = 3.0;
// Synthetic frames sit on the host clock from this second, far from any real one.
constexpr double kQualityHostBase = 1000.0;
// Compared with the worst frame, not the mean. 45 dB corresponds to a mean squared luma error of
// about 2.06 on the 0 to 255 scale.
constexpr double kQualityShippingFloor = 45.0;

// Leaves the key out altogether when there is no value, so a reader can tell an unset rate control
// from a zero.
void putOptionalReal(JSONValue::Object& object, const QString& key, const std::optional<double>& value)
{
    if (value) {
        object[key] = *value;
    }
}

// Gives each measurement its own folder path, so one encode's clean-up can't remove another's
// movie. Only the path is built here; nothing is created on disk.
QString qualityUuidFolder(const QString& parent)
{
    return QDir(parent).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// Size and length of one finished movie, read before its folder is deleted so that the rates can
// still be worked out afterwards.
struct QualityFile {
    double megabytes = 0;
    double duration = 0;
};

// Turns the PSNR values of one movie into a result. No values means nothing was compared, and that
// gives no result instead of a score of zero. `frames` is passed through as the caller counted it,
// while the compared count is the number of values.
std::optional<QualityResult> qualityResult(const QualityVariant& variant, QString content,
                                           const std::vector<double>& values, std::int64_t frames,
                                           const QualityFile& file)
{
    if (values.empty()) {
        return std::nullopt;
    }
    QualityResult result;
    result.variant = variant;
    result.content = std::move(content);
    result.psnrMean = roundTo(std::accumulate(values.begin(), values.end(), 0.0) / double(values.size()), 2);
    // The minimum is stored rounded, and the shipping check later reads this rounded number:
    // 44.996 becomes 45.0 and meets the floor.
    result.psnrMin = roundTo(*std::min_element(values.begin(), values.end()), 2);
    result.frames = frames;
    result.comparedFrames = std::int64_t(values.size());
    // A movie without a positive duration is treated as one second long, which avoids dividing by
    // zero. Otherwise 3 MB over 3 s gives 60 MB per minute and 8 megabits per second.
    const double duration = file.duration > 0 ? file.duration : 1.0;
    result.mbPerMinute = roundTo(file.megabytes / duration * 60.0, 2);
    result.mbps = roundTo(file.megabytes * 8.0 / duration, 2);
    return result;
}

void printQualityProgress(const QualityResult& result)
{
    const QString line = result.content + QStringLiteral(" \u00B7 ") + result.variant.name + QStringLiteral(": ") +
                         shortReal(result.psnrMean) + QStringLiteral(" dB (min ") + shortReal(result.psnrMin) +
                         QStringLiteral("), ") + shortReal(result.mbPerMinute) + QStringLiteral(" MB/min\n");
    // The separator dot is not ASCII, so the line is written as UTF-8 bytes. The flush makes it
    // show before the next long encode begins.
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Screens and windows copied out of one desktop reading, so they can be used after the display
// connection is closed.
struct QualityDesktop {
    std::vector<DesktopScreen> screens;
    std::vector<DesktopWindow> windows;
};

// A display that can't be opened gives two empty lists instead of an error; the callers then learn
// from makeTarget whether a target can still be chosen.
QualityDesktop readQualityDesktop(const CaptureEnvironment& environment)
{
    QualityDesktop desktop;
    if (Result<std::unique_ptr<X11DesktopInfo>> info = X11DesktopInfo::open(environment.display)) {
        desktop.screens = (*info)->screens();
        desktop.windows = (*info)->windows();
    }
    return desktop;
}

} // namespace

JSONValue QualityVariant::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("name"), name}, {QStringLiteral("codec"), codec}};
    putOptionalReal(object, QStringLiteral("bpp"), bpp);
    putOptionalReal(object, QStringLiteral("quality"), quality);
    putOptionalReal(object, QStringLiteral("capMbps"), capMbps);
    return object;
}

const std::vector<QualityVariant>& qualityVariants()
{
    // Each row holds name, codec, bits per pixel, quality and cap. The last row sets none of the
    // three numbers, which makes qualitySettings return the writer's settings untouched. Its name
    // must keep the "shipping" prefix, because judgeQuality finds it by that text. The list is
    // built on the first call and lives until the program ends, so the returned reference stays
    // valid.
    static const std::vector<QualityVariant> variants = {
        {QStringLiteral("HEVC 0.12 bpp (round 2)"), QStringLiteral("hevc"), 0.12, std::nullopt, std::nullopt},
        {QStringLiteral("HEVC 0.25 bpp"), QStringLiteral("hevc"), 0.25, std::nullopt, std::nullopt},
        {QStringLiteral("HEVC quality 0.80"), QStringLiteral("hevc"), std::nullopt, 0.80, std::nullopt},
        {QStringLiteral("HEVC quality 0.85"), QStringLiteral("hevc"), std::nullopt, 0.85, std::nullopt},
        {QStringLiteral("HEVC quality 0.90"), QStringLiteral("hevc"), std::nullopt, 0.90, std::nullopt},
        {QStringLiteral("HEVC quality 0.85, 1.5 Mbps cap (cap test)"), QStringLiteral("hevc"), std::nullopt, 0.85, 1.5},
        {QStringLiteral("H.264 0.2 bpp"), QStringLiteral("h264"), 0.2, std::nullopt, std::nullopt},
        {QStringLiteral("H.264 quality 0.85"), QStringLiteral("h264"), std::nullopt, 0.85, std::nullopt},
        {QStringLiteral("shipping (videoSettings)"), QStringLiteral("hevc"), std::nullopt, std::nullopt, std::nullopt},
    };
    return variants;
}

JSONValue QualityResult::toJSON() const
{
    return JSONValue::object({{QStringLiteral("variant"), variant.toJSON()},
                              {QStringLiteral("content"), content},
                              {QStringLiteral("psnrMean"), psnrMean},
                              {QStringLiteral("psnrMin"), psnrMin},
                              {QStringLiteral("frames"), frames},
                              {QStringLiteral("comparedFrames"), comparedFrames},
                              {QStringLiteral("mbPerMinute"), mbPerMinute},
                              {QStringLiteral("mbps"), mbps}});
}

JSONValue QualityReport::toJSON() const
{
    JSONValue::Array list;
    for (const QualityResult& result : results) {
        list.push_back(result.toJSON());
    }
    return JSONValue::object({{QStringLiteral("mode"), mode},
                              {QStringLiteral("size"), size},
                              {QStringLiteral("fps"), fps},
                              {QStringLiteral("results"), list},
                              {QStringLiteral("shipping"), shipping},
                              {QStringLiteral("checks"), checksJSON(checks)},
                              {QStringLiteral("passed"), passed}});
}

MovieWriterSettings qualitySettings(const QualityVariant& variant, int width, int height, int fps)
{
    MovieWriterSettings settings = CaptureFileWriter::videoSettings(variant.codec, width, height, fps);
    // Only bits per pixel and quality count as a rate control here. A variant with nothing but a
    // cap would also return at this point, with the cap unused.
    if (!variant.bpp && !variant.quality) {
        return settings;
    }
    // All three built-in limits are cleared first, so that a leftover bit rate or CRF can't
    // compete with the variant's own choice. Codec, preset and key frame settings stay as the
    // writer chose them.
    settings.videoBitrate.reset();
    settings.crf.reset();
    settings.maxVideoBitrate.reset();
    if (variant.bpp) {
        // Widened to 64 bits before multiplying, since width × height × fps can outgrow an int. At
        // 3600 × 2338 and 60 fps it is 505,008,000 pixels per second, so 0.12 bits per pixel asks
        // for about 60.6 million bits per second.
        const std::int64_t pixelsPerSecond = std::int64_t(width) * std::int64_t(height) * std::int64_t(fps);
        settings.videoBitrate = std::int64_t(*variant.bpp * double(pixelsPerSecond));
    }
    if (variant.quality) {
        settings.quality = *variant.quality;
    }
    if (variant.capMbps) {
        // Megabits are decimal here: a cap of 1.5 becomes 1,500,000 bits per second.
        settings.maxVideoBitrate = std::int64_t(*variant.capMbps * 1e6);
    }
    return settings;
}

// Names one rate control in a fixed order of precedence: average bit rate, then CRF, then quality.
// The quality field always holds a number, so it is printed only when neither of the others is
// set.
QString describeEncoderSettings(const MovieWriterSettings& settings)
{
    using Codec = MovieWriterSettings::VideoCodec;
    const QString codec = settings.videoCodec == Codec::h264   ? QStringLiteral("h264")
                          : settings.videoCodec == Codec::hevc ? QStringLiteral("hevc")
                                                               : QStringLiteral("prores");
    QStringList entries{QStringLiteral("\"codec\": \"%1\"").arg(codec)};
    if (settings.videoBitrate) {
        entries << QStringLiteral("\"averageBitRate\": %1").arg(*settings.videoBitrate);
    } else if (settings.crf) {
        entries << QStringLiteral("\"crf\": %1").arg(shortReal(*settings.crf));
    } else {
        // Quality is printed together with the CRF that the movie writer derives from it for this
        // codec, so the line shows the number on both scales.
        entries << QStringLiteral("\"quality\": %1").arg(shortReal(settings.quality));
        entries << QStringLiteral("\"crf\": %1")
                       .arg(shortReal(MovieWriter::crfForQuality(settings.videoCodec, settings.quality)));
    }
    if (settings.maxVideoBitrate) {
        entries << QStringLiteral("\"maxBitRate\": %1").arg(*settings.maxVideoBitrate);
    }
    entries << QStringLiteral("\"preset\": \"%1\"").arg(QLatin1String(videoPresetName(settings)));
    entries << QStringLiteral("\"keyFrameInterval\": %1").arg(settings.keyFrameInterval);
    entries << QStringLiteral("\"frameReordering\": %1")
                   .arg(settings.allowFrameReordering ? QStringLiteral("true") : QStringLiteral("false"));
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

double psnr(const std::vector<float>& a, const std::vector<float>& b)
{
    // Grids of different lengths have no matching samples, so they score the worst value instead
    // of being read past the end. Callers must therefore sample both pictures at the same step.
    if (a.empty() || a.size() != b.size()) {
        return 0.0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float difference = a[i] - b[i];
        sum += double(difference) * double(difference);
    }
    const double meanSquared = sum / double(a.size());
    // Catches identical grids before the division, where a zero error would make the ratio
    // infinite.
    if (meanSquared <= 1e-9) {
        return 99.0;
    }
    // 65025 is 255 squared, the peak of 8-bit luma. If each sample is off by 1 the mean squared
    // error is 1 and the result about 48.1 dB; off by 2 it is 4 and about 42.1 dB, below the
    // shipping floor.
    return 10.0 * std::log10(65025.0 / meanSquared);
}

std::vector<std::int64_t> comparedSlots(std::int64_t frames)
{
    // The step must be at least 1, or the loop would never advance for fewer than 6 frames. 180
    // frames give a step of 30 and slots 0, 30, 60, 90, 120 and 150. The division rounds down, so
    // 20 frames give a step of 3 and seven slots, 0 to 18.
    const std::int64_t step = frames < 6 ? 1 : frames / 6;
    std::vector<std::int64_t> slotNumbers;
    for (std::int64_t slot = 0; slot < frames; slot += step) {
        slotNumbers.push_back(slot);
    }
    return slotNumbers;
}

std::map<std::int64_t, std::vector<float>> decodedLuma(const QString& movie, int fps,
                                                       const std::set<std::int64_t>& slotNumbers, int step)
{
    std::map<std::int64_t, std::vector<float>> grids;
    Result<VideoReader> reader = VideoReader::open(movie, 0, VideoReader::kStraightThroughThreads);
    if (!reader) {
        return grids;
    }
    while (true) {
        Result<std::optional<VideoFrame>> frame = reader->nextFrame();
        // Both a read error and the end of the movie stop the loop, and the grids gathered so far
        // are still returned.
        if (!frame || !*frame) {
            break;
        }
        // Rounding to the nearest slot absorbs small timestamp errors: at 60 fps a frame stamped
        // 0.4999 s comes to 29.994 and still counts as slot 30.
        const std::int64_t slot = std::llround((*frame)->timeSeconds * double(fps));
        if (slotNumbers.contains(slot)) {
            grids[slot] = luma((*frame)->image, step);
        }
    }
    return grids;
}

double fileMB(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? double(info.size()) / 1e6 : 0.0;
}

// Encodes at full speed on made-up host times, then draws the source frames again for the
// comparison instead of keeping them. This relies on screen.frame giving the same picture each
// time it is asked for the same number.
std::optional<QualityResult> encodeSynthetic(const TextScreen& screen, const QualityVariant& variant, int fps,
                                             std::int64_t frames, const QString& folder)
{
    CaptureFileWriter::Options options;
    options.folder = folder;
    options.codec = variant.codec;
    options.frameRate = fps;
    options.systemAudio = false;
    options.microphone = false;
    options.constantFrameRate = true;
    options.realTimePacer = false;
    // Fed as fast as frames can be made: wait for the encoder rather than drop.
    options.waitsForEncoder = true;
    options.videoSettingsOverride = qualitySettings(variant, screen.width(), screen.height(), fps);
    const auto cleanUp = [&] { QDir(folder).removeRecursively(); };

    // Declared outside the inner block, so that the writer is destroyed before the movie is
    // decoded and its folder removed while the result lives on.
    std::optional<CaptureFileWriter::Result> written;
    {
        CaptureFileWriter writer(options);
        for (std::int64_t i = 0; i < frames; ++i) {
            const QImage image = screen.frame(i);
            if (image.isNull()) {
                writer.cancel();
                cleanUp();
                return std::nullopt;
            }
            // A frame the writer refuses is left out; the count of frames offered stays.
            (void)writer.appendVideo(CaptureVideoFrame{image, kQualityHostBase + double(i) / fps});
        }
        // The end time is one frame interval after the last frame, so that frame gets its full
        // length: 180 frames at 60 fps run from 1000.0 to 1003.0.
        auto finished = writer.finish(kQualityHostBase + double(frames) / fps);
        if (!finished) {
            cleanUp();
            return std::nullopt;
        }
        written = std::move(*finished);
    }
    const std::vector<std::int64_t> slotNumbers = comparedSlots(frames);
    // The sampling step of 2 must match the one used for the source below, or psnr would see grids
    // of different lengths and return 0.
    const std::map<std::int64_t, std::vector<float>> decoded =
        decodedLuma(written->screenURL, fps, std::set<std::int64_t>(slotNumbers.begin(), slotNumbers.end()), 2);
    std::vector<double> values;
    // Walks the decoded slots, not the wanted ones, so a frame missing from the movie lowers the
    // compared count but doesn't enter the score.
    for (const auto& [slot, grid] : decoded) {
        const QImage source = screen.frame(slot);
        if (!source.isNull()) {
            values.push_back(psnr(luma(source, 2), grid));
        }
    }
    const QualityFile file{fileMB(written->screenURL), written->duration};
    cleanUp();
    return qualityResult(variant,
                         screen.isScrolling() ? QStringLiteral("synthetic scrolling code")
                                              : QStringLiteral("synthetic static code"),
                         values, frames, file);
}

// Scrolling text in a window of our own over the middle of a recorded area (at most 640 x 360 pixels) while a real
// take runs, so the encoder has moving content and its PSNR can fail; a still desktop would pass any encoder. A
// window take records the window's own picture and cannot be moved this way.
class QualityMover {
public:
    // Centres the window on the area and starts the thread last, once the window and the text
    // exist and frame 0 is painted. If the window can't be shown, no thread starts and the object
    // stays inert.
    QualityMover(const QRect& area, int fps, double seconds, const QString& display)
    {
        const QSize size(std::min(area.width(), 640), std::min(area.height(), 360));
        const QRect rect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
        Result<std::unique_ptr<X11FlashWindow>> shown = X11FlashWindow::show(rect, display);
        if (!shown) {
            return;
        }
        window_ = std::move(*shown);
        // Two seconds longer than the take, because painting begins before the first recorded
        // frame and goes on until the take has stopped.
        screen_ = std::make_unique<TextScreen>(size.width(), size.height(), true, seconds + 2, fps);
        window_->paint(screen_->frame(0));
        thread_ = std::thread([this, fps] {
            const double start = hostTimeNow();
            for (std::int64_t frame = 1; !stopping_.load(); ++frame) {
                // Each deadline is counted from the start time and not from the previous paint, so
                // a slow paint doesn't push back all later frames.
                sleepUntilHostTime(start + double(frame) / fps);
                window_->paint(screen_->frame(frame));
            }
        });
    }
    // The thread uses the window and the text, so it must be joined before they are destroyed; a
    // thread still joinable at its own destruction would end the program. The wait includes the
    // thread's current sleep and paint.
    ~QualityMover()
    {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    QualityMover(const QualityMover&) = delete;
    QualityMover& operator=(const QualityMover&) = delete;

    // Tells whether the window was shown. It stays true until the object is destroyed, so it has
    // to be asked before that.
    bool isMoving() const { return window_ != nullptr; }

private:
    std::unique_ptr<X11FlashWindow> window_;
    std::unique_ptr<TextScreen> screen_;
    // Set by the destructor and read by the painting thread, hence atomic.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Records the live target and scores it against frames taken from the writer's tap, since screen
// content can't be drawn again later as the synthetic text can. Every exit after the options are
// prepared removes the folder.
std::optional<QualityResult> encodeReal(const Config& config, const QualityVariant& variant, const QString& folder,
                                        const CaptureEnvironment& environment)
{
    const auto cleanUp = [&] { QDir(folder).removeRecursively(); };
    const QualityDesktop desktop = readQualityDesktop(environment);
    const Result<TargetChoice> choice = makeTarget(config, desktop.screens, desktop.windows);
    if (!choice) {
        return std::nullopt;
    }
    RecordingOptions options(choice->target);
    options.codec = variant.codec;
    options.frameRate = config.fps;
    // Sound, camera, events, exclusions and refresh rate matching are switched off, leaving the
    // video encode as the thing measured.
    options.systemAudioSource = QStringLiteral("none");
    options.microphoneID.reset();
    options.cameraID.reset();
    options.applyExclusions = false;
    options.includeMenuBar = config.includeMenuBar;
    options.matchRefreshRate = false;
    options.recordEvents = false;
    recordInto(options, folder);

    const QSize pixels = expectedPixels(*choice, variant.codec, config.includeMenuBar, desktop.screens);
    const auto fps = int(config.fps);
    std::set<std::int64_t> wanted;
    // At 60 fps these times become slots 30, 72, 120 and 156. Being a set, it merges equal slots:
    // at 1 fps 2.0 and 2.6 s both give slot 2, leaving three.
    for (const double at : {0.5, 1.2, 2.0, 2.6}) {
        wanted.insert(std::int64_t(double(fps) * at));
    }
    // The writer's tap keeps a reference to this store, so it is declared before the take and
    // outlives it on every path.
    FrameStore store(wanted);
    std::unique_ptr<QualityMover> mover;
    // Only targets that are not a single window get the moving text; it is started before the
    // take, so the area is already in motion when recording begins.
    if (choice->windowID == 0) {
        mover = std::make_unique<QualityMover>(choice->pixels, fps, config.seconds, environment.display);
    }
    Result<std::unique_ptr<RecordingEngine>> take = startLiveTake(options, environment, [&](RecordingEngine& engine) {
        engine.writer().settingsOverride = qualitySettings(variant, pixels.width(), pixels.height(), fps);
        engine.writer().frameTap = [&store](std::int64_t slot, const QImage& image) { store.keep(slot, image); };
    });
    if (!take) {
        cleanUp();
        return std::nullopt;
    }
    RecordingEngine& engine = **take;
    const std::optional<double> start = waitForFirstFrame(engine);
    if (!start) {
        // The engine belongs to the take, so it is aborted and then destroyed before the folder it
        // writes to is removed. The reference must not be used after the reset.
        engine.abort();
        take->reset();
        cleanUp();
        return std::nullopt;
    }
    // Counted from the first frame and not from the launch, so start-up time doesn't shorten the
    // take.
    const double stopHost = *start + config.seconds;
    sleepUntilHostTime(stopHost);
    engine.writer().markStop(stopHost);
    Result<RecordingOutput> output = engine.stop(stopHost);
    take->reset();
    // Read before the mover goes, because the result's label needs it. The mover is stopped only
    // after the engine, so the text scrolls to the very end of the take.
    const bool moved = mover && mover->isMoving();
    mover.reset();
    if (!output) {
        cleanUp();
        return std::nullopt;
    }
    const QString movie =
        QDir(output->url)
            .filePath(output->project.recording ? output->project.recording->screenFile : QStringLiteral("screen.mov"));
    // Slots count from 0, so the last one written is one below the frame count.
    store.finish(output->writer.frameCount - 1);
    const std::map<std::int64_t, std::vector<float>> kept = store.kept();
    std::set<std::int64_t> keptSlots;
    for (const auto& [slot, grid] : kept) {
        keptSlots.insert(slot);
    }
    // Only slots that the store really kept are looked up in the movie, which guarantees that
    // kept.at below finds each decoded slot.
    const std::map<std::int64_t, std::vector<float>> decoded = decodedLuma(movie, fps, keptSlots, 2);
    std::vector<double> values;
    for (const auto& [slot, grid] : decoded) {
        values.push_back(psnr(kept.at(slot), grid));
    }
    const QualityFile file{fileMB(movie), output->writer.duration};
    cleanUp();
    return qualityResult(variant,
                         QStringLiteral("real ") + config.mode +
                             (moved ? QStringLiteral(" capture, scrolling") : QStringLiteral(" capture, still")),
                         values, output->writer.frameCount, file);
}

// Fills in the checks and the verdict from the results gathered so far, so it has to run after the
// last measurement.
void judgeQuality(QualityReport& report, std::size_t expected)
{
    Checks checks;
    checks.add(QStringLiteral("all variants encoded"), report.results.size() == expected,
               QString::number(report.results.size()));
    QStringList shipped;
    // Without this flag a run with no shipping result would pass, as allAbove starts out true. In
    // a synthetic run both shipping results must reach the floor: 46.1 and 44.9 dB fail together.
    bool any = false;
    bool allAbove = true;
    for (const QualityResult& result : report.results) {
        if (!result.variant.name.startsWith(QLatin1String("shipping"))) {
            continue;
        }
        any = true;
        allAbove = allAbove && result.psnrMin >= kQualityShippingFloor;
        shipped << result.content + QStringLiteral(": ") + shortReal(result.psnrMin) + QStringLiteral(" dB min, ") +
                       shortReal(result.mbPerMinute) + QStringLiteral(" MB/min");
    }
    checks.add(QStringLiteral("shipping \u2265 45 dB"), any && allAbove, shipped.join(QStringLiteral("; ")));
    report.checks = checks.items;
    report.passed = checks.passed();
}

QualityReport runQuality(const Config& config, bool synthetic, const CaptureEnvironment& environment)
{
    QualityReport report;
    report.mode = synthetic ? QStringLiteral("synthetic") : config.mode;
    report.fps = config.fps;
    // At least 1, since the synthetic frame times divide by it. The report keeps the configured
    // number.
    const auto fps = int(std::max<std::int64_t>(config.fps, 1));
    report.shipping = describeEncoderSettings(
        CaptureFileWriter::videoSettings(QStringLiteral("hevc"), kQualityWidth, kQualityHeight, fps));
    const Result<QString> created = makeRunFolder(QStringLiteral("quality-"));
    const QString testFolder = created ? *created : QString();
    // The movies are large: the folder goes whatever --keep says.
    const RunFolderCleanup cleanup(testFolder, false);
    // Prints before moving the result into the report, because the move empties its strings. A
    // missing result is skipped, leaving the count short of the expected one.
    const auto add = [&](std::optional<QualityResult> result) {
        if (result) {
            printQualityProgress(*result);
            report.results.push_back(std::move(*result));
        }
    };
    // Without a folder nothing is encoded, but the report is still judged: zero results fail both
    // checks.
    if (testFolder.isEmpty()) {
        judgeQuality(report, synthetic ? 2 * qualityVariants().size() : qualityVariants().size());
        return report;
    }
    if (synthetic) {
        report.size = QStringLiteral("%1x%2").arg(kQualityWidth).arg(kQualityHeight);
        // The length is cut to whole seconds before multiplying: 3 s at 60 fps gives 180 frames.
        const auto frames = std::int64_t(fps) * std::int64_t(kQualitySeconds);
        for (const bool scrolling : {true, false}) {
            // One canvas alive at a time: the scrolling one goes before the static one is drawn.
            const TextScreen screen(kQualityWidth, kQualityHeight, scrolling, kQualitySeconds, fps);
            for (const QualityVariant& variant : qualityVariants()) {
                add(encodeSynthetic(screen, variant, fps, frames, qualityUuidFolder(testFolder)));
            }
        }
        judgeQuality(report, 2 * qualityVariants().size());
        return report;
    }
    // A copy, so that the fixed test length replaces the configured one for the takes only.
    Config take = config;
    take.seconds = kQualitySeconds;
    for (const QualityVariant& variant : qualityVariants()) {
        add(encodeReal(take, variant, qualityUuidFolder(testFolder), environment));
    }
    // The desktop is read again just for the reported size, which is worked out for HEVC. If no
    // target is found, the size stays empty and the checks still run.
    const QualityDesktop desktop = readQualityDesktop(environment);
    if (const Result<TargetChoice> choice = makeTarget(config, desktop.screens, desktop.windows)) {
        const QSize pixels = expectedPixels(*choice, QStringLiteral("hevc"), config.includeMenuBar, desktop.screens);
        report.size = QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height());
    }
    judgeQuality(report, qualityVariants().size());
    return report;
}

} // namespace vorlen::CaptureSelfTest
