#pragma once

#include "Base/Error.h"
#include "Core/Input/GlobalCommand.h"
#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/RecorderAlerts.h"
#include "Services/Recorder/RecorderChrome.h"
#include "Services/Recorder/RecorderClock.h"
#include "Services/Recorder/RecorderDesktop.h"
#include "Services/Recorder/RecorderPickers.h"
#include "Services/Recorder/RecorderSounds.h"
#include "Services/Recorder/RecordingSession.h"
#include "Services/Recorder/TakeEngine.h"
#include "Services/Recorder/ToolbarModel.h"
#include "Services/Recording/CaptureTarget.h"
#include "Services/Recording/RecordingOptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// The kinds of screenshot the controller can be asked for; raw values are the case names.
enum class ScreenshotMode { display, window, area, areaWithControls, scroll, text };
QString rawValue(ScreenshotMode mode);
std::optional<ScreenshotMode> screenshotModeFromRaw(const QString& text);

// The services a recorder controller works through; all outlive it.
struct RecorderServices {
    RecorderClock& clock;
    TakeEngineFactory& engines;
    RecorderDesktop& desktop;
    RecorderPickers& pickers;
    RecorderChrome& chrome;
    RecorderAlerts& alerts;
    RecorderSounds& sounds;
};

// Turns every wish to record or to take a screenshot into work: keeps at most one picker on screen, runs a take
// from the permission questions and the countdown through pause, flags and restart to the saved bundle, and
// reports every failure through one routine. A headless controller (tests, the capture self-test) shows no
// dialogs, plays no sounds, runs no countdown, shows no pill or status item, asks no permission and reloads no
// hot keys; its hooks answer instead.
//
// Take states (state() derives them, nothing stores them):
//
//   idle ──startRecording──▶ starting ──engine runs──▶ recording ◀──togglePause──▶ paused
//    ▲  (permissions, countdown,  │                        │                          │
//    │   engine start)            │ start fails,           └──────stopRecording───────┤
//    │                            │ countdown cancelled                               ▼
//    ├────────────────────────────┘                                              stopping ──saved/failed──▶ idle
//    └──────discardRecording / restartRecording (abort; restart starts again)──────────────────────────────
//
// A failed save keeps the take's work folder for recovery and names it to the user; restart and discard ask
// before they delete a take (through the hook, or an alert when not headless).
// Thread: main thread only. Callbacks handed out hold the controller weakly and do nothing once it is gone.
class RecorderController {
public:
    enum class State { idle, starting, recording, paused, stopping };

    RecorderController(RecorderServices services, bool headless);
    ~RecorderController();
    RecorderController(const RecorderController&) = delete;
    RecorderController& operator=(const RecorderController&) = delete;

    State state() const;
    bool isPaused() const;
    // True from the moment a take's engine started until the take is finished, aborted or has failed.
    bool isRecording() const { return isRecording_; }
    bool isHeadless() const { return isHeadless_; }

    // Hooks. When set: the options of every take; the answer to every stop, discard and restart question (true
    // goes ahead); the saved bundle instead of the editor or the post-recording panel; every failure instead of
    // an alert.
    std::function<RecordingOptions(const CaptureTarget& target, bool forceSystemAudio)> optionsProvider;
    std::function<bool(const QString& question)> confirmHandler;
    std::function<void(const QString& projectURL)> onRecordingSaved;
    std::function<void(const Error& error)> onRecordingFailed;
    // After a failed save has been reported: the work folder kept with the take's media, to offer it for recovery.
    std::function<void(const QString& workFolder)> onTakeKept;

    std::optional<Error> lastError;
    std::optional<QString> lastSavedURL;
    // The warnings of the last saved take (TakeOutput::warnings).
    QStringList lastWarnings;
    // The work folder of the last take whose save failed, kept for recovery.
    std::optional<QString> lastKeptFolder;

    ToolbarModel& toolbarModel() { return toolbarModel_; }
    // The engine of the current take; null without one. For telling one take from the next.
    const TakeEngine* takeEngine() const;
    // The pill and status item of the current take; absent without one.
    PillModel* pill();
    RecordingStatusItem* statusItem();
    bool hasActivePicker() const { return picker_ != nullptr; }

    // Shows the toolbar when there is no take and none is being prepared; during a take whose controls are hidden,
    // shows its pill instead, so a later launch or the tray menu always leads to Stop.
    void showToolbar();
    // Whether the take about to start goes without a pill: "Hide recording controls" is on and something else can
    // stop it.
    bool hidesControls() const;
    // Cancels the active picker and puts the toolbar away.
    void hideToolbar();
    // Switches the toolbar mode, remembers it in "recording.toolbarMode" and starts the matching picker or menu.
    void selectMode(ToolbarModel::Mode mode);
    // One global command (a hot key).
    void perform(GlobalCommand command);
    // Screen permission, then the picker for that kind of screenshot.
    void captureScreenshot(ScreenshotMode mode);

    // Asks for a take of `target`; ignored while a take exists or is being prepared. Returns at once; the take is
    // prepared on the main loop.
    void startRecording(const CaptureTarget& target, bool forceSystemAudio = false);
    // Pauses a running take, or resumes a paused one.
    void togglePause();
    // Marks the current moment of a running take, also while paused.
    void flagMistake();
    // After confirmation, throws the current take away and starts a new one of the same target.
    void restartRecording();
    // With `confirm`, asks first; then throws the current take away.
    void discardRecording(bool confirm);
    // Ends the current take and saves it; only the pill's stop (`fromPill`) may ask first.
    void stopRecording(bool fromPill = false);
    // The application is about to end (a signal, the session's end): the current take is stopped and saved as Stop
    // does, but asks nothing, opens nothing and shows no alert (what became of it goes to the log; a failed save
    // keeps the take for recovery at the next start). `done` is called once the take has been saved or has failed,
    // and at once without a take. A take still starting ends unsaved, as a stop then does.
    void finishTakeBeforeQuit(std::function<void()> done);
    // For when the main loop will not run again (the display went, and the process ends once this returns): the
    // current take is stopped and saved as finishTakeBeforeQuit() does, here and now, also one whose stop was already
    // under way; returns once it is saved or has failed, after letting a quit that waited for it go on.
    void finishTakeNow();

private:
    using SessionPtr = std::shared_ptr<RecordingSession>;

    template <class F> auto weakly(F function);

    void wireToolbar();
    void cancelPicker();
    void begin(std::unique_ptr<ActivePicker> picker, std::uint64_t generation);
    std::uint64_t nextPickerGeneration();
    // Cancels the active picker and numbers the next one.
    std::uint64_t preparePicker();
    // What a pick leads to: a take, a screenshot, a text capture or a scrolling capture on `screen`.
    void usePicked(PickPurpose purpose, const CaptureTarget& target, const DisplayInfo& screen);
    PickerCallbacks pickerCallbacks(std::uint64_t generation);
    bool pickerStillActive(std::uint64_t generation);
    void startDisplayPicker(PickPurpose purpose);
    void startWindowPicker(PickPurpose purpose);
    void startAreaPicker(PickPurpose purpose, bool showsControls);
    void startScreenshotPicker();
    CaptureTarget displayTarget(const DisplayInfo& screen) const;
    CaptureTarget windowTarget(const WindowInfo& window) const;
    static CaptureTarget areaTarget(const QRectF& rect, const DisplayInfo& screen);

    void beginRecording(const CaptureTarget& target, bool forceSystemAudio);
    void askDeviceAccess(RecordingOptions options);
    // Asks for the device its preference names when the options lack it; `then` gets the options either way.
    void askAccess(DeviceAccess device, RecordingOptions options, std::function<void(RecordingOptions)> then);
    void runCountdown(RecordingOptions options);
    void createTake(const RecordingOptions& options);
    void engineStarted(const SessionPtr& take, Result<void> result);
    void preparationEnded();
    void updateElapsed();
    DisplayInfo screenFor(const CaptureTarget& target) const;

    bool confirm(const RecorderQuestion& question);
    // Marks the stop of a running take at this moment.
    void beginStop(RecordingSession& take);
    // Saves a stopping take, once.
    void finish(const SessionPtr& take);
    void saved(const SessionPtr& take, const TakeOutput& output);
    void saveFailed(const SessionPtr& take, Error error);
    void abort(const SessionPtr& take);
    void tearDownUI(RecordingSession& take);
    void dropTake(const SessionPtr& take);
    void clearRecording();
    void fail(const QString& title, const Error& error);
    // Once a take has ended while the application quits: lets the quit go on. False when not quitting.
    bool handOverToQuit();

    RecorderServices services_;
    const bool isHeadless_;
    bool isRecording_ = false;
    bool isStarting_ = false;
    ToolbarModel toolbarModel_;
    std::unique_ptr<ActivePicker> picker_;
    std::uint64_t pickerGeneration_ = 0;
    SessionPtr session_;
    // A restart asked for while the aborted take's engine was still starting.
    struct PendingRestart {
        CaptureTarget target;
        bool forceSystemAudio = false;
    };
    std::optional<PendingRestart> pendingRestart_;
    std::unique_ptr<CountdownController> countdown_;
    // Set while the application waits for the current take to be saved before it quits.
    std::function<void()> quitAfterTake_;
    // Callbacks hold this weakly; it goes with the controller.
    std::shared_ptr<RecorderController*> self_;
};

} // namespace vorlen
