/*
 * Records a short live take of a display, window or area, then measures the written files and
 * turns each finding into a named check with a pass or fail. The path runs from the desktop's
 * lists of screens and windows through `makeTarget` and `startLiveTake` to a schedule of tones,
 * pause and resume, then to the stop, the analysis of video, audio and events, and last
 * `checkProject`, which loads, composes and optionally exports the saved bundle. Scheduled times
 * count from the host time of the first frame, so nothing can be scheduled before
 * `waitForFirstFrame` has answered. The helpers outside the unnamed namespace hold no state of
 * their own; a run's findings gather in one `Checks` list and one report.
 */
#include "SelfTest/CaptureRun.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Export/ExportOptions.h"
#include "Export/Exporter.h"
#include "Platform/Capture/CameraCapture.h"
#include "Platform/Capture/PulseClickPlayer.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/RenderContext.h"
#include "SelfTest/AudioAnalysis.h"
#include "SelfTest/RunFolder.h"
#include "SelfTest/VideoAnalysis.h"
#include "Services/Recording/RecordingSources.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

namespace vorlen::CaptureSelfTest {

namespace {

// In seconds, like the other times here. The text of the failed "first frame" check spells out
// this value, so the two change together.
constexpr double kCaptureFirstFrameTimeout = 5.0;
constexpr double kCaptureFirstFramePoll = 0.005;
constexpr double kCaptureToneSeconds = 0.3;
// A tone is queued this far ahead of its time, beyond what the player has already written, so it starts at that time
// instead of whenever the player's next block happens to play.
constexpr double kCaptureToneLead = 0.1;
constexpr double kCapturePlayerTimingTimeout = 2.0;
// The rate the composition is built at, independent of the rate the take was recorded with.
constexpr double kCheckFrameRate = 30;

// A 1 kHz sine at half of full scale. The 0.3 s hold 300 whole periods, so the tone starts and
// ends near zero without a jump in level.
std::vector<float> captureTone()
{
    std::vector<float> samples(std::size_t(PulseClickPlayer::kSampleRate * kCaptureToneSeconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / PulseClickPlayer::kSampleRate));
    }
    return samples;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The composition the editor and the exporter would build from the take, at 720p and 30 fps, is as long as the
// project says.
void checkComposition(const Project& project, const RecordingEvents& events, const QString& bundle, Checks& checks)
{
    // A project without a recording has no pixel size of its own; 1920 × 1080 then stands for the
    // source the canvas size is worked out from.
    const QSizeF source = project.recording ? project.recording->pixelSize() : QSizeF(1920, 1080);
    const QSizeF renderSize = size(ExportResolution::p720, project.canvas.size(source));
    auto context = RenderContext::make(project, events, bundle, false, false, std::nullopt);
    const Result<Composition> built =
        CompositionBuilder::build(project, bundle, std::move(context), renderSize, kCheckFrameRate);
    if (!built) {
        checks.add(QStringLiteral("CompositionBuilder.build"), false, built.error().message);
        return;
    }
    // The length may differ from the project's by just under 0.1 s: a project of 4.5 s passes with
    // 4.45 s and fails with 4.3 s.
    const double seconds = built->durationSeconds();
    const double expected = project.duration();
    checks.add(QStringLiteral("CompositionBuilder.build"), std::abs(seconds - expected) < 0.1,
               shortReal(seconds) + QStringLiteral(" s vs project ") + shortReal(expected) + QStringLiteral(" s"));
}

} // namespace

// Works in stages: load the bundle, build its composition, then export a draft if `exportDraft` is
// set. A failed load or export adds its failed check and returns, so the later stages leave no
// check at all; a failed composition does not hold back the export. `report` gets just the
// exported file's duration. Blocks until the export is done.
void checkProject(const QString& bundle, const QString& runFolder, bool exportDraft, Checks& checks,
                  CaptureReport& report)
{
    Result<Project> project = ProjectBundle::load(bundle);
    if (!project) {
        checks.add(QStringLiteral("ProjectBundle.load"), false, project.error().message);
        return;
    }
    checks.add(QStringLiteral("ProjectBundle.load"), true);
    // A missing or broken events file is no failure here: the take is checked as without events.
    const Result<RecordingEvents> loaded = ProjectBundle::loadEvents(*project, bundle);
    const RecordingEvents events = loaded ? *loaded : RecordingEvents{};
    checkComposition(*project, events, bundle, checks);
    if (!exportDraft) {
        return;
    }
    // The draft covers the first second, or the whole project when that is shorter: 4.5 s gives
    // 1.0, 0.6 s gives 0.6. The exported file is later measured against this same value.
    const double expected = std::min(project->duration(), 1.0);
    // The in and out points are set on a copy, so the loaded project keeps its own.
    Project draft = *project;
    draft.inPoint = 0.0;
    draft.outPoint = expected;
    ExportOptions options = ExportOptions::preset(QStringLiteral("draft"));
    options.useInOut = true;
    const QString destination = QDir(runFolder).filePath(QStringLiteral("export.mp4"));
    Result<void> exported;
    // The exporter blocks and must not run on the main thread.
    std::thread worker([&] {
        Exporter exporter(draft, bundle, events, options);
        exported = exporter.run(destination, {}, {});
    });
    // The worker writes `exported` and reads the locals above by reference. Joining here keeps
    // them alive for as long as it runs and makes its result visible to the test below; a thread
    // destroyed without a join would end the program.
    worker.join();
    if (!exported) {
        checks.add(QStringLiteral("Exporter (1 s draft)"), false, exported.error().message);
        return;
    }
    // The length is read back from the written file, so an export that reports success but leaves
    // an unreadable file still fails the check.
    const Result<MediaInfo> info = probeMedia(destination);
    if (!info) {
        checks.add(QStringLiteral("Exporter (1 s draft)"), false, info.error().message);
        return;
    }
    report.exportResult[QStringLiteral("duration")] = QString::asprintf("%.3f", info->durationSeconds);
    checks.add(QStringLiteral("Exporter (1 s draft)"), std::abs(info->durationSeconds - expected) < 0.15,
               shortReal(info->durationSeconds) + QStringLiteral(" s"));
}

// Turns a rectangle measured down from the top edge into one measured up from the bottom edge; x
// and the size stay as they are. `screenHeight` is the height of the whole desktop, not of one
// screen. With a height of 1080, an area at y 100 that is 200 high lands at 1080 - 100 - 200 =
// 780.
QRectF globalRectOf(const QRect& area, int screenHeight)
{
    return QRectF(area.x(), screenHeight - area.y() - area.height(), area.width(), area.height());
}

// Falls back to the first screen when none is marked primary, and to null when the list is empty.
// The pointer leads into `screens`, so it holds only while that vector lives and is not changed.
const DesktopScreen* primaryScreen(const std::vector<DesktopScreen>& screens)
{
    for (const DesktopScreen& screen : screens) {
        if (screen.isPrimary) {
            return &screen;
        }
    }
    return screens.empty() ? nullptr : &screens.front();
}

// The lowest edge of all screens, counted from y 0; an empty list gives 0. QRect::bottom() is the
// last row inside the rectangle, hence the + 1: a screen at y 200 that is 1080 high has its bottom
// at 1279 and makes the height 1280.
int desktopHeight(const std::vector<DesktopScreen>& screens)
{
    int height = 0;
    for (const DesktopScreen& screen : screens) {
        height = std::max(height, screen.pixelRect.bottom() + 1);
    }
    return height;
}

QString sessionDisplay(const CaptureEnvironment& environment)
{
    // The environment names an X display; a Wayland session's compositor is the one of $WAYLAND_DISPLAY.
    return DesktopSession::current() == DesktopSession::Kind::wayland ? QString() : environment.display;
}

// Null when the desktop cannot be opened; the error itself is dropped. `runCapture` then goes on
// with empty lists of screens and windows.
std::unique_ptr<DesktopInfo> openSessionDesktop(const CaptureEnvironment& environment)
{
    if (DesktopSession::current() == DesktopSession::Kind::wayland) {
        Result<std::unique_ptr<WaylandDesktopInfo>> desktop = WaylandDesktopInfo::open();
        return desktop ? std::move(*desktop) : nullptr;
    }
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(environment.display);
    return desktop ? std::move(*desktop) : nullptr;
}

// Both folders lie under `folder`, so the take is kept or removed together with it. The projects
// folder is created here, the work folder is merely named.
void recordInto(RecordingOptions& options, const QString& folder)
{
    options.projectsFolder = QDir(folder).filePath(QStringLiteral("projects"));
    options.workFolder = QDir(folder).filePath(QStringLiteral("work"));
    QDir().mkpath(*options.projectsFolder);
}

// Creates the engine, lets `prepare` set it up, then starts it. `prepare` may be empty; when
// given, it runs before any source is started, so whatever it sets is in place for the first
// frame. If the start fails, the engine is destroyed on return and the caller gets only the error.
Result<std::unique_ptr<RecordingEngine>> startLiveTake(RecordingOptions options, const CaptureEnvironment& environment,
                                                       const std::function<void(RecordingEngine& engine)>& prepare)
{
    Result<std::unique_ptr<RecordingEngine>> engine = RecordingEngine::create(std::move(options));
    if (!engine) {
        return engine.error();
    }
    if (prepare) {
        prepare(**engine);
    }
    RecordingSources::Addresses addresses;
    addresses.display = sessionDisplay(environment);
    addresses.soundServer = environment.pulseServer;
    RecordingSources sources = RecordingSources::current(addresses);
    // A camera given by the environment replaces the one among the current sources; without one
    // those stay as found.
    if (environment.camera) {
        sources.camera = environment.camera;
    }
    if (Result<void> started = (*engine)->start(std::move(sources)); !started) {
        return started.error();
    }
    return engine;
}

// Polls the writer's timeline until it has a start, and gives up with nothing after the timeout.
// The result is the start the timeline itself holds, not the moment the poll noticed it, so the
// polling interval adds nothing to the latency computed from it.
std::optional<double> waitForFirstFrame(const RecordingEngine& engine)
{
    const double deadline = hostTimeNow() + kCaptureFirstFrameTimeout;
    std::optional<double> first = engine.writer().currentTimeline().start;
    while (!first && hostTimeNow() < deadline) {
        sleepUntilHostTime(hostTimeNow() + kCaptureFirstFramePoll);
        first = engine.writer().currentTimeline().start;
    }
    return first;
}

// All counters are zero when the engine has no screen session.
ScreenSourceCounters liveCounters(const RecordingEngine& engine)
{
    const ScreenCaptureSession* session = engine.screenSession();
    return session != nullptr ? session->screenCounters() : ScreenSourceCounters{};
}

// Chooses what to record and describes it for the report. `pixels` keeps the desktop's own
// coordinates, counted from the top, while `target.rect` holds the same area turned over by
// `globalRectOf`. Only the window mode can fail; a mode other than "window" and "area" records the
// whole display.
Result<TargetChoice> makeTarget(const Config& config, const std::vector<DesktopScreen>& screens,
                                const std::vector<DesktopWindow>& windows)
{
    const DesktopScreen* screen = primaryScreen(screens);
    const QRect frame = screen != nullptr ? screen->pixelRect : QRect();
    // The area is centred in the part of the screen left free by panels; a screen that reports no
    // work area uses its full frame.
    const QRect work = screen != nullptr && !screen->workArea.isEmpty() ? screen->workArea : frame;
    const int height = desktopHeight(screens);
    TargetChoice choice;
    if (config.mode == QLatin1String("window")) {
        // Lower case on both sides makes the match ignore case, and a part of the name is enough:
        // "edit" finds "Text Editor". An empty name accepts any window that passes the other
        // tests.
        const QString wanted = config.windowApp.value_or(QString()).toLower();
        for (const DesktopWindow& window : windows) {
            // Windows of another role or smaller than 300 × 200 are passed over, whatever their
            // owner's name.
            if (window.role != DesktopWindow::Role::normal || window.bounds.width() < 300 ||
                window.bounds.height() < 200 || (!wanted.isEmpty() && !window.ownerName.toLower().contains(wanted))) {
                continue;
            }
            // Each further match overwrites all of the earlier one's values, so no field may be
            // filled conditionally here, or it would keep the value of a window further back.
            choice.pixels = window.bounds;
            choice.windowID = window.id;
            choice.target.kind = CaptureTarget::Kind::window;
            choice.target.windowID = window.id;
            choice.target.displayID = screen != nullptr ? screen->displayID : 0;
            choice.target.rect = globalRectOf(window.bounds, height);
            choice.target.name = window.ownerName.isEmpty() ? QStringLiteral("Window") : window.ownerName;
            choice.description = {{QStringLiteral("kind"), QStringLiteral("window")},
                                  {QStringLiteral("app"), window.ownerName},
                                  {QStringLiteral("points"),
                                   QStringLiteral("%1x%2").arg(window.bounds.width()).arg(window.bounds.height())}};
        }
        // The window list runs from the back to the front: the last match is the frontmost.
        if (choice.windowID == 0) {
            return Error::make(Error::Code::notFound, QStringLiteral("no suitable on-screen window"));
        }
        return choice;
    }
    if (config.mode == QLatin1String("area")) {
        const QPointF centre = QRectF(work).center();
        // Half of 801 × 451 is taken off the centre. In a work area of 1920 × 1080 at the origin
        // the centre is 960, 540, which gives 559.5 and 314.5, rounded to x 560 and y 315. The odd
        // size makes the recorder's rounding to even pixels matter: 800 × 450 is expected back.
        const QRect area(int(std::round(centre.x() - 400.5)), int(std::round(centre.y() - 225.5)), 801, 451);
        // The area is cut to the full screen, and both the target rectangle and the expected pixel
        // size follow from the cut one.
        choice.pixels = area.intersected(frame);
        choice.target.kind = CaptureTarget::Kind::area;
        choice.target.name = QStringLiteral("Area");
        choice.description = {{QStringLiteral("kind"), QStringLiteral("area")},
                              {QStringLiteral("points"), QStringLiteral("801x451")}};
    } else {
        choice.pixels = frame;
        choice.target.kind = CaptureTarget::Kind::display;
        choice.target.name = QStringLiteral("Display");
        choice.description = {
            {QStringLiteral("kind"), QStringLiteral("display")},
            {QStringLiteral("points"), QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())},
            {QStringLiteral("scale"), QStringLiteral("1.0")}};
    }
    choice.target.displayID = screen != nullptr ? screen->displayID : 0;
    choice.target.rect = globalRectOf(choice.pixels, height);
    return choice;
}

// Predicts the size of the written video in three steps whose order matters: take off the menu
// bar, scale down to the codec's limit, round to even. Rounding comes last because scaling can
// give fractions or odd numbers.
QSize expectedPixels(const TargetChoice& choice, const QString& codec, bool includeMenuBar,
                     const std::vector<DesktopScreen>& screens)
{
    double width = choice.pixels.width();
    double height = choice.pixels.height();
    const DesktopScreen* screen = primaryScreen(screens);
    if (choice.target.kind == CaptureTarget::Kind::display && !includeMenuBar && screen != nullptr &&
        !screen->workArea.isEmpty()) {
        // Only what the work area leaves free at the top is taken off, not panels at the sides or
        // the bottom. A screen 1080 high whose work area starts 27 lower leaves 1053, which ends
        // up as 1052.
        height -= std::max(0, screen->workArea.top() - screen->pixelRect.top());
    }
    const double limit = codec == QLatin1String("h264") ? 4096 : 5120;
    const double longer = std::max(width, height);
    // Both sides shrink by the same factor, so the shape is kept: 5120 × 1440 in h264 has the
    // factor 0.8 and becomes 4096 × 1152.
    if (longer > 0 && longer > limit) {
        width *= limit / longer;
        height *= limit / longer;
    }
    // Rounds down to even numbers and never below 2, so even an empty choice gives 2 × 2.
    return QSize(std::max(2, 2 * int(std::floor(width / 2))), std::max(2, 2 * int(std::floor(height / 2))));
}

// Runs the whole test and blocks for its length. Failures do not leave as errors: they become
// checks, and each return goes through `finish`. A failure that leaves nothing to measure ends the
// run at once, while later findings are collected side by side. A pause length above zero requires
// both `pauseAt` and `resumeAt` to be set, as they are read without a test.
CaptureReport runCapture(const Config& config, const CaptureEnvironment& environment)
{
    CaptureReport report;
    report.label = config.label();
    // The pause is cut out of the take: 6 s of recording with a pause of 1.5 s should give 4.5 s.
    report.expectedDuration = config.seconds - config.pauseLength();
    // The desktop lets every program of the session use the microphone and the camera; this test records neither.
    report.microphone = QStringLiteral("authorized (not exercised)");
    report.camera = QStringLiteral("authorized (not exercised)");
    Checks checks;
    const Result<QString> folder = makeRunFolder(QStringLiteral("run-"));
    const QString runFolder = folder ? *folder : QString();
    // Declared before the player and the engine, so it is destroyed after them: the folder is
    // dealt with once the engine is gone.
    RunFolderCleanup cleanup(runFolder, config.keep);
    // Settles the verdict from the checks gathered so far, which is why it must come after the
    // last `checks.add` of a path.
    const auto finish = [&] {
        report.finish(checks);
        if (!report.passed && !runFolder.isEmpty()) {
            // What a failed run recorded is what shows why it failed.
            cleanup.keep();
            report.keptFolder = runFolder;
        }
        return report;
    };

    std::vector<DesktopScreen> screens;
    std::vector<DesktopWindow> windows;
    // The connection to the desktop lasts for this block only and is closed before the recording
    // starts.
    if (std::unique_ptr<DesktopInfo> desktop = openSessionDesktop(environment)) {
        screens = desktop->screens();
        windows = desktop->windows();
    }
    const Result<TargetChoice> choice = makeTarget(config, screens, windows);
    if (!choice) {
        checks.add(QStringLiteral("target"), false, choice.error().message);
        return finish();
    }
    report.target = choice->description;

    RecordingOptions options(choice->target);
    options.codec = config.codec;
    options.frameRate = config.fps;
    options.systemAudioSource = config.systemAudio ? QStringLiteral("all") : QStringLiteral("none");
    options.microphoneID.reset();
    options.cameraID.reset();
    options.includeMenuBar = config.includeMenuBar;
    options.hideSelf = true;
    options.applyExclusions = false;
    // The "pause removed" check counts on this: one pause must leave two clips.
    options.newClipOnResume = true;
    // The analysis below takes `config.fps` as the frame grid, so the rate must not follow the
    // screen's.
    options.matchRefreshRate = false;
    recordInto(options, runFolder);

    std::unique_ptr<PulseClickPlayer> player;
    if (config.systemAudio) {
        // A player that does not start adds no check here. The tones' times are still noted
        // further down, so the audio checks know what to look for. Starting it and waiting for its
        // timing happens before the latency clock is read, so neither counts as capture latency.
        if (Result<std::unique_ptr<PulseClickPlayer>> started = PulseClickPlayer::start(environment.pulseServer)) {
            player = std::move(*started);
            // Its first estimates of when a written sample plays are still coming in.
            player->waitUntilTimed(kCapturePlayerTimingTimeout);
        }
    }
    // Read right before the engine is created, so the latency covers creating and starting it as
    // well as the wait for the frame.
    const double startCallHost = hostTimeNow();
    Result<std::unique_ptr<RecordingEngine>> take = startLiveTake(options, environment);
    if (!take) {
        checks.add(QStringLiteral("start"), false, take.error().message);
        return finish();
    }
    checks.add(QStringLiteral("start"), true);
    RecordingEngine& engine = **take;
    const std::optional<double> firstHost = waitForFirstFrame(engine);
    if (!firstHost) {
        // Without a first frame there is no time to schedule from, so the take is dropped instead
        // of stopped and saved.
        engine.abort();
        checks.add(QStringLiteral("first frame"), false, QStringLiteral("no frame within 5 s"));
        return finish();
    }
    const double latency = std::round((*firstHost - startCallHost) * 1000);
    report.firstFrameLatencyMs = latency;
    checks.add(QStringLiteral("first frame latency"), latency < 1500, shortReal(latency) + QStringLiteral(" ms"));

    enum class Action { tone, pause, resume };
    // Times are seconds since the first frame with the pause included, so they are not yet times
    // in the finished recording.
    std::vector<std::pair<double, Action>> schedule;
    if (config.systemAudio) {
        schedule.emplace_back(0.4, Action::tone);
        // A second tone needs a run of at least 6 s: at 6 s the tones come at 0.4 and 4.2 s, at 5
        // s there is just the first.
        if (config.seconds >= 6.0) {
            schedule.emplace_back(config.seconds - 1.8, Action::tone);
        }
    }
    const bool pauses = config.pauseLength() > 0;
    if (pauses) {
        schedule.emplace_back(*config.pauseAt, Action::pause);
        schedule.emplace_back(*config.resumeAt, Action::resume);
    }
    // The loop below sleeps from one entry to the next, so they must be in order of time. Being
    // stable, the sort keeps a tone ahead of a pause set for the same moment.
    std::stable_sort(schedule.begin(), schedule.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> launches;
    const std::vector<float> tone = captureTone();
    for (const auto& [time, action] : schedule) {
        const bool isQueuedTone = action == Action::tone && player;
        // A tone for the player is handled 0.1 s early, so the one at 0.4 s wakes the loop at 0.3
        // s. Pause and resume wake at their own time.
        sleepUntilHostTime(*firstHost + time - (isQueuedTone ? kCaptureToneLead : 0.0));
        if (action == Action::tone) {
            // Woken late (the first frame reported late on a busy machine): later, but still queued ahead.
            launches.push_back(isQueuedTone ? std::max(*firstHost + time, hostTimeNow() + kCaptureToneLead)
                                            : hostTimeNow());
            if (player) {
                player->play(launches.back(), tone);
            }
        } else if (action == Action::pause) {
            // The engine gets the planned time, not the time of waking, so a late wake-up does not
            // move the cut. "pause removed" allows it less than 0.02 s.
            engine.pause(*firstHost + time);
        } else {
            engine.resume(*firstHost + time);
        }
    }
    const double stopHost = *firstHost + config.seconds;
    sleepUntilHostTime(stopHost);
    // The writer learns the stop time before the counters are read, and the same `stopHost` goes
    // to `engine.stop` below, so both work with one end of the take.
    engine.writer().markStop(stopHost);
    report.wallSeconds = roundTo(hostTimeNow() - *firstHost, 3);
    // Read before the engine is stopped, so nothing that happens while the files are finalized
    // enters the counts.
    const ScreenSourceCounters counters = liveCounters(engine);
    report.stream = {{QStringLiteral("complete"), counters.complete},
                     {QStringLiteral("idle"), counters.idle},
                     {QStringLiteral("missedSlots"), counters.missedSlots}};
    // A stalled capture leaves slots the writer fills by repeating: the written grid alone cannot show it.
    const std::int64_t slotCount = counters.complete + counters.idle + counters.missedSlots;
    checks.add(QStringLiteral("capture stalls"), isWithinStallBudget(counters.missedSlots, slotCount),
               QStringLiteral("%1 of %2 slots missed").arg(counters.missedSlots).arg(slotCount));
    Result<RecordingOutput> output = engine.stop(stopHost);
    if (!output) {
        checks.add(QStringLiteral("stop / finalize"), false, output.error().message);
        return finish();
    }
    // Anything still queued has played by now: the take ended after the last tone's time.
    player.reset();
    checks.add(QStringLiteral("stop / finalize"), true);

    const FinishedTake& written = output->writer;
    const double duration = written.duration;
    report.duration = roundTo(duration, 3);
    // Statistics that are not a JSON object are left out, and the report keeps its initial value.
    if (written.stats.objectValue() != nullptr) {
        report.writer = written.stats;
    }
    for (const double resume : written.timeline.resumeTimes()) {
        report.resumeTimes.push_back(roundTo(resume, 3));
    }
    report.clips = std::int64_t(output->project.clips.size());
    report.events = {{QStringLiteral("cursor"), output->eventCounts.cursor},
                     {QStringLiteral("clicks"), output->eventCounts.clicks},
                     {QStringLiteral("keys"), output->eventCounts.keys}};
    const QDir bundle(output->url);
    QStringList names = bundle.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        report.files[name] = QFileInfo(bundle.filePath(name)).size();
    }
    // The comparison at the end works both ways: system.m4a must be there when system audio was
    // recorded and must be missing when it was not.
    const bool hasFiles = names.contains(QStringLiteral("screen.mov")) &&
                          names.contains(QStringLiteral("events.json")) &&
                          names.contains(QStringLiteral("project.json")) &&
                          names.contains(QStringLiteral("system.m4a")) == config.systemAudio;
    checks.add(QStringLiteral("files"), hasFiles, names.join(QLatin1Char(',')));
    checks.add(QStringLiteral("duration"), std::abs(duration - report.expectedDuration) < 0.1,
               QStringLiteral("%1 s vs %2 s").arg(shortReal(report.duration), shortReal(report.expectedDuration)));
    report.pixelWidth = written.pixelWidth;
    report.pixelHeight = written.pixelHeight;
    const QSize expected = expectedPixels(*choice, config.codec, config.includeMenuBar, screens);
    report.expectedPixelWidth = expected.width();
    report.expectedPixelHeight = expected.height();
    // Each side may be off by 2 pixels, one step of the rounding to even.
    checks.add(QStringLiteral("pixel size"),
               std::abs(expected.width() - report.pixelWidth) <= 2 &&
                   std::abs(expected.height() - report.pixelHeight) <= 2,
               QStringLiteral("%1x%2 vs %3x%4")
                   .arg(report.pixelWidth)
                   .arg(report.pixelHeight)
                   .arg(expected.width())
                   .arg(expected.height()));
    checks.add(QStringLiteral("even size"), report.pixelWidth % 2 == 0 && report.pixelHeight % 2 == 0);
    checks.add(QStringLiteral("long edge limit"), std::max(report.pixelWidth, report.pixelHeight) <=
                                                      (config.codec == QLatin1String("h264") ? 4096 : 5120));

    const QString screenFile =
        output->project.recording ? output->project.recording->screenFile : QStringLiteral("screen.mov");
    const std::optional<VideoAnalysis> video = analyzeVideo(bundle.filePath(screenFile), double(config.fps));
    if (!video) {
        checks.add(QStringLiteral("video track"), false, QStringLiteral("unreadable"));
    } else {
        report.videoDuration = video->duration;
        report.frameCount = std::int64_t(video->pts.size());
        // The lower bound of 1 ms keeps a track of no length from dividing by zero.
        report.measuredFPS = roundTo(double(report.frameCount) / std::max(video->duration, 0.001), 1);
        report.droppedFrames = video->dropped;
        report.tooCloseFrames = video->tooClose;
        report.maxFrameGapMs = std::round(video->maxGap * 1000);
        report.codec = video->codec;
        report.nonBlackRatio = roundTo(video->nonBlack, 3);
        // The number of frames the track's own length calls for: 4.5 s at 60 fps give 270. The
        // count may then differ by 2 %, here 5.4 frames, and by one frame in short takes.
        const double e = std::round(video->duration * double(config.fps));
        checks.add(QStringLiteral("video duration"), std::abs(video->duration - report.expectedDuration) < 0.12,
                   shortReal(video->duration) + QStringLiteral(" s"));
        checks.add(QStringLiteral("frame count"), std::abs(double(report.frameCount) - e) <= std::max(0.02 * e, 1.0),
                   QStringLiteral("%1 vs %2").arg(report.frameCount).arg(std::int64_t(e)));
        // A frame that starts at the very end would have no time left to be shown. The 0.1 ms
        // catches times that fall just short of the end through rounding.
        const auto late = std::count_if(video->pts.begin(), video->pts.end(),
                                        [&](double t) { return t >= video->duration - 0.0001; });
        checks.add(QStringLiteral("no samples past the end"), late == 0,
                   QStringLiteral("%1 sample(s) at or after %2 s").arg(late).arg(shortReal(video->duration)));
        // Two dropped frames are allowed in any take and 2 % in longer ones: 270 frames allow 5,
        // 60 frames still allow 2. Not a single frame may follow too closely on the one before.
        checks.add(QStringLiteral("frame pacing"),
                   report.droppedFrames <= std::max<std::int64_t>(2, std::int64_t(0.02 * e)) &&
                       report.tooCloseFrames == 0,
                   QStringLiteral("dropped %1, too close %2, max gap %3 ms")
                       .arg(report.droppedFrames)
                       .arg(report.tooCloseFrames)
                       .arg(shortReal(report.maxFrameGapMs)));
        checks.add(QStringLiteral("timestamps start at 0"), std::abs(video->firstPTS) < 0.001,
                   shortReal(std::abs(video->firstPTS)));
        // Any codec name other than h264 and prores is expected to give the hvc1 tag.
        const QString wantedTag = config.codec == QLatin1String("h264")     ? QStringLiteral("avc1")
                                  : config.codec == QLatin1String("prores") ? QStringLiteral("apcn")
                                                                            : QStringLiteral("hvc1");
        checks.add(QStringLiteral("codec"), video->codec == wantedTag, video->codec);
        checks.add(QStringLiteral("not black"), video->nonBlack > 0.02, shortReal(report.nonBlackRatio));
    }

    if (config.systemAudio) {
        std::vector<double> toneTimes;
        // Launches are host times, while the audio file runs on the recording's timeline with the
        // pause cut out. With a pause from 2 to 3 s, a tone launched 4.2 s after the first frame
        // is looked for at 3.2 s.
        for (const double launch : launches) {
            toneTimes.push_back(written.timeline.clampedTimelineTime(launch));
        }
        // The project's own entry decides when it has a recording; the writer's file name serves
        // only without one.
        const std::optional<QString> systemFile =
            output->project.recording ? output->project.recording->systemAudioFile : written.systemAudioFile;
        const std::optional<AudioReport> audio =
            systemFile ? analyzeAudio(bundle.filePath(*systemFile), toneTimes) : std::nullopt;
        if (!audio) {
            checks.add(QStringLiteral("audio track"), false, QStringLiteral("missing / unreadable"));
        } else {
            report.audio = audio;
            checks.add(QStringLiteral("audio duration"), std::abs(audio->duration - duration) < 0.15,
                       shortReal(audio->duration) + QStringLiteral(" s"));
            checks.add(QStringLiteral("audio level"), audio->peak > 0.01 && audio->rms > 0.0005,
                       QStringLiteral("rms %1 peak %2").arg(shortReal(audio->rms), shortReal(audio->peak)));
            checks.add(QStringLiteral("audio format"), audio->sampleRate == 48000 && audio->channels == 2,
                       QStringLiteral("%1 Hz %2 ch").arg(shortReal(audio->sampleRate)).arg(audio->channels));
            checks.add(QStringLiteral("A/V start offset"), audio->startOffset >= -0.001 && audio->startOffset < 0.6,
                       shortReal(audio->startOffset) + QStringLiteral(" s"));
            // The test for an empty list is needed because std::all_of is true for no elements,
            // which would pass a run where no tone was found.
            const bool allTones = !audio->toneDelaysMs.empty() && audio->toneDelaysMs.size() == launches.size();
            QStringList delays;
            for (const double delay : audio->toneDelaysMs) {
                delays.append(shortReal(delay));
            }
            checks.add(
                QStringLiteral("tone sync"),
                allTones && std::all_of(audio->toneDelaysMs.begin(), audio->toneDelaysMs.end(),
                                        [](double d) { return d > -30 && d < 450; }),
                allTones ? QStringLiteral("[%1] ms after the tone's launch").arg(delays.join(QStringLiteral(", ")))
                         : QStringLiteral("found %1 of %2 tones").arg(audio->toneDelaysMs.size()).arg(launches.size()));
            // The analysis may give no drift; the run then has no drift check rather than a failed
            // one.
            if (audio->driftMs) {
                checks.add(
                    QStringLiteral("audio drift"), std::abs(*audio->driftMs) < 40,
                    QStringLiteral("%1 ms over %2 s").arg(shortReal(*audio->driftMs), shortReal(config.seconds)));
            }
        }
    }

    const RecordingEvents events = RecordingEvents::load(bundle.filePath(QStringLiteral("events.json")));
    // Times must strictly increase, so two samples with the same time fail. Lists of no or one
    // sample pass.
    bool monotonic = true;
    for (std::size_t i = 1; i < events.cursor.size(); ++i) {
        monotonic = monotonic && events.cursor[i].t > events.cursor[i - 1].t;
    }
    // Without samples both ends are 0 and count as in range; the number of samples is what then
    // decides the check.
    const double first = events.cursor.empty() ? 0.0 : events.cursor.front().t;
    const double last = events.cursor.empty() ? 0.0 : events.cursor.back().t;
    const bool inRange = first >= 0 && last <= duration + 0.02;
    const auto n = std::int64_t(events.cursor.size());
    // A Wayland session without XWayland shows this program no pointer at all: no samples is then the truth.
    const bool followsPointer =
        DesktopSession::current() != DesktopSession::Kind::wayland || !qEnvironmentVariableIsEmpty("DISPLAY");
    // Half of 60 samples per second is enough: a take of 4.5 s needs 135.
    const std::int64_t expectedSamples = followsPointer ? std::int64_t(report.expectedDuration * 60 * 0.5) : 0;
    checks.add(QStringLiteral("events"), n >= expectedSamples && monotonic && inRange,
               QStringLiteral("%1 cursor samples%2, monotonic %3, in range %4")
                   .arg(n)
                   .arg(followsPointer ? QString() : QStringLiteral(" (Wayland shows no pointer)"))
                   .arg(yesNo(monotonic), yesNo(inRange)));

    if (pauses) {
        const std::vector<double> resumes = written.timeline.resumeTimes();
        QStringList listed;
        for (const double resume : report.resumeTimes) {
            listed.append(shortReal(resume));
        }
        // With the pause removed, the recording resumes at the very time it was paused: a pause
        // from 2 to 3 s must show one resume point at 2 s, not at 3 s.
        checks.add(QStringLiteral("pause removed"),
                   resumes.size() == 1 && std::abs(resumes.front() - *config.pauseAt) < 0.02 && report.clips == 2,
                   QStringLiteral("resume at [%1], clips %2").arg(listed.join(QStringLiteral(", "))).arg(report.clips));
    }
    // Comes after the engine's stop, as it loads the saved bundle from disk, and before `finish`,
    // so that its checks count towards the verdict.
    checkProject(output->url, runFolder, config.exportProject, checks, report);
    return finish();
}

} // namespace vorlen::CaptureSelfTest
