/*
 * Records a short screen take with the camera running, pauses and resumes it, and judges whether
 * the camera file stayed whole and in step with the screen. runCamera() drives the engine by host
 * times counted from the first captured frame, then gathers the finished file's measurements into
 * a CameraTrack. judgeCameraTrack() works on those numbers alone, so it needs no camera or engine.
 * Once a camera is found, a step that fails adds a failing check and ends the run with what was
 * collected so far.
 */
#include "SelfTest/CameraRun.h"

#include "Platform/Capture/CameraDevices.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Process/HostClock.h"
#include "SelfTest/RunFolder.h"
#include "SelfTest/VideoAnalysis.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace vorlen::CaptureSelfTest {

namespace {

// Seconds after the first captured frame: 1.6 s recorded, 0.6 s paused, 1.6 s recorded, so about
// 3.2 s of recording in all.
constexpr double kCameraPauseAt = 1.6;
constexpr double kCameraResumeAt = 2.2;
constexpr double kCameraStopAt = 3.8;
constexpr int kCameraAreaWidth = 320;
constexpr int kCameraAreaHeight = 200;

std::optional<std::pair<QString, QString>> firstCamera()
{
    const std::vector<CameraDevice> cameras = CameraDevices::list();
    if (cameras.empty()) {
        return std::nullopt;
    }
    return std::make_pair(cameras.front().id, cameras.front().name);
}

// A 320 × 200 pixel area at the bottom left of the primary screen's work area.
std::optional<CaptureTarget> cameraAreaTarget(const CaptureEnvironment& environment)
{
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(environment.display);
    if (!desktop) {
        return std::nullopt;
    }
    const std::vector<DesktopScreen> screens = (*desktop)->screens();
    const DesktopScreen* screen = primaryScreen(screens);
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QRect work = screen->workArea.isEmpty() ? screen->pixelRect : screen->workArea;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: for a work area of rows
    // 0 to 1079 the area covers rows 880 to 1079. The intersection trims it on a screen smaller
    // than the area.
    const QRect area = QRect(work.left(), work.bottom() + 1 - kCameraAreaHeight, kCameraAreaWidth, kCameraAreaHeight)
                           .intersected(screen->pixelRect);
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::area;
    target.displayID = screen->displayID;
    target.name = QStringLiteral("Area");
    target.rect = globalRectOf(area, desktopHeight(screens));
    return target;
}

} // namespace

JSONValue cameraChoiceJSON(const CameraChoice& choice)
{
    return JSONValue::object({{QStringLiteral("device"), choice.device},
                              {QStringLiteral("width"), std::int64_t(choice.width)},
                              {QStringLiteral("height"), std::int64_t(choice.height)},
                              {QStringLiteral("fps"), choice.fps},
                              {QStringLiteral("subtype"), choice.subtype},
                              {QStringLiteral("codec"), choice.codec},
                              {QStringLiteral("bitrate"), choice.bitrate}});
}

JSONValue CameraReport::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("skipped"), skipped},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("screenDuration"), screenDuration},
                             {QStringLiteral("cameraDuration"), cameraDuration},
                             {QStringLiteral("cameraOffset"), cameraOffset},
                             {QStringLiteral("cameraFrames"), cameraFrames},
                             {QStringLiteral("cameraFPS"), cameraFPS},
                             {QStringLiteral("cameraSize"), cameraSize},
                             {QStringLiteral("cameraCodec"), cameraCodec},
                             {QStringLiteral("maxGapMs"), maxGapMs},
                             {QStringLiteral("checks"), checksJSON(checks)},
                             {QStringLiteral("passed"), passed}};
    // The four keys from here on are left out when there is no value, so a reader can tell not
    // measured from a measured 0.
    if (format) {
        object[QStringLiteral("format")] = cameraChoiceJSON(*format);
    }
    if (maxGapAt) {
        object[QStringLiteral("maxGapAt")] = *maxGapAt;
    }
    if (gapAtResumeMs) {
        object[QStringLiteral("gapAtResumeMs")] = *gapAtResumeMs;
    }
    if (keptFolder) {
        object[QStringLiteral("keptFolder")] = *keptFolder;
    }
    return object;
}

// Fills the report's camera values from the track and adds the checks on them. report.format and
// report.screenDuration must be set before the call: the limits come from the first, part of a
// message from the second. Frame times count from the camera file's start, while resume times and
// screenDuration are on the screen's axis; the offset converts between them.
void judgeCameraTrack(CameraReport& report, const CameraTrack& track, double screenDuration, Checks& checks)
{
    report.cameraOffset = roundTo(track.offset, 3);
    report.cameraDuration = roundTo(track.duration, 3);
    report.cameraSize = track.size;
    report.cameraCodec = track.codec;
    // Sorted because the gaps below are differences between neighbours, and the times of a video
    // with reordered frames need not arrive in display order.
    std::vector<double> p = track.times;
    std::sort(p.begin(), p.end());
    const std::size_t n = p.size();
    report.cameraFrames = std::int64_t(n);
    // n frames enclose n - 1 intervals: 91 frames over 3.0 s give 30.0. A single frame or
    // identical times give 0 instead of a division by zero.
    report.cameraFPS = n > 0 && p.front() < p.back() ? roundTo(double(n - 1) / (p.back() - p.front()), 1) : 0.0;
    if (n >= 2) {
        std::size_t widest = 0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (p[i + 1] - p[i] > p[widest + 1] - p[widest]) {
                widest = i;
            }
        }
        report.maxGapMs = std::round((p[widest + 1] - p[widest]) * 1000);
        report.maxGapAt = roundTo(p[widest] + track.offset, 3);
    }
    if (!track.resumeTimes.empty()) {
        const double resume = track.resumeTimes.front() - track.offset;
        // Finds the last frame at or before the resume and measures to the next one. With offset
        // 0.2 and a resume at 1.6, frames at 1.38 and 1.42 enclose 1.4 and give 40 ms. Without a
        // frame on both sides the value stays absent, and the pause check fails.
        for (std::size_t j = n; j-- > 0;) {
            if (p[j] <= resume) {
                if (j + 1 < n) {
                    report.gapAtResumeMs = std::round((p[j + 1] - p[j]) * 1000);
                }
                break;
            }
        }
    }
    // A format without a rate records at 30 frames per second, as the camera's encoder assumes.
    const double rate = report.format && report.format->fps > 0 ? report.format->fps : 30.0;
    // At 30 frames per second a frame is 33.3 ms, so the limits below are 83.3 ms at the resume
    // and 100 ms for the widest gap.
    const double frameMs = 1000.0 / rate;
    // Without a format there is no size to compare, so one failing check takes the place of two;
    // the remaining checks go on with a rate of 30.
    if (!report.format) {
        checks.add(QStringLiteral("format chosen"), false);
    } else {
        const CameraChoice& format = *report.format;
        checks.add(QStringLiteral("size matches chosen format"),
                   QStringLiteral("%1x%2").arg(format.width).arg(format.height) == report.cameraSize,
                   QStringLiteral("%1 vs %2x%3 (%4)")
                       .arg(report.cameraSize)
                       .arg(format.width)
                       .arg(format.height)
                       .arg(format.subtype));
        checks.add(QStringLiteral("resolution setting honoured"), format.height > 719,
                   QStringLiteral("%1p").arg(format.height));
    }
    checks.add(QStringLiteral("codec"),
               report.cameraCodec == QLatin1String("hvc1") || report.cameraCodec == QLatin1String("avc1"),
               report.cameraCodec);
    checks.add(
        QStringLiteral("frame rate"), report.cameraFPS >= 0.5 * rate && report.cameraFPS <= 1.05 * rate,
        QStringLiteral("%1 fps (chosen %2); low light can halve it").arg(shortReal(report.cameraFPS), shortReal(rate)));
    checks.add(QStringLiteral("camera offset sane"), report.cameraOffset >= 0 && report.cameraOffset < 1.5,
               shortReal(report.cameraOffset) + QStringLiteral(" s"));
    // The camera's end on the screen's axis is offset plus duration: 0.2 + 3.0 passes against a
    // screen of 3.2 and fails against 3.4.
    checks.add(
        QStringLiteral("camera ends with the screen"),
        std::abs(track.duration + report.cameraOffset - screenDuration) < 0.15,
        QStringLiteral("offset %1 + %2 vs screen %3")
            .arg(shortReal(report.cameraOffset), shortReal(report.cameraDuration), shortReal(report.screenDuration)));
    checks.add(QStringLiteral("no hole / drift across the pause"),
               report.gapAtResumeMs && *report.gapAtResumeMs <= 2.5 * frameMs,
               report.gapAtResumeMs ? QStringLiteral("%1 ms gap at the resume point (1 frame = %2 ms)")
                                          .arg(shortReal(*report.gapAtResumeMs))
                                          .arg(std::int64_t(frameMs))
                                    : QStringLiteral("camera did not cover the resume point"));
    checks.add(QStringLiteral("steady frames"), report.maxGapMs <= 3 * frameMs,
               QStringLiteral("max gap %1 ms").arg(shortReal(report.maxGapMs)));
}

CameraReport runCamera(const Config& config, const CameraEnvironment& environment)
{
    CameraReport report;
    const std::optional<std::pair<QString, QString>> camera =
        environment.defaultCamera ? environment.defaultCamera() : firstCamera();
    if (!camera) {
        report.skipped = true;
        report.status = QStringLiteral("skipped: no camera");
        return report;
    }
    report.status = camera->second;
    Checks checks;
    const Result<QString> folder = makeRunFolder(QStringLiteral("camera-"));
    const QString workFolder = folder ? *folder : QString();
    // Declared before the take, so it is destroyed after it: the engine is gone before this
    // object's cleanup runs.
    RunFolderCleanup cleanup(workFolder, config.keep);
    // A failed run keeps what it recorded, which shows why it failed, and says where.
    const auto finish = [&] {
        // report and checks are captured by reference, so a call judges what they hold at that
        // moment. The kept folder is written into the returned copy.
        auto done = finishedReport(report, checks);
        if (!done.passed && !workFolder.isEmpty()) {
            cleanup.keep();
            done.keptFolder = workFolder;
        }
        return done;
    };
    if (!folder) {
        checks.add(QStringLiteral("start"), false, folder.error().message);
        return finish();
    }
    const std::optional<CaptureTarget> target = cameraAreaTarget(environment.capture);
    if (!target) {
        checks.add(QStringLiteral("start"), false, QStringLiteral("no screen to record"));
        return finish();
    }
    RecordingOptions options(*target);
    options.codec = QStringLiteral("hevc");
    options.frameRate = 30;
    options.systemAudioSource = QStringLiteral("none");
    options.microphoneID.reset();
    options.hideSelf = false;
    options.ownAppOnly = true;
    options.applyExclusions = false;
    options.recordEvents = false;
    options.newClipOnResume = true;
    options.matchRefreshRate = false;
    options.cameraID = camera->first;
    options.cameraResolution = config.cameraResolution;
    options.cameraFrameRate = config.cameraFPS;
    recordInto(options, workFolder);

    Result<std::unique_ptr<RecordingEngine>> take = startLiveTake(options, environment.capture);
    if (!take) {
        checks.add(QStringLiteral("start"), false, take.error().message);
        return finish();
    }
    RecordingEngine& engine = **take;
    // The host time of the first frame is the zero point for the pause, resume and stop below, so
    // time spent starting up does not shorten the take.
    const std::optional<double> start = waitForFirstFrame(engine);
    if (!start) {
        engine.abort();
        checks.add(QStringLiteral("first frame"), false, QStringLiteral("none"));
        return finish();
    }
    sleepUntilHostTime(*start + kCameraPauseAt);
    // Passes the planned time rather than the current one, so waking late from the sleep does not
    // move the requested pause. The resume and stop do the same.
    engine.pause(*start + kCameraPauseAt);
    sleepUntilHostTime(*start + kCameraResumeAt);
    engine.resume(*start + kCameraResumeAt);
    const double stopHost = *start + kCameraStopAt;
    sleepUntilHostTime(stopHost);
    engine.writer().markStop(stopHost);
    // Read before stop(), so the report has the format even when stopping fails.
    report.format = engine.cameraChoice();
    Result<RecordingOutput> output = engine.stop(stopHost);
    if (!output) {
        checks.add(QStringLiteral("stop"), false, output.error().message);
        return finish();
    }
    const double screenDuration = output->writer.duration;
    report.screenDuration = roundTo(screenDuration, 3);
    const std::optional<RecordingInfo>& recording = output->project.recording;
    if (!recording || !recording->cameraFile) {
        checks.add(QStringLiteral("camera.mov"), false, QStringLiteral("not written"));
        return finish();
    }
    checks.add(QStringLiteral("camera.mov"), true);
    // Set here as well as in judgeCameraTrack(), so that the report carries the offset even when
    // the track turns out unreadable.
    report.cameraOffset = roundTo(recording->cameraOffset, 3);
    const QString path = QDir(output->url).filePath(*recording->cameraFile);
    // The same fallback as in judgeCameraTrack(); the two must agree, or the file would be
    // analysed at one rate and judged at another.
    const double rate = report.format && report.format->fps > 0 ? report.format->fps : 30.0;
    const std::optional<VideoAnalysis> video = analyzeVideo(path, rate);
    if (!video) {
        checks.add(QStringLiteral("camera track"), false, QStringLiteral("unreadable"));
        return finish();
    }
    CameraTrack track;
    track.times = video->pts;
    track.offset = recording->cameraOffset;
    track.resumeTimes = output->writer.timeline.resumeTimes();
    track.duration = video->duration;
    track.codec = video->codec;
    // A failed probe does not end the run: the size becomes 0x0, which fails the size check when a
    // format is known, while the other checks still run.
    if (const Result<MediaInfo> info = probeMedia(path); info && !info->videoTracks.empty()) {
        track.size = QStringLiteral("%1x%2")
                         .arg(std::int64_t(info->videoTracks.front().naturalWidth))
                         .arg(std::int64_t(info->videoTracks.front().naturalHeight));
    } else {
        track.size = QStringLiteral("0x0");
    }
    judgeCameraTrack(report, track, screenDuration, checks);
    return finish();
}

} // namespace vorlen::CaptureSelfTest
