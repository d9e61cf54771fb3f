/*
 * Records the probe's flashing, clicking window with the real recording engine and measures how
 * well picture and sound line up in the files. The probe starts first, so that the take can be
 * aimed at its window, but gets its events only after the first frame, whose time is the origin of
 * the whole plan. The engine is then paused, resumed and stopped at planned host times, and the
 * probe is stopped after it. A step that fails adds a failed check and ends the run early through
 * `finish`.
 */
#include "SelfTest/AVSyncRun.h"

#include "Platform/Process/HostClock.h"
#include "SelfTest/AVSyncProbe.h"
#include "SelfTest/CaptureRun.h"
#include "SelfTest/RunFolder.h"

#include <QDir>

#include <algorithm>

namespace vorlen::CaptureSelfTest {

namespace {

constexpr double kSyncSettleSeconds = 0.3;

// An empty string means that the recording has no such file; the caller tests for that before
// reading.
QString bundleFile(const RecordingOutput& output, const std::optional<QString>& name)
{
    if (!name) {
        return {};
    }
    return QDir(output.url).filePath(*name);
}

} // namespace

AVSyncReport runAVSync(bool pause, bool mic, std::int64_t fps, bool keep, double seconds,
                       const SyncEnvironment& environment)
{
    AVSyncReport report;
    report.fps = fps;
    report.paused = pause;
    report.audioPath = QStringLiteral("sound server stream aimed at the flash's refresh host time; default sink "
                                      "monitor capture");
    // The desktop lets every program of the session use the microphone.
    report.microphone = mic ? QStringLiteral("default") : QStringLiteral("off");
    Checks checks;

    const Result<QString> folder = makeRunFolder(QStringLiteral("avsync-"));
    const QString runFolder = folder ? *folder : QString();
    // Declared before the probe and the take, so it is destroyed after them and the folder is not
    // removed while they still exist.
    RunFolderCleanup cleanup(runFolder, keep);
    // A failed run keeps what it recorded, which shows why it failed, and says where.
    const auto finish = [&] {
        auto done = finishedReport(report, checks);
        // Whether the run passed is known only once the checks are summed up, so the decision to
        // keep the folder falls here and not earlier.
        if (!done.passed && !runFolder.isEmpty()) {
            cleanup.keep();
            done.keptFolder = runFolder;
        }
        return done;
    };

    Result<std::unique_ptr<AVSyncProbe>> probe =
        AVSyncProbe::start(int(fps), environment.display, environment.pulseServer);
    if (!probe) {
        // This check carries the probe's error whichever part failed, the display or the sound
        // server.
        checks.add(QStringLiteral("audio engine"), false, probe.error().message);
        return finish();
    }
    // The click is aimed at the moment the sink plays it, so no output latency is left to show in the file.
    report.outputLatencyMs = 0.0;
    sleepUntilHostTime(hostTimeNow() + kSyncSettleSeconds);

    const QRect window = (*probe)->windowGeometry();
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::area;
    // The window's place is in pixels of the X screen; converting it to the target's coordinates
    // takes the screen height as well.
    target.rect = globalRectOf(window, (*probe)->screenHeight());
    target.name = QStringLiteral("Area");
    RecordingOptions options(target);
    options.codec = QStringLiteral("hevc");
    options.frameRate = fps;
    options.systemAudioSource = QStringLiteral("all");
    options.microphoneID = mic ? std::optional<QString>(QStringLiteral("default")) : std::nullopt;
    // The window and the click under test belong to this same program, so the options that would
    // leave out its own window and sound are off.
    options.hideSelf = false;
    options.ownAppOnly = true;
    options.excludeOwnAudio = false;
    options.applyExclusions = false;
    options.recordEvents = false;
    // The check "pause removed" expects two clips after one pause and depends on this.
    options.newClipOnResume = true;
    options.matchRefreshRate = false;
    recordInto(options, runFolder);

    Result<std::unique_ptr<RecordingEngine>> take =
        startLiveTake(options, CaptureEnvironment{environment.display, environment.pulseServer, {}});
    if (!take) {
        checks.add(QStringLiteral("start"), false, take.error().message);
        return finish();
    }
    RecordingEngine& engine = **take;
    const std::optional<double> origin = waitForFirstFrame(engine);
    if (!origin) {
        // Without a first frame there is no origin to plan from, so the take is dropped rather
        // than stopped.
        engine.abort();
        checks.add(QStringLiteral("first frame"), false, QStringLiteral("none within 5 s"));
        return finish();
    }
    (*probe)->setEvents(plannedSyncEvents(*origin, pause, seconds), *origin);
    // Takes the same origin, pause and length as the events above; otherwise the stop could fall
    // among the flashes.
    const SyncTimes times = plannedSyncTimes(*origin, pause, seconds);
    if (pause) {
        sleepUntilHostTime(times.pauseAt);
        // The engine is given the planned instant, not the time at which the sleep returned, so a
        // late wake-up does not move the cut.
        engine.pause(times.pauseAt);
        sleepUntilHostTime(times.resumeAt);
        engine.resume(times.resumeAt);
    }
    sleepUntilHostTime(times.stopAt);
    engine.writer().markStop(times.stopAt);
    // Counters and microphone latency are read while the engine still runs, before stop() below.
    const ScreenSourceCounters live = liveCounters(engine);
    const std::map<QString, std::int64_t> counters{{QStringLiteral("complete"), live.complete},
                                                   {QStringLiteral("idle"), live.idle},
                                                   {QStringLiteral("missedSlots"), live.missedSlots}};
    const double micLatency =
        engine.screenSession() != nullptr ? engine.screenSession()->microphoneLatencySeconds() : 0.0;
    Result<RecordingOutput> output = engine.stop(times.stopAt);
    // Comes before the test of the engine's result, so the probe is stopped either way, and after
    // the engine's stop, so the window stays up until the take has ended.
    const std::vector<ProbeEvent> events = (*probe)->stop();
    if (!output) {
        checks.add(QStringLiteral("stop"), false, output.error().message);
        return finish();
    }
    // An event without a shown time cannot get a flash in the measurement either, so it fails
    // "every flash found" as well; this check tells that the probe was the cause.
    const auto shown = std::count_if(events.begin(), events.end(), [](const ProbeEvent& e) { return bool(e.shown); });
    checks.add(QStringLiteral("all flashes shown"), shown == std::int64_t(events.size()),
               QStringLiteral("%1/%2").arg(shown).arg(events.size()));
    report.captureStats = output->writer.stats;
    report.streamCounters = counters;
    if (mic) {
        report.microphonePath = QStringLiteral("PulseAudio");
        report.microphoneLatencyMs = syncMs(micLatency);
    }

    const std::optional<RecordingInfo>& recording = output->project.recording;
    AVSyncRecording found;
    found.timeline = output->writer.timeline;
    found.clips = std::int64_t(output->project.clips.size());
    // The picture has a fallback to the writer's own file name when the project has no recording
    // entry; the sound files have none and count as absent.
    found.flashes =
        flashTimes(QDir(output->url).filePath(recording ? recording->screenFile : output->writer.screenFile));
    const QString systemFile = bundleFile(*output, recording ? recording->systemAudioFile : std::nullopt);
    // No system audio file gives an empty list, which then fails "a click for every flash" if any
    // flash was found.
    found.clicks = systemFile.isEmpty() ? std::vector<double>{} : onsetTimes(systemFile);
    const QString micFile = bundleFile(*output, recording ? recording->microphoneFile : std::nullopt);
    found.hasMicrophoneFile = !micFile.isEmpty();
    if (found.hasMicrophoneFile) {
        found.microphone = firstChannel(micFile);
    }
    // These entries are short summaries of what was found, not paths.
    report.files[QStringLiteral("screen")] = QStringLiteral("%1 flashes").arg(found.flashes.size());
    report.files[QStringLiteral("system")] = QStringLiteral("%1 clicks").arg(found.clicks.size());
    report.files[QStringLiteral("mic")] = found.hasMicrophoneFile ? QStringLiteral("recorded") : QStringLiteral("none");
    // The microphone hears the click as the sink plays it: no speaker latency is left once the stream aims there.
    report.speakerLatencyMs = 0.0;
    // Must come after the latencies are set, since the measurement reads them from the report.
    measureAVSync(events, found, mic, report, checks);
    return finish();
}

} // namespace vorlen::CaptureSelfTest
