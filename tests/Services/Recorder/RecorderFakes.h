/*
 * Stands in for the recorder controller's clock, take engine, desktop, pickers, chrome, alerts and
 * sounds, so that a test can drive the controller without real devices or real time. A call from
 * the controller appends a line to the shared log and stores its arguments or callbacks; the test
 * then invokes those callbacks itself or lets the virtual clock run the answers that were posted
 * to it. Engine starts and device permissions are answered through that clock, so their results
 * arrive only after a settle or an advance. A stop waits until the test completes it or the
 * controller awaits it. The fakes hold plain references to the log and the clock, so both must be
 * created first and outlive them.
 */
#pragma once

#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/PillModel.h"
#include "Services/Recorder/RecorderAlerts.h"
#include "Services/Recorder/RecorderChrome.h"
#include "Services/Recorder/RecorderClock.h"
#include "Services/Recorder/RecorderDesktop.h"
#include "Services/Recorder/RecorderPickers.h"
#include "Services/Recorder/RecorderSounds.h"
#include "Services/Recorder/RecordingStatusItem.h"
#include "Services/Recorder/TakeEngine.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Readable failures: Qt's text types as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// GoogleTest finds these printers by argument-dependent lookup, which is why they sit beside Qt's
// types in the global namespace and not in the fakes' own. Each entry gets its own line, so two
// differing logs can be compared entry by entry; an empty list prints as "{ }".
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list) {
        *out << "\n  \"" << text.toStdString() << '"';
    }
    *out << " }";
}

// Fakes of the recorder controller's services. Each writes what it was asked to do into one shared log, so a
// test reads the controller's side effects in order.
namespace vorlen::recorderfakes {

using EventLog = QStringList;

// Virtual time: timers fire and posted work runs only when the test advances or settles the clock.
class VirtualClock final : public RecorderClock {
public:
    double now() const override { return now_; }

    // The first tick is due one full interval from now, not at once. The entry is shared by the
    // clock and the returned handle: destroying the handle stops the timer, while the clock may
    // still hold the entry. The interval must be above zero, because advance() relies on it to
    // move the due time past its target.
    std::unique_ptr<RecorderTimer> startRepeating(double intervalSeconds, std::function<void()> tick) override
    {
        auto entry = std::make_shared<Entry>(Entry{now_ + intervalSeconds, intervalSeconds, std::move(tick), true});
        timers_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    // Work is only queued here and never run inside the call, so the poster always finishes its
    // own function before the work starts.
    void post(std::function<void()> work) override { posted_.push_back(std::move(work)); }

    // Runs posted work until none is left.
    void settle()
    {
        // The bound ends the loop when work keeps posting more work; whatever is then left stays
        // queued.
        for (int guard = 0; !posted_.empty() && guard < 100000; ++guard) {
            std::function<void()> work = std::move(posted_.front());
            // Removed before it runs, so work that posts or settles again meets a queue without
            // itself in it.
            posted_.pop_front();
            work();
        }
    }

    // Moves time forward, firing every timer due on the way in order, with posted work settled after each.
    void advance(double seconds)
    {
        const double target = now_ + seconds;
        // Work already queued runs at the old time first, so a timer it starts is counted from
        // there and can still fire within this advance.
        settle();
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const std::shared_ptr<Entry>& entry : timers_) {
                // The small tolerance absorbs rounding from repeated addition: with an interval of
                // 0.1, the third due time may land a hair past a target of now + 0.3 and must
                // still fire. The strict comparison between due times lets the timer that was
                // started first win a tie. The search restarts after every tick, since a tick may
                // start or stop timers.
                if (entry->isActive && entry->due <= target + 1e-9 && (!next || entry->due < next->due)) {
                    next = entry;
                }
            }
            if (!next) {
                break;
            }
            // Time stands at the due moment while the tick runs, so now() inside it gives 1000.1
            // and then 1000.2 for a 0.1 timer, not the end of the whole advance.
            now_ = next->due;
            // Moved on before the tick runs, so a tick that itself advances the clock does not
            // find this same firing still due.
            next->due += next->interval;
            const std::function<void()> tick = next->tick;
            tick();
            settle();
        }
        now_ = target;
        // Stopped entries are dropped only here, after the loop. A tick may therefore destroy its
        // own timer handle, which merely clears a flag.
        std::erase_if(timers_, [](const std::shared_ptr<Entry>& entry) { return !entry->isActive; });
    }

    // Counts flags instead of taking the list's size, because a stopped timer stays listed until
    // the next advance() ends.
    std::size_t activeTimers() const
    {
        return std::size_t(std::count_if(timers_.begin(), timers_.end(),
                                         [](const std::shared_ptr<Entry>& entry) { return entry->isActive; }));
    }

    // Drops what is queued, so nothing it holds outlives the test.
    void clear()
    {
        posted_.clear();
        timers_.clear();
    }

private:
    struct Entry {
        double due;
        double interval;
        std::function<void()> tick;
        bool isActive;
    };
    struct Handle final : RecorderTimer {
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        // The handle owns a share of the entry, so it can be destroyed even after clear() has
        // emptied the clock's list.
        ~Handle() override { entry_->isActive = false; }
        std::shared_ptr<Entry> entry_;
    };

    double now_ = 1000.0;
    std::vector<std::shared_ptr<Entry>> timers_;
    std::deque<std::function<void()>> posted_;
};

// What the test can see of and do to one fake take engine, also after the engine is gone.
struct FakeEngineState {
    EventLog* log = nullptr;
    VirtualClock* clock = nullptr;
    std::optional<RecordingOptions> options;
    bool isRunning = false;
    bool isAborted = false;
    std::optional<double> startHost;
    std::optional<double> stopMark;
    std::optional<double> stopHost;
    // Start and end host time of each pause, in call order. An end without a value means the pause
    // is still open, which can only be so for the last one when pauses and resumes alternate.
    std::vector<std::pair<double, std::optional<double>>> pauses;
    std::vector<double> flags;
    std::optional<QString> keptFolder;
    std::function<void(Result<void>)> pendingStart;
    std::function<void(Result<TakeOutput>)> pendingStop;
    // What awaitStop() answers a pending stop with, as the real engine answers once its save has ended.
    Result<TakeOutput> awaitedSave = TakeOutput{QStringLiteral("/p/Take.vorlen"), 4, 1920, 1080};
    // Filled by the engine while it lives.
    std::function<void()>* onFirstFrame = nullptr;
    std::function<void(const std::optional<Error>&)>* onStreamStopped = nullptr;
    std::function<void(const QString&)>* onStartNote = nullptr;

    // Does nothing when no start is pending, so a start gets one answer and the first to arrive
    // wins. A test that turned `autoStart` off calls this itself, with an error to make the start
    // fail.
    void completeStart(Result<void> result = {})
    {
        if (!pendingStart) {
            return;
        }
        // A success that arrives after an abort still reaches the callback, but must not bring the
        // take back to running.
        if (result && !isAborted) {
            isRunning = true;
            startHost = clock->now();
        }
        // The callback is taken out of the state before it is called, so it may call back into the
        // engine without being answered a second time.
        std::function<void(Result<void>)> done = std::exchange(pendingStart, nullptr);
        done(std::move(result));
    }

    void completeStop(Result<TakeOutput> result)
    {
        if (!pendingStop) {
            return;
        }
        // As the engine: a take without a frame leaves nothing behind; any other failure keeps the folder.
        if (!result && result.error().code != Error::Code::notFound) {
            keptFolder = options->workFolder;
        }
        // By now `keptFolder` is set, so the callback can already ask the engine for the kept work
        // folder.
        std::function<void(Result<TakeOutput>)> done = std::exchange(pendingStop, nullptr);
        done(std::move(result));
    }

    bool isPaused() const { return !pauses.empty() && !pauses.back().second; }

    // Recorded time up to `host`, without the pauses. Started at 1000 and paused from 1004 to
    // 1006, it gives 8 at 1010. With a stop mark at 1005 the end is 1005, only 1 second of the
    // pause counts, and the result is 4, however late it is asked.
    double elapsed(double host) const
    {
        if (!startHost) {
            return 0;
        }
        const double end = std::min(host, stopMark.value_or(std::numeric_limits<double>::infinity()));
        double paused = 0;
        for (const auto& [from, to] : pauses) {
            // An open pause lasts until `end`, which holds the elapsed time still while paused. A
            // pause that begins after the stop mark would count as negative, so it is raised to 0.
            paused += std::max(0.0, std::min(to.value_or(end), end) - from);
        }
        return std::max(0.0, end - *startHost - paused);
    }
};

// Keeps its data in the shared state and holds only the callbacks itself, so destroying the engine
// loses nothing a test wants to check.
class FakeTakeEngine final : public TakeEngine {
public:
    explicit FakeTakeEngine(std::shared_ptr<FakeEngineState> state) : state_(std::move(state))
    {
        // Addresses are published instead of copies, so the test also reaches a callback that is
        // assigned after construction. The destructor clears them, and a test must check for null
        // once the engine may be gone.
        state_->onFirstFrame = &onFirstFrame;
        state_->onStreamStopped = &onStreamStopped;
        state_->onStartNote = &onStartNote;
    }
    ~FakeTakeEngine() override
    {
        state_->onFirstFrame = nullptr;
        state_->onStreamStopped = nullptr;
        state_->onStartNote = nullptr;
    }
    // A copy would share the state, and its destructor would clear the pointers that belong to the
    // other engine.
    FakeTakeEngine(const FakeTakeEngine&) = delete;
    FakeTakeEngine& operator=(const FakeTakeEngine&) = delete;

    const RecordingOptions& options() const override { return *state_->options; }
    void start(std::function<void(Result<void>)> done) override
    {
        state_->log->append(QStringLiteral("engine.start"));
        state_->pendingStart = std::move(done);
    }
    bool isRunning() const override { return state_->isRunning; }
    bool isPaused() const override { return state_->isPaused(); }
    double elapsed(double hostTime) const override { return state_->elapsed(hostTime); }
    void pause(double hostTime) override
    {
        state_->log->append(QStringLiteral("engine.pause"));
        state_->pauses.emplace_back(hostTime, std::nullopt);
    }
    void resume(double hostTime) override
    {
        state_->log->append(QStringLiteral("engine.resume"));
        // Closes the latest pause, so a pause() must have come before; the list may not be empty
        // here.
        state_->pauses.back().second = hostTime;
    }
    void markStop(double hostTime) override
    {
        state_->log->append(QStringLiteral("engine.markStop"));
        // The earliest mark wins: marks at 1010, 1008 and 1012 leave 1008. A later mark can never
        // lengthen the take.
        state_->stopMark = std::min(hostTime, state_->stopMark.value_or(hostTime));
    }
    void flag(double hostTime) override
    {
        state_->log->append(QStringLiteral("engine.flag"));
        state_->flags.push_back(hostTime);
    }
    // The engine stops running at once, but `done` waits for completeStop() or awaitStop(). In
    // between, a test can look at the controller while the save is still under way.
    void stop(double hostTime, std::function<void(Result<TakeOutput>)> done) override
    {
        state_->log->append(QStringLiteral("engine.stop"));
        state_->isRunning = false;
        state_->stopHost = hostTime;
        state_->pendingStop = std::move(done);
    }
    bool awaitStop() override
    {
        if (!state_->pendingStop) {
            return false;
        }
        state_->log->append(QStringLiteral("engine.awaitStop"));
        // Answers inside this call, without the clock, so the stop callback has run by the time
        // true is returned. The test sets `awaitedSave` beforehand to choose the outcome.
        state_->completeStop(state_->awaitedSave);
        return true;
    }
    void abort() override
    {
        if (state_->isAborted) {
            return;
        }
        state_->log->append(QStringLiteral("engine.abort"));
        state_->isAborted = true;
        state_->isRunning = false;
        // A start still under way is answered, as the real engine does.
        if (state_->pendingStart) {
            // Posted, so the caller of abort() is not re-entered. The closure holds the state and
            // not the engine, which may be destroyed before the clock settles. If an automatic
            // start is already queued, it runs first and this one finds nothing pending.
            state_->clock->post([state = state_] {
                state->completeStart(Error::make(Error::Code::cancelled, QStringLiteral("The take was thrown away.")));
            });
        }
    }
    std::optional<QString> keptWorkFolder() const override { return state_->keptFolder; }

private:
    std::shared_ptr<FakeEngineState> state_;
};

// Makes fake engines; with `autoStart` each start succeeds on the next settle.
class FakeEngineFactory final : public TakeEngineFactory {
public:
    FakeEngineFactory(EventLog& log, VirtualClock& clock) : log_(log), clock_(clock) {}
    // Answers what is pending, so no callback keeps a take alive past the test.
    ~FakeEngineFactory() override
    {
        for (const std::shared_ptr<FakeEngineState>& state : states) {
            // Setting these to null destroys the callbacks without calling them. Dropping the
            // factory's share of the state would not be enough, since work queued in the clock can
            // hold the state longer.
            state->pendingStart = nullptr;
            state->pendingStop = nullptr;
        }
    }
    FakeEngineFactory(const FakeEngineFactory&) = delete;
    FakeEngineFactory& operator=(const FakeEngineFactory&) = delete;

    std::unique_ptr<TakeEngine> make(const RecordingOptions& options) override
    {
        auto state = std::make_shared<FakeEngineState>();
        state->log = &log_;
        state->clock = &clock_;
        state->options = options;
        states.push_back(state);
        auto engine = std::make_unique<FakeTakeEngine>(state);
        if (autoStart) {
            // Queued before the controller has called start(), so the clock must not settle until
            // it has; otherwise the completion finds nothing pending and the start stays
            // unanswered.
            clock_.post([state] { state->completeStart(); });
        }
        return engine;
    }

    // The engine made most recently; at least one must have been made.
    FakeEngineState& last() { return *states.back(); }

    // Read when an engine is made, so changing it has no effect on engines that already exist.
    bool autoStart = true;
    std::vector<std::shared_ptr<FakeEngineState>> states;

private:
    EventLog& log_;
    VirtualClock& clock_;
};

// The second rectangle is the frame less 40 at the top and 30 at the bottom: 1920x1080 at 0,0
// gives 1920x1010 at 0,40.
inline DisplayInfo fakeDisplay(std::uint32_t id, const QRectF& frame)
{
    return DisplayInfo{id, QStringLiteral("HDMI-%1").arg(id), frame, frame.adjusted(0, 40, 0, -30), 1.0};
}

class FakeDesktop final : public RecorderDesktop {
public:
    FakeDesktop(EventLog& log, VirtualClock& clock) : log_(log), clock_(clock) {}

    std::vector<DisplayInfo> displays() const override { return screens; }
    // The first entry of `screens` serves as both the screen under the mouse and the main display,
    // so a test picks another by reordering the list and must never leave it empty.
    DisplayInfo screenUnderMouse() const override { return screens.front(); }
    std::uint32_t mainDisplayID() const override { return screens.front().id; }
    std::vector<WindowInfo> otherApplicationWindows() const override { return windows; }
    bool ensureScreenCapture() override
    {
        log_.append(QStringLiteral("permission.screen"));
        return screenAllowed;
    }
    bool isScreenCaptureAllowed() const override { return screenAllowed; }
    void ensureAccess(DeviceAccess device, std::function<void(bool)> granted) override
    {
        log_.append(device == DeviceAccess::microphone ? QStringLiteral("permission.microphone")
                                                       : QStringLiteral("permission.camera"));
        // The answer is fixed at the time of the request; changing the flags before the clock
        // settles does not alter it.
        const bool answer = device == DeviceAccess::microphone ? microphoneGranted : cameraGranted;
        clock_.post([granted = std::move(granted), answer] { granted(answer); });
    }
    // A constant, independent of the permission flags below and of what ensureAccess() answered.
    CaptureAccess grantedAccess() const override { return CaptureAccess{false, false}; }
    void log(const QString& line) override { log_.append(QStringLiteral("log: ") + line); }

    // The second display begins at x = 1920, exactly where the first one ends.
    std::vector<DisplayInfo> screens{fakeDisplay(1, QRectF(0, 0, 1920, 1080)),
                                     fakeDisplay(2, QRectF(1920, 0, 1280, 800))};
    std::vector<WindowInfo> windows;
    bool screenAllowed = true;
    bool microphoneGranted = true;
    bool cameraGranted = true;

private:
    EventLog& log_;
    VirtualClock& clock_;
};

class FakePickers final : public RecorderPickers {
public:
    // The record of one picker, shared between the picker and the `pickers` list. A test plays the
    // user by calling its `callbacks`, also after the controller has dropped the picker.
    struct Started {
        QString kind;
        PickPurpose purpose = PickPurpose::record;
        AreaPickerConfig config;
        PickerCallbacks callbacks;
        bool isCancelled = false;
    };

    explicit FakePickers(EventLog& log) : log_(log) {}

    std::unique_ptr<ActivePicker> startDisplayPicker(PickPurpose purpose, PickerCallbacks callbacks) override
    {
        return started(QStringLiteral("display"), purpose, {}, std::move(callbacks));
    }
    std::unique_ptr<ActivePicker> startWindowPicker(PickPurpose purpose, PickerCallbacks callbacks) override
    {
        return started(QStringLiteral("window"), purpose, {}, std::move(callbacks));
    }
    std::unique_ptr<ActivePicker> startAreaPicker(const AreaPickerConfig& config, PickerCallbacks callbacks) override
    {
        return started(QStringLiteral("area"), config.purpose, config, std::move(callbacks));
    }
    void captureScreenshot(const CaptureTarget& target) override { shot(QStringLiteral("screenshot"), target); }
    void captureText(const CaptureTarget& target) override { shot(QStringLiteral("text"), target); }
    void startScrollCapture(const QRectF& rect, const DisplayInfo& screen) override
    {
        // A 300x200 area at 10,20 on display 1 is logged as "scroll 10,20 300x200 on 1".
        log_.append(QStringLiteral("scroll %1,%2 %3x%4 on %5")
                        .arg(rect.x())
                        .arg(rect.y())
                        .arg(rect.width())
                        .arg(rect.height())
                        .arg(screen.id));
    }
    void pinLastScreenshot() override { log_.append(QStringLiteral("pin")); }

    Started& last() { return *pickers.back(); }
    std::vector<CaptureTarget> shots;
    std::vector<std::shared_ptr<Started>> pickers;

private:
    class Picker final : public ActivePicker {
    public:
        Picker(std::shared_ptr<Started> started, EventLog& log) : started_(std::move(started)), log_(log) {}
        void cancel() override
        {
            log_.append(QStringLiteral("picker.cancel ") + started_->kind);
            started_->isCancelled = true;
            // The callback is copied and called last, because it may make the controller destroy
            // this picker; nothing of the object is touched afterwards.
            if (const std::function<void()> onCancel = started_->callbacks.onCancel) {
                onCancel();
            }
        }

    private:
        std::shared_ptr<Started> started_;
        EventLog& log_;
    };

    std::unique_ptr<ActivePicker> started(const QString& kind, PickPurpose purpose, const AreaPickerConfig& config,
                                          PickerCallbacks callbacks)
    {
        log_.append(QStringLiteral("picker.start ") + kind);
        auto record = std::make_shared<Started>(Started{kind, purpose, config, std::move(callbacks), false});
        pickers.push_back(record);
        return std::make_unique<Picker>(record, log_);
    }

    void shot(const QString& kind, const CaptureTarget& target)
    {
        log_.append(kind);
        // The log gets only the kind, so a test reads the captured target from here.
        shots.push_back(target);
    }

    EventLog& log_;
};

class FakeChrome final : public RecorderChrome {
public:
    explicit FakeChrome(EventLog& log) : log_(log) {}

    void showToolbar() override { log_.append(QStringLiteral("toolbar.show")); }
    void putToolbarAway() override { log_.append(QStringLiteral("toolbar.away")); }
    bool hasToolbarPanel() const override { return hasPanel; }
    void setToolbarAbovePickers(bool above) override
    {
        isToolbarAbovePickers = above;
        log_.append(above ? QStringLiteral("toolbar.above") : QStringLiteral("toolbar.floating"));
    }
    void showCameraMenu() override { log_.append(QStringLiteral("menu.camera")); }
    void showSystemAudioMenu() override { log_.append(QStringLiteral("menu.systemAudio")); }
    void showMicrophoneMenu() override { log_.append(QStringLiteral("menu.microphone")); }
    void showFolderMenu() override { log_.append(QStringLiteral("menu.folder")); }
    void showDeviceMenu(std::function<void(const CaptureTarget&)> onPick) override
    {
        log_.append(QStringLiteral("menu.device"));
        // Kept so that a test can choose a device by calling it with a target.
        devicePick = std::move(onPick);
    }
    void showSettings() override { log_.append(QStringLiteral("settings")); }
    void showCountdown(CountdownController& shown, const QPointF& center, const QString& caption) override
    {
        log_.append(QStringLiteral("countdown.show %1,%2 %3").arg(center.x()).arg(center.y()).arg(caption));
        // Borrowed, not owned: it points at the controller's own object and is valid until the
        // countdown is closed. The pill and status item pointers work the same way, so null means
        // that nothing is shown.
        countdown = &shown;
    }
    void closeCountdown() override
    {
        log_.append(QStringLiteral("countdown.close"));
        countdown = nullptr;
    }
    void showPill(PillModel& shown, const DisplayInfo& screen, const std::optional<QRectF>& avoiding) override
    {
        // Logs "pill.show on 1", and for an area to keep clear of it adds, for instance, "
        // avoiding 0,0 640x480".
        QString line = QStringLiteral("pill.show on %1").arg(screen.id);
        if (avoiding) {
            line += QStringLiteral(" avoiding %1,%2 %3x%4")
                        .arg(avoiding->x())
                        .arg(avoiding->y())
                        .arg(avoiding->width())
                        .arg(avoiding->height());
        }
        log_.append(line);
        pill = &shown;
    }
    void closePill(PillModel&) override
    {
        log_.append(QStringLiteral("pill.close"));
        pill = nullptr;
    }
    void showStatusItem(RecordingStatusItem& item) override
    {
        log_.append(QStringLiteral("status.show"));
        status = &item;
    }
    void removeStatusItem(RecordingStatusItem&) override
    {
        log_.append(QStringLiteral("status.remove"));
        status = nullptr;
    }
    bool canStopWithoutControls() const override { return stopsWithoutControls; }
    void reloadHotKeys() override { log_.append(QStringLiteral("hotkeys.reload")); }
    void openEditor(const QString& projectURL) override { log_.append(QStringLiteral("editor ") + projectURL); }
    void showPostRecordingPanel(const QString& projectURL) override
    {
        log_.append(QStringLiteral("postPanel ") + projectURL);
    }
    void recordUsage(const QString& event, const JSONValue& properties) override
    {
        log_.append(QStringLiteral("usage ") + event);
        // Holds the properties of the latest event only; the names of earlier ones remain in the
        // log.
        usage = properties;
    }
    void toggleMagnifier() override { log_.append(QStringLiteral("magnifier.toggle")); }
    void toggleTeleprompter() override { log_.append(QStringLiteral("teleprompter.toggle")); }

    // Set by the test alone; showing the toolbar or putting it away does not change it.
    bool hasPanel = true;
    // A tray or a Stop Recording hot key.
    bool stopsWithoutControls = true;
    bool isToolbarAbovePickers = false;
    CountdownController* countdown = nullptr;
    PillModel* pill = nullptr;
    RecordingStatusItem* status = nullptr;
    std::function<void(const CaptureTarget&)> devicePick;
    std::optional<JSONValue> usage;

private:
    EventLog& log_;
};

class FakeAlerts final : public RecorderAlerts {
public:
    explicit FakeAlerts(EventLog& log) : log_(log) {}

    bool confirm(const RecorderQuestion& question) override
    {
        log_.append(QStringLiteral("confirm ") + question.message);
        questions.push_back(question);
        return answer;
    }
    void warn(const QString& title, const QString& text) override
    {
        log_.append(QStringLiteral("warn ") + title + QStringLiteral(" | ") + text);
    }

    // Given to every question until the test changes it, so it has to be set before the action
    // that asks.
    bool answer = true;
    std::vector<RecorderQuestion> questions;

private:
    EventLog& log_;
};

class FakeSounds final : public RecorderSounds {
public:
    explicit FakeSounds(EventLog& log) : log_(log) {}
    void play(RecorderSound sound) override
    {
        // Any sound other than started or saved is logged as a beep.
        log_.append(sound == RecorderSound::started ? QStringLiteral("sound.started")
                    : sound == RecorderSound::saved ? QStringLiteral("sound.saved")
                                                    : QStringLiteral("sound.beep"));
    }

private:
    EventLog& log_;
};

} // namespace vorlen::recorderfakes
