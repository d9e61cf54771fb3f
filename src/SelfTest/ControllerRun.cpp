/*
 * Drives a recorder controller through one scripted sequence of takes and turns what it observes
 * after each step into a check. The controller works against quiet objects that show nothing and a
 * desktop that grants every access, while its engines record real sources. It asks the options
 * hook for a work folder per take, and reports the end of a take through the saved and failed
 * hooks. The waits run the event loop, which is where the controller's tasks advance, so a check
 * made without a wait tests what the call did at once. The steps build on each other: work folders
 * are looked up by take number, and the bundle counts assume that no earlier step saved anything.
 */
#include "SelfTest/ControllerRun.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Process/HostClock.h"
#include "SelfTest/RunFolder.h"
#include "Services/Recorder/RecorderController.h"
#include "Services/Recorder/RecordingEngineTake.h"
#include "Services/Recording/RecordingSources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cmath>

namespace vorlen::CaptureSelfTest {

namespace {

// The desktop as a headless controller sees it: the X server's screens, every access granted (the dispatcher has
// checked that the screen can be recorded), nothing asked, nothing logged.
class ControllerDesktop final : public RecorderDesktop {
public:
    // Reads the screens once, so a display added later is not seen. When the desktop cannot be
    // opened the list stays empty, and the queries below answer with a default DisplayInfo or the
    // ID 0 instead of failing.
    explicit ControllerDesktop(const QString& display)
    {
        if (std::unique_ptr<DesktopInfo> info = openSessionDesktop(CaptureEnvironment{display, {}, {}})) {
            displays_ = shareableContent(info->screens(), {}).displays;
        }
    }
    std::vector<DisplayInfo> displays() const override { return displays_; }
    // The pointer is not consulted: the first display stands for the one under the mouse, which
    // keeps the run independent of where the pointer is.
    DisplayInfo screenUnderMouse() const override { return displays_.empty() ? DisplayInfo{} : displays_.front(); }
    std::uint32_t mainDisplayID() const override { return displays_.empty() ? 0 : displays_.front().id; }
    std::vector<WindowInfo> otherApplicationWindows() const override { return {}; }
    bool ensureScreenCapture() override { return true; }
    bool isScreenCaptureAllowed() const override { return true; }
    void ensureAccess(DeviceAccess, std::function<void(bool granted)> granted) override
    {
        // The answer is posted to the event loop, so the callback runs after ensureAccess has
        // returned and only once the loop turns. A test that blocked instead of using
        // controllerSleep would never see the access granted.
        QTimer::singleShot(0, [granted = std::move(granted)] { granted(true); });
    }
    CaptureAccess grantedAccess() const override { return CaptureAccess{}; }
    void log(const QString&) override {}

private:
    std::vector<DisplayInfo> displays_;
};

// A picker handle with nothing behind it, so cancelling has nothing to undo.
class ControllerNoPicker final : public ActivePicker {
public:
    void cancel() override {}
};

// No picker, chrome, alert or sound is ever shown by a headless controller.
class ControllerQuietChrome final : public RecorderPickers,
                                    public RecorderChrome,
                                    public RecorderAlerts,
                                    public RecorderSounds {
public:
    // The callbacks are dropped, so neither a pick nor a cancellation is ever reported. The caller
    // still gets a handle of its own that is not null and can be cancelled like a real one.
    std::unique_ptr<ActivePicker> startDisplayPicker(PickPurpose, PickerCallbacks) override
    {
        return std::make_unique<ControllerNoPicker>();
    }
    std::unique_ptr<ActivePicker> startWindowPicker(PickPurpose, PickerCallbacks) override
    {
        return std::make_unique<ControllerNoPicker>();
    }
    std::unique_ptr<ActivePicker> startAreaPicker(const AreaPickerConfig&, PickerCallbacks) override
    {
        return std::make_unique<ControllerNoPicker>();
    }
    void captureScreenshot(const CaptureTarget&) override {}
    void captureText(const CaptureTarget&) override {}
    void startScrollCapture(const QRectF&, const DisplayInfo&) override {}
    void pinLastScreenshot() override {}

    void showToolbar() override {}
    void putToolbarAway() override {}
    bool hasToolbarPanel() const override { return false; }
    void setToolbarAbovePickers(bool) override {}
    void showCameraMenu() override {}
    void showSystemAudioMenu() override {}
    void showMicrophoneMenu() override {}
    void showFolderMenu() override {}
    void showDeviceMenu(std::function<void(const CaptureTarget&)>) override {}
    void showSettings() override {}
    void showCountdown(CountdownController&, const QPointF&, const QString&) override {}
    void closeCountdown() override {}
    void showPill(PillModel&, const DisplayInfo&, const std::optional<QRectF>&) override {}
    void closePill(PillModel&) override {}
    void showStatusItem(RecordingStatusItem&) override {}
    void removeStatusItem(RecordingStatusItem&) override {}
    // Answers yes although no control is on screen, because the test ends its takes by calling the
    // controller directly.
    bool canStopWithoutControls() const override { return true; }
    void reloadHotKeys() override {}
    void openEditor(const QString&) override {}
    void showPostRecordingPanel(const QString&) override {}
    void recordUsage(const QString&, const JSONValue&) override {}
    void toggleMagnifier() override {}
    void toggleTeleprompter() override {}

    // Any question that reaches this object is declined. The discard steps install their own
    // confirmHandler on the controller to choose the answer.
    bool confirm(const RecorderQuestion&) override { return false; }
    void warn(const QString&, const QString&) override {}

    void play(RecorderSound) override {}
};

// Lets the main loop run for `seconds`: the controller's tasks and timers work only while the test waits.
void controllerSleep(double seconds)
{
    // A nested loop keeps timers and posted calls running, which a plain thread sleep would hold
    // up. The time is rounded to whole milliseconds, so 0.02 becomes 20, and a negative time
    // counts as 0.
    QEventLoop loop;
    QTimer::singleShot(std::max(0, int(std::lround(seconds * 1000))), &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls `condition` every 20 ms up to `timeout` seconds; the last test at the deadline counts.
bool controllerWait(const std::function<bool()>& condition, double timeout)
{
    const double deadline = hostTimeNow() + timeout;
    // The condition is tested before the first sleep, so one that already holds costs no time. It
    // is tested again for the return value, so it must be cheap to repeat and must still hold
    // then.
    while (!condition() && hostTimeNow() < deadline) {
        controllerSleep(0.02);
    }
    return condition();
}

QString stateName(RecorderController::State state)
{
    switch (state) {
    case RecorderController::State::idle:
        return QStringLiteral("idle");
    case RecorderController::State::starting:
        return QStringLiteral("starting");
    case RecorderController::State::recording:
        return QStringLiteral("recording");
    case RecorderController::State::paused:
        return QStringLiteral("paused");
    case RecorderController::State::stopping:
        return QStringLiteral("stopping");
    }
    // Reached only by a value that matches none of the cases above.
    return {};
}

QString failureText(const std::optional<Error>& failure)
{
    return failure ? failure->message : QStringLiteral("nil");
}

std::size_t bundleCount(const QString& folder)
{
    return ProjectBundle::list(folder).size();
}

} // namespace

SimpleReport runController(const CaptureEnvironment& environment)
{
    SimpleReport report;
    report.name = QStringLiteral("controller");
    Checks checks;
    const Result<QString> created = makeRunFolder(QStringLiteral("controller-"));
    const QString testFolder = created ? *created : QString();
    // Declared ahead of the controller and its hooks, so it is destroyed after them and the folder
    // outlives everything that may still write into it.
    const RunFolderCleanup cleanup(testFolder, false);
    if (!created) {
        checks.add(QStringLiteral("start"), false, created.error().message);
        report.finish(checks);
        return report;
    }
    const QString projects = QDir(testFolder).filePath(QStringLiteral("projects"));
    QDir().mkpath(projects);

    // Declared before the controller, whose hooks write them, so they outlive it.
    std::vector<QString> workFolders;
    // Both stay empty until the controller calls one of the hooks set below.
    std::optional<QString> savedBundle;
    std::optional<Error> failure;
    SystemRecorderClock clock;
    RecordingEngineTakeFactory engines;
    // The environment is captured by copy, and the addresses are worked out afresh for each engine
    // that starts. The result of engine.start goes straight back to the controller.
    engines.startSources = [environment](RecordingEngine& engine) {
        RecordingSources::Addresses addresses;
        addresses.display = sessionDisplay(environment);
        addresses.soundServer = environment.pulseServer;
        return engine.start(RecordingSources::current(addresses));
    };
    ControllerDesktop desktop(environment.display);
    ControllerQuietChrome quiet;
    // One quiet object fills four roles, as it implements the pickers, chrome, alerts and sounds
    // interfaces. The services are declared first, so they are still alive while the controller is
    // destroyed.
    RecorderController controller(RecorderServices{clock, engines, desktop, quiet, quiet, quiet, quiet}, true);

    // Runs whenever the controller asks for options, and records the screen alone: no system
    // audio, microphone or camera, so the run does not depend on those devices.
    controller.optionsProvider = [&](const CaptureTarget& target, bool) {
        RecordingOptions options(target);
        options.codec = QStringLiteral("h264");
        options.frameRate = 30;
        options.systemAudioSource = QStringLiteral("none");
        options.microphoneID.reset();
        options.cameraID.reset();
        options.applyExclusions = false;
        options.matchRefreshRate = false;
        options.projectsFolder = projects;
        // The number is the count of folders handed out so far, so the first is "work-0" and the
        // next "work-1". The folder is appended right after, which keeps its index in workFolders
        // equal to its number.
        options.workFolder = QDir(testFolder).filePath(QStringLiteral("work-%1").arg(workFolders.size()));
        workFolders.push_back(options.workFolder);
        return options;
    };
    controller.onRecordingSaved = [&](const QString& url) { savedBundle = url; };
    controller.onRecordingFailed = [&](const Error& error) { failure = error; };

    const std::vector<DisplayInfo> displays = desktop.displays();
    // Without a display a default target is used and the script still runs, so the problem shows
    // up in the checks.
    const CaptureTarget target = displays.empty() ? CaptureTarget{} : CaptureTarget::display(displays.front(), 1);
    // The recording state alone is not enough: the pill must also exist and have left its starting
    // phase, because the timer checks that follow measure the pill.
    const auto recordingWithFrames = [&] {
        return controller.state() == RecorderController::State::recording && controller.pill() != nullptr &&
               !controller.pill()->isStarting();
    };
    // `absent` is returned when there is no pill, and callers pick it to suit their check: 0 falls
    // short of the 0.35 s a running timer needs, and 99 lies far above the limit after a restart.
    const auto pillTime = [&](double absent) { return controller.pill() ? controller.pill()->elapsed() : absent; };
    // An entry that was never handed out counts as gone, so callers compare the size of
    // workFolders first. Otherwise the folder gets `timeout` seconds to disappear.
    const auto folderGone = [&](std::size_t entry, double timeout) {
        if (entry >= workFolders.size()) {
            return true;
        }
        const QString folder = workFolders[entry];
        controllerWait([&] { return !QDir(folder).exists(); }, timeout);
        return !QDir(folder).exists();
    };
    using State = RecorderController::State;

    controller.startRecording(target, false);
    // Read before the event loop has run again, so startRecording must enter the starting state
    // within the call itself.
    checks.add(QStringLiteral("starting"), controller.state() == State::starting, stateName(controller.state()));
    const bool recording = controllerWait(recordingWithFrames, 5.0);
    checks.add(QStringLiteral("recording"), recording,
               stateName(controller.state()) + QLatin1Char(' ') + failureText(failure));
    // Half of the 0.7 s slept is enough to pass, which leaves room for a pill that updates late.
    controllerSleep(0.7);
    const double running = pillTime(0);
    checks.add(QStringLiteral("pill timer runs"), running > 0.35, QString::asprintf("%.2f s", running));
    controller.togglePause();
    checks.add(QStringLiteral("paused"), controller.state() == State::paused && controller.isPaused());
    // The pill gets 0.35 s to settle before the first reading. A timer still running would then
    // move by about 0.6 s up to the second reading, far beyond the 0.05 s allowed.
    controllerSleep(0.35);
    const double t1 = pillTime(0);
    checks.add(QStringLiteral("pill shows paused"), controller.pill() != nullptr && controller.pill()->isPaused());
    controllerSleep(0.6);
    const double t2 = pillTime(0);
    checks.add(QStringLiteral("timer frozen while paused"), std::abs(t2 - t1) < 0.05,
               QString::asprintf("%.2f \u2192 %.2f", t1, t2));
    controller.togglePause();
    checks.add(QStringLiteral("resumed"), controller.state() == State::recording && !controller.isPaused());
    controllerSleep(0.6);
    const double t3 = pillTime(0);
    // Asks for half of the 0.6 s slept: with t2 at 0.80, t3 must be above 1.10.
    checks.add(QStringLiteral("timer runs after resume"), t2 + 0.3 < t3, QString::asprintf("%.2f", t3));

    // Told apart by work folder: a new engine may well sit where the old one was freed.
    const QString before = controller.takeEngine() ? controller.takeEngine()->options().workFolder : QString();
    // Started before the restart is requested, so the time measured also covers winding up the old
    // take and cannot be shorter than the new take's age.
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    controller.restartRecording();
    const bool restarted = controllerWait(
        [&] {
            // The old take may still satisfy recordingWithFrames on the first poll, so the wait
            // also needs an engine with a different work folder.
            return recordingWithFrames() && controller.takeEngine() != nullptr &&
                   controller.takeEngine()->options().workFolder != before;
        },
        5.0);
    checks.add(QStringLiteral("restart begins"), restarted, stateName(controller.state()));
    // A loaded machine may take seconds to bring the new take up; a reset timer never shows more than that.
    const double afterRestart = pillTime(99.0);
    // Read after the pill, so the limit cannot lag behind it. With 0.5 s since the restart the
    // pill may show at most 0.6, and a timer carried over at 2.0 would fail.
    const double restartSeconds = static_cast<double>(sinceRestart.elapsed()) / 1000.0;
    checks.add(QStringLiteral("restart resets timer"), afterRestart <= restartSeconds + 0.1,
               QString::asprintf("%.2f (%.2f s since restart)", afterRestart, restartSeconds));
    // Entry 0 is the first take's folder. The size test matters because folderGone answers true
    // for an entry that does not exist.
    checks.add(QStringLiteral("restart deletes old take"), workFolders.size() > 0 && folderGone(0, 2.0));

    // The same call is made twice with opposite answers: a refusal must leave the take recording,
    // and only the second call may end it.
    controller.confirmHandler = [](const QString&) { return false; };
    controller.discardRecording(true);
    checks.add(QStringLiteral("discard cancelled keeps recording"), controller.state() == State::recording);
    controller.confirmHandler = [](const QString&) { return true; };
    controller.discardRecording(true);
    // No wait comes before this check, so a confirmed discard must be idle by the time it returns.
    // The work folder may go later and gets up to 2 s below.
    checks.add(QStringLiteral("discard"), controller.state() == State::idle && !controller.isRecording());
    const bool secondGone = workFolders.size() > 1 && folderGone(1, 2.0);
    // Counted while no take is running, so a bundle found here came from the first take or the
    // restarted one, neither of which may be saved.
    const std::size_t leftOver = bundleCount(projects);
    checks.add(QStringLiteral("discard leaves nothing"), leftOver == 0 && secondGone,
               QStringLiteral("%1 bundles").arg(leftOver));

    // This take records about 0.6 s, pauses for 0.4 s and records another 0.6 s, so the pill
    // should end near 1.2 s and the project should hold two clips.
    controller.startRecording(target, false);
    checks.add(QStringLiteral("second take"), controllerWait(recordingWithFrames, 5.0));
    controllerSleep(0.6);
    controller.togglePause();
    controllerSleep(0.4);
    controller.togglePause();
    controllerSleep(0.6);
    // Read before the stop, while the pill is still there, to compare with the saved project's
    // duration.
    const double stopPill = pillTime(0);
    controller.stopRecording(false);
    // Idle is accepted too, as a stop may already have finished by the time the state is read.
    checks.add(QStringLiteral("stopping"), controller.state() == State::stopping || controller.state() == State::idle);
    checks.add(QStringLiteral("saved"), controllerWait([&] { return savedBundle || failure; }, 10.0),
               failureText(failure));
    checks.add(QStringLiteral("idle after stop"), controller.state() == State::idle && !controller.isRecording());

    // Stays empty when no bundle was saved, project.json cannot be opened or it does not decode.
    // All three end in the same failed "project" check.
    std::optional<Project> project;
    if (savedBundle) {
        QFile file(QDir(*savedBundle).filePath(QStringLiteral("project.json")));
        if (file.open(QIODevice::ReadOnly)) {
            if (Result<Project> decoded = ProjectBundle::decode(file.readAll(), file.fileName())) {
                project = std::move(*decoded);
            }
        }
    }
    if (project) {
        report.values[QStringLiteral("duration")] = QString::asprintf("%.3f", project->duration());
        report.values[QStringLiteral("clips")] = QString::number(project->clips.size());
        // The tolerance is below the 0.4 s pause, so a pause wrongly counted as recording is
        // noticed: 1.60 against a pill of 1.20 differs by 0.40 and fails.
        checks.add(QStringLiteral("saved duration matches pill"), std::abs(project->duration() - stopPill) < 0.35,
                   QString::asprintf("%.2f vs %.2f", project->duration(), stopPill));
        checks.add(QStringLiteral("pause split into 2 clips"), project->clips.size() == 2,
                   QString::number(project->clips.size()));
    } else {
        checks.add(QStringLiteral("project"), false, QStringLiteral("not saved"));
    }
    // Covers the whole run: the last take was saved once, and the restarted and discarded ones
    // added nothing.
    checks.add(QStringLiteral("exactly one bundle"), bundleCount(projects) == 1);
    report.finish(checks);
    return report;
}

} // namespace vorlen::CaptureSelfTest
