#include "Services/Recorder/RecorderController.h"

#include "Core/Settings/Prefs.h"
#include "Services/Recording/CaptureError.h"

#include <cmath>
#include <utility>

namespace vorlen {
namespace {

const QString kRecorderCountdownCaption = QStringLiteral("Press Esc to cancel");

} // namespace

QString rawValue(ScreenshotMode mode)
{
    switch (mode) {
    case ScreenshotMode::display:
        return QStringLiteral("display");
    case ScreenshotMode::window:
        return QStringLiteral("window");
    case ScreenshotMode::area:
        return QStringLiteral("area");
    case ScreenshotMode::areaWithControls:
        return QStringLiteral("areaWithControls");
    case ScreenshotMode::scroll:
        return QStringLiteral("scroll");
    case ScreenshotMode::text:
        return QStringLiteral("text");
    }
    return QStringLiteral("display");
}

std::optional<ScreenshotMode> screenshotModeFromRaw(const QString& text)
{
    for (const ScreenshotMode mode : {ScreenshotMode::display, ScreenshotMode::window, ScreenshotMode::area,
                                      ScreenshotMode::areaWithControls, ScreenshotMode::scroll, ScreenshotMode::text}) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

template <class F> auto RecorderController::weakly(F function)
{
    return [weak = std::weak_ptr<RecorderController*>(self_),
            function = std::move(function)](auto&&... arguments) mutable {
        if (weak.lock()) {
            function(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

RecorderController::RecorderController(RecorderServices services, bool headless)
    : services_(services), isHeadless_(headless), self_(std::make_shared<RecorderController*>(this))
{
    if (!isHeadless_) {
        wireToolbar();
    }
}

RecorderController::~RecorderController()
{
    self_.reset();
    if (session_) {
        tearDownUI(*session_);
    }
}

RecorderController::State RecorderController::state() const
{
    if (!session_) {
        return isStarting_ ? State::starting : State::idle;
    }
    if (session_->isStopping) {
        return State::stopping;
    }
    if (!session_->engine->isRunning()) {
        return State::starting;
    }
    return session_->engine->isPaused() ? State::paused : State::recording;
}

bool RecorderController::isPaused() const
{
    return session_ && session_->engine->isPaused();
}

const TakeEngine* RecorderController::takeEngine() const
{
    return session_ ? session_->engine.get() : nullptr;
}

PillModel* RecorderController::pill()
{
    return session_ ? &session_->pill : nullptr;
}

RecordingStatusItem* RecorderController::statusItem()
{
    return session_ ? &session_->status : nullptr;
}

// ---- toolbar, modes and pickers

void RecorderController::wireToolbar()
{
    toolbarModel_.setMode(
        ToolbarModel::modeFromRaw(Prefs::value(Prefs::toolbarMode)).value_or(ToolbarModel::Mode::display));
    toolbarModel_.onClose = weakly([this] { hideToolbar(); });
    toolbarModel_.onMode = weakly([this](ToolbarModel::Mode mode) { selectMode(mode); });
    toolbarModel_.onCamera = weakly([this] { services_.chrome.showCameraMenu(); });
    toolbarModel_.onSystemAudio = weakly([this] { services_.chrome.showSystemAudioMenu(); });
    toolbarModel_.onMicrophone = weakly([this] { services_.chrome.showMicrophoneMenu(); });
    toolbarModel_.onFolder = weakly([this] { services_.chrome.showFolderMenu(); });
    toolbarModel_.onTextCapture = weakly([this] {
        if (services_.desktop.ensureScreenCapture()) {
            startAreaPicker(PickPurpose::text, false);
        }
    });
    toolbarModel_.onSettings = weakly([this] { services_.chrome.showSettings(); });
}

void RecorderController::showToolbar()
{
    if (!session_ && !isStarting_) {
        services_.chrome.showToolbar();
        return;
    }
    if (session_ && !isHeadless_ && !session_->isStopping && !session_->isPillShown) {
        // The controls were hidden; asking for the recorder brings them back rather than showing nothing.
        const CaptureTarget& target = session_->engine->options().target;
        const std::optional<QRectF> avoiding =
            target.kind == CaptureTarget::Kind::area ? std::optional<QRectF>(target.rect) : std::nullopt;
        services_.chrome.showPill(session_->pill, screenFor(target), avoiding);
        session_->isPillShown = true;
    }
}

bool RecorderController::hidesControls() const
{
    return Prefs::value(Prefs::hideControlsWhileRecording) && services_.chrome.canStopWithoutControls();
}

void RecorderController::hideToolbar()
{
    cancelPicker();
    services_.chrome.putToolbarAway();
}

void RecorderController::selectMode(ToolbarModel::Mode mode)
{
    toolbarModel_.setMode(mode);
    if (const Result<void> stored = Prefs::set(Prefs::toolbarMode, ToolbarModel::rawValue(mode)); !stored) {
        services_.desktop.log(QStringLiteral("Vorlen: the toolbar mode was not remembered: ") + stored.error().message);
    }
    cancelPicker();
    switch (mode) {
    case ToolbarModel::Mode::display:
        startDisplayPicker(PickPurpose::record);
        break;
    case ToolbarModel::Mode::window:
        startWindowPicker(PickPurpose::record);
        break;
    case ToolbarModel::Mode::area:
        startAreaPicker(PickPurpose::record, true);
        break;
    case ToolbarModel::Mode::screenshot:
        startScreenshotPicker();
        break;
    case ToolbarModel::Mode::device:
        services_.chrome.showDeviceMenu(weakly([this](const CaptureTarget& target) { startRecording(target, false); }));
        break;
    }
}

void RecorderController::cancelPicker()
{
    // The picker's cancel callback runs inside cancel(); the picker goes only after it returned.
    if (std::unique_ptr<ActivePicker> picker = std::move(picker_)) {
        picker->cancel();
    }
}

std::uint64_t RecorderController::nextPickerGeneration()
{
    return ++pickerGeneration_;
}

void RecorderController::begin(std::unique_ptr<ActivePicker> picker, std::uint64_t generation)
{
    if (generation != pickerGeneration_) {
        return;
    }
    picker_ = std::move(picker);
    if (services_.chrome.hasToolbarPanel()) {
        services_.chrome.setToolbarAbovePickers(true);
    }
}

bool RecorderController::pickerStillActive(std::uint64_t generation)
{
    if (generation != pickerGeneration_) {
        return false;
    }
    // A pick arrives from inside the picker: it is released once the current call has returned.
    if (picker_) {
        services_.clock.post([retired = std::shared_ptr<ActivePicker>(std::move(picker_))] {});
    }
    if (services_.chrome.hasToolbarPanel()) {
        services_.chrome.setToolbarAbovePickers(false);
    }
    return true;
}

PickerCallbacks RecorderController::pickerCallbacks(std::uint64_t generation)
{
    PickerCallbacks callbacks;
    callbacks.onCancel = weakly([this, generation] { pickerStillActive(generation); });
    return callbacks;
}

CaptureTarget RecorderController::displayTarget(const DisplayInfo& screen) const
{
    return CaptureTarget::display(screen, services_.desktop.displays().size());
}

CaptureTarget RecorderController::windowTarget(const WindowInfo& window) const
{
    return CaptureTarget::window(window, services_.desktop.displays(), services_.desktop.mainDisplayID());
}

CaptureTarget RecorderController::areaTarget(const QRectF& rect, const DisplayInfo& screen)
{
    const QRectF clipped = rect.intersected(screen.frame);
    const double left = std::floor(clipped.x());
    const double bottom = std::floor(clipped.y());
    const double right = std::ceil(clipped.x() + clipped.width());
    const double top = std::ceil(clipped.y() + clipped.height());
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::area;
    target.displayID = screen.id;
    target.windowID = 0;
    target.rect = clipped.isEmpty() ? QRectF() : QRectF(left, bottom, right - left, top - bottom);
    target.name = QStringLiteral("Area");
    return target;
}

std::uint64_t RecorderController::preparePicker()
{
    cancelPicker();
    return nextPickerGeneration();
}

void RecorderController::usePicked(PickPurpose purpose, const CaptureTarget& target, const DisplayInfo& screen)
{
    switch (purpose) {
    case PickPurpose::record:
        startRecording(target);
        break;
    case PickPurpose::screenshot:
        services_.clock.post(weakly([this, target] { services_.pickers.captureScreenshot(target); }));
        break;
    case PickPurpose::text:
        services_.clock.post(weakly([this, target] { services_.pickers.captureText(target); }));
        break;
    case PickPurpose::scroll:
        services_.pickers.startScrollCapture(target.rect, screen);
        break;
    }
}

void RecorderController::startDisplayPicker(PickPurpose purpose)
{
    const std::uint64_t generation = preparePicker();
    PickerCallbacks callbacks = pickerCallbacks(generation);
    callbacks.onDisplay = weakly([this, generation, purpose](const DisplayInfo& screen) {
        if (pickerStillActive(generation)) {
            usePicked(purpose, displayTarget(screen), screen);
        }
    });
    begin(services_.pickers.startDisplayPicker(purpose, std::move(callbacks)), generation);
}

void RecorderController::startWindowPicker(PickPurpose purpose)
{
    const std::uint64_t generation = preparePicker();
    PickerCallbacks callbacks = pickerCallbacks(generation);
    callbacks.onWindow = weakly([this, generation, purpose](const WindowInfo& window) {
        if (pickerStillActive(generation)) {
            const CaptureTarget target = windowTarget(window);
            usePicked(purpose, target, screenFor(target));
        }
    });
    begin(services_.pickers.startWindowPicker(purpose, std::move(callbacks)), generation);
}

void RecorderController::startAreaPicker(PickPurpose purpose, bool showsControls)
{
    const std::uint64_t generation = preparePicker();
    PickerCallbacks callbacks = pickerCallbacks(generation);
    callbacks.onArea = weakly([this, generation, purpose](const QRectF& rect, const DisplayInfo& screen) {
        if (pickerStillActive(generation)) {
            usePicked(purpose, areaTarget(rect, screen), screen);
        }
    });
    const AreaPickerConfig config{purpose, showsControls, false, purpose == PickPurpose::record};
    begin(services_.pickers.startAreaPicker(config, std::move(callbacks)), generation);
}

void RecorderController::startScreenshotPicker()
{
    const std::uint64_t generation = preparePicker();
    PickerCallbacks callbacks = pickerCallbacks(generation);
    const auto capture = [this, generation](const CaptureTarget& target, const DisplayInfo& screen) {
        if (pickerStillActive(generation)) {
            usePicked(PickPurpose::screenshot, target, screen);
        }
    };
    callbacks.onArea =
        weakly([capture](const QRectF& rect, const DisplayInfo& screen) { capture(areaTarget(rect, screen), screen); });
    callbacks.onWindow = weakly([this, capture](const WindowInfo& window) {
        const CaptureTarget target = windowTarget(window);
        capture(target, screenFor(target));
    });
    callbacks.onDisplay =
        weakly([this, capture](const DisplayInfo& screen) { capture(displayTarget(screen), screen); });
    const AreaPickerConfig config{PickPurpose::screenshot, false, true, false};
    begin(services_.pickers.startAreaPicker(config, std::move(callbacks)), generation);
}

// ---- commands

void RecorderController::perform(GlobalCommand command)
{
    const bool noTake = !session_;
    const auto withScreen = [this](auto start) {
        if (services_.desktop.ensureScreenCapture()) {
            start();
        }
    };
    switch (command) {
    case GlobalCommand::openMainPanel:
    case GlobalCommand::showRecordingToolbar:
        showToolbar();
        break;
    case GlobalCommand::stopRecording:
        stopRecording(false);
        break;
    case GlobalCommand::pauseResume:
        togglePause();
        break;
    case GlobalCommand::flagMistake:
        flagMistake();
        break;
    case GlobalCommand::recordSystemAudio:
    case GlobalCommand::recordCurrentScreen:
        if (noTake) {
            startRecording(displayTarget(services_.desktop.screenUnderMouse()),
                           command == GlobalCommand::recordSystemAudio);
        }
        break;
    case GlobalCommand::recordTopmostWindow:
        if (noTake) {
            const std::vector<WindowInfo> windows = services_.desktop.otherApplicationWindows();
            if (windows.empty()) {
                services_.sounds.play(RecorderSound::beep);
            } else {
                startRecording(windowTarget(windows.front()));
            }
        }
        break;
    case GlobalCommand::recordSelectArea:
        if (noTake) {
            startAreaPicker(PickPurpose::record, true);
        }
        break;
    case GlobalCommand::pickerDisplay:
    case GlobalCommand::pickerWindow:
    case GlobalCommand::pickerArea:
        if (noTake) {
            if (!isStarting_) {
                showToolbar();
            }
            selectMode(command == GlobalCommand::pickerDisplay  ? ToolbarModel::Mode::display
                       : command == GlobalCommand::pickerWindow ? ToolbarModel::Mode::window
                                                                : ToolbarModel::Mode::area);
        }
        break;
    case GlobalCommand::captureDisplay:
        withScreen([this] { startDisplayPicker(PickPurpose::screenshot); });
        break;
    case GlobalCommand::captureWindow:
        withScreen([this] { startWindowPicker(PickPurpose::screenshot); });
        break;
    case GlobalCommand::captureArea:
        withScreen([this] { startAreaPicker(PickPurpose::screenshot, false); });
        break;
    case GlobalCommand::captureAreaWithControls:
        withScreen([this] { startAreaPicker(PickPurpose::screenshot, true); });
        break;
    case GlobalCommand::scrollCapture:
        withScreen([this] { startAreaPicker(PickPurpose::scroll, true); });
        break;
    case GlobalCommand::captureText:
        withScreen([this] { startAreaPicker(PickPurpose::text, false); });
        break;
    case GlobalCommand::pinLastScreenshot:
        services_.pickers.pinLastScreenshot();
        break;
    case GlobalCommand::toggleMagnifier:
        services_.chrome.toggleMagnifier();
        break;
    case GlobalCommand::toggleTeleprompter:
        services_.chrome.toggleTeleprompter();
        break;
    }
}

void RecorderController::captureScreenshot(ScreenshotMode mode)
{
    if (!services_.desktop.ensureScreenCapture()) {
        return;
    }
    switch (mode) {
    case ScreenshotMode::display:
        startDisplayPicker(PickPurpose::screenshot);
        break;
    case ScreenshotMode::window:
        startWindowPicker(PickPurpose::screenshot);
        break;
    case ScreenshotMode::area:
        startAreaPicker(PickPurpose::screenshot, false);
        break;
    case ScreenshotMode::areaWithControls:
        startAreaPicker(PickPurpose::screenshot, true);
        break;
    case ScreenshotMode::scroll:
        startAreaPicker(PickPurpose::scroll, true);
        break;
    case ScreenshotMode::text:
        startAreaPicker(PickPurpose::text, false);
        break;
    }
}

// ---- starting a take

void RecorderController::startRecording(const CaptureTarget& target, bool forceSystemAudio)
{
    if (session_ || isStarting_) {
        return;
    }
    isStarting_ = true;
    services_.clock.post(weakly([this, target, forceSystemAudio] { beginRecording(target, forceSystemAudio); }));
}

void RecorderController::preparationEnded()
{
    isStarting_ = false;
}

void RecorderController::beginRecording(const CaptureTarget& target, bool forceSystemAudio)
{
    if (target.kind != CaptureTarget::Kind::device) {
        if (!isHeadless_ && !services_.desktop.ensureScreenCapture()) {
            preparationEnded();
            return;
        }
        if (isHeadless_ && !services_.desktop.isScreenCaptureAllowed()) {
            fail(QStringLiteral("Could not start recording"),
                 CaptureError::permissionDenied(QStringLiteral("No screen recording permission")).toError());
            preparationEnded();
            return;
        }
    }
    RecordingOptions options =
        optionsProvider ? optionsProvider(target, forceSystemAudio)
                        : RecordingOptions::fromPrefs(target, forceSystemAudio, services_.desktop.grantedAccess());
    if (isHeadless_ || optionsProvider) {
        runCountdown(std::move(options));
        return;
    }
    askDeviceAccess(std::move(options));
}

void RecorderController::askDeviceAccess(RecordingOptions options)
{
    askAccess(DeviceAccess::microphone, std::move(options), [this](RecordingOptions withMicrophone) {
        askAccess(DeviceAccess::camera, std::move(withMicrophone),
                  [this](RecordingOptions withCamera) { runCountdown(std::move(withCamera)); });
    });
}

void RecorderController::askAccess(DeviceAccess device, RecordingOptions options,
                                   std::function<void(RecordingOptions)> then)
{
    const bool isMicrophone = device == DeviceAccess::microphone;
    const QString wanted = Prefs::value(isMicrophone ? Prefs::microphoneDeviceID : Prefs::cameraDeviceID);
    if (wanted.isEmpty() || (isMicrophone ? options.microphoneID : options.cameraID)) {
        then(std::move(options));
        return;
    }
    services_.desktop.ensureAccess(device, weakly([isMicrophone, wanted, options, then](bool granted) mutable {
                                       if (granted) {
                                           (isMicrophone ? options.microphoneID : options.cameraID) = wanted;
                                       }
                                       then(std::move(options));
                                   }));
}

void RecorderController::runCountdown(RecordingOptions options)
{
    services_.chrome.putToolbarAway();
    cancelPicker();
    const std::int64_t seconds = isHeadless_ ? 0 : Prefs::value(Prefs::startCountdown);
    if (seconds < 1) {
        createTake(options);
        return;
    }
    const CaptureTarget& target = options.target;
    const QPointF center = target.kind == CaptureTarget::Kind::device
                               ? services_.desktop.screenUnderMouse().frame.center()
                               : target.rect.center();
    countdown_ = std::make_unique<CountdownController>(services_.clock);
    services_.chrome.showCountdown(*countdown_, center, kRecorderCountdownCaption);
    countdown_->start(int(std::min<std::int64_t>(seconds, 3600)), weakly([this, options](bool ranOut) {
                          services_.chrome.closeCountdown();
                          // The answer comes from inside the countdown: it is released once the current call has
                          // returned.
                          services_.clock.post(
                              [retired = std::shared_ptr<CountdownController>(std::move(countdown_))] {});
                          if (!ranOut) {
                              services_.chrome.showToolbar();
                              preparationEnded();
                              return;
                          }
                          createTake(options);
                      }));
}

DisplayInfo RecorderController::screenFor(const CaptureTarget& target) const
{
    return target.screen(services_.desktop.displays()).value_or(services_.desktop.screenUnderMouse());
}

void RecorderController::createTake(const RecordingOptions& options)
{
    const auto take = std::make_shared<RecordingSession>(services_.engines.make(options));
    const std::weak_ptr<RecordingSession> weakTake = take;
    take->engine->onFirstFrame = [weakTake] {
        if (const SessionPtr current = weakTake.lock()) {
            current->pill.setStarting(false);
        }
    };
    take->engine->onWarning = [weakTake](const QString& warning) {
        if (const SessionPtr current = weakTake.lock()) {
            current->pill.addWarning(warning);
        }
    };
    take->engine->onRoomLeft = [weakTake](const QString& warning) {
        if (const SessionPtr current = weakTake.lock()) {
            current->pill.setRoomLeft(warning);
        }
    };
    take->engine->onStartNote = [weakTake](const QString& note) {
        if (const SessionPtr current = weakTake.lock()) {
            current->pill.setStartNote(note);
        }
    };
    take->engine->onStreamStopped = weakly([this, weakTake](const std::optional<Error>& reason) {
        const SessionPtr current = weakTake.lock();
        if (!current || current != session_) {
            return;
        }
        services_.desktop.log(QStringLiteral("Vorlen: capture stream stopped: ") +
                              (reason ? reason->message : QStringLiteral("no error")));
        stopRecording(false);
    });
    session_ = take;

    take->pill.onPauseResume = weakly([this] { togglePause(); });
    take->pill.onStop = weakly([this] { stopRecording(true); });
    take->pill.onRestart = weakly([this] { restartRecording(); });
    take->pill.onDiscard = weakly([this] { discardRecording(true); });
    take->pill.onFlag = weakly([this] { flagMistake(); });
    // Nothing is recorded yet: giving the start up needs no question.
    take->pill.onCancelStart = weakly([this] { discardRecording(false); });

    if (!isHeadless_ && !hidesControls()) {
        const CaptureTarget& target = options.target;
        const std::optional<QRectF> avoiding =
            target.kind == CaptureTarget::Kind::area ? std::optional<QRectF>(target.rect) : std::nullopt;
        services_.chrome.showPill(take->pill, screenFor(target), avoiding);
        take->isPillShown = true;
    }
    take->tick = services_.clock.startRepeating(0.25, weakly([this] { updateElapsed(); }));
    take->engine->start(weakly([this, take](Result<void> started) { engineStarted(take, std::move(started)); }));
}

void RecorderController::engineStarted(const SessionPtr& take, Result<void> result)
{
    preparationEnded();
    if (take != session_ || take->isStopping) {
        // Discarded, restarted or stopped while starting: whoever did that has cleaned up.
        take->engine->abort();
        if (std::optional<PendingRestart> restart = std::exchange(pendingRestart_, std::nullopt)) {
            startRecording(restart->target, restart->forceSystemAudio);
        }
        return;
    }
    if (!result) {
        tearDownUI(*take);
        dropTake(take);
        fail(QStringLiteral("Could not start recording"), result.error());
        if (!isHeadless_) {
            services_.chrome.showToolbar();
        }
        return;
    }
    if (isHeadless_) {
        isRecording_ = true;
        updateElapsed();
        return;
    }
    if (Prefs::value(Prefs::playStartEndSounds)) {
        services_.sounds.play(RecorderSound::started);
    }
    const bool wasRecording = std::exchange(isRecording_, true);
    if (!wasRecording) {
        services_.chrome.reloadHotKeys();
    }
    if (Prefs::value(Prefs::showRecordingStatusInMenuBar) || Prefs::value(Prefs::hideControlsWhileRecording)) {
        take->status.onClick = weakly([this] { stopRecording(false); });
        take->status.show();
        services_.chrome.showStatusItem(take->status);
        take->isStatusShown = true;
    }
    updateElapsed();
}

// ---- controls of a running take

void RecorderController::updateElapsed()
{
    if (!session_) {
        return;
    }
    TakeEngine& engine = *session_->engine;
    const double elapsed = engine.elapsed(services_.clock.now());
    const bool paused = engine.isPaused();
    session_->pill.setElapsed(elapsed);
    if (session_->pill.isPaused() != paused) {
        session_->pill.setPaused(paused);
    }
    session_->status.update(elapsed, paused);
}

void RecorderController::togglePause()
{
    if (!session_ || session_->isStopping || !session_->engine->isRunning()) {
        return;
    }
    TakeEngine& engine = *session_->engine;
    const double now = services_.clock.now();
    if (engine.isPaused()) {
        engine.resume(now);
    } else {
        engine.pause(now);
    }
    updateElapsed();
}

void RecorderController::flagMistake()
{
    if (!session_ || session_->isStopping || !session_->engine->isRunning()) {
        return;
    }
    session_->engine->flag(services_.clock.now());
    session_->pill.setFlags(session_->pill.flags() + 1);
}

void RecorderController::restartRecording()
{
    if (!session_ || session_->isStopping) {
        return;
    }
    const SessionPtr take = session_;
    const RecorderQuestion question{QStringLiteral("Restart recording?"),
                                    QStringLiteral("The current recording will be deleted. This can't be undone."),
                                    QStringLiteral("Restart"), QStringLiteral("Keep Recording"), true};
    if (!confirm(question) || take != session_ || take->isStopping) {
        return;
    }
    const RecordingOptions& options = take->engine->options();
    const CaptureTarget target = options.target;
    const bool forceSystemAudio = options.systemAudioSource == QStringLiteral("all") &&
                                  Prefs::value(Prefs::systemAudioSource) == QStringLiteral("none");
    abort(take);
    if (isStarting_) {
        // The aborted engine is still starting and holds the start slot; the new take follows once it answers.
        pendingRestart_ = PendingRestart{target, forceSystemAudio};
        return;
    }
    startRecording(target, forceSystemAudio);
}

// ---- ending a take

void RecorderController::finishTakeBeforeQuit(std::function<void()> done)
{
    if (!session_) {
        done();
        return;
    }
    quitAfterTake_ = std::move(done);
    if (!session_->isStopping) {
        stopRecording(false);
    }
}

void RecorderController::finishTakeNow()
{
    const SessionPtr take = session_;
    if (!take) {
        return;
    }
    if (!quitAfterTake_) {
        // Nobody is left to see an editor or an alert: what became of the take goes to the log.
        quitAfterTake_ = [] {};
    }
    if (!take->isStopping) {
        beginStop(*take);
    }
    finish(take);
    take->engine->awaitStop();
}

bool RecorderController::confirm(const RecorderQuestion& question)
{
    if (confirmHandler) {
        return confirmHandler(question.message);
    }
    if (isHeadless_) {
        return true;
    }
    return services_.alerts.confirm(question);
}

void RecorderController::stopRecording(bool fromPill)
{
    if (!session_ || session_->isStopping) {
        return;
    }
    const SessionPtr take = session_;
    if (fromPill && Prefs::value(Prefs::confirmBeforeStop)) {
        const RecorderQuestion question{QStringLiteral("Stop recording?"), QString(), QStringLiteral("Stop"),
                                        QStringLiteral("Keep Recording"), false};
        if (!confirm(question) || take != session_ || take->isStopping) {
            return;
        }
    }
    beginStop(*take);
    services_.clock.post(weakly([this, take] { finish(take); }));
}

void RecorderController::beginStop(RecordingSession& take)
{
    take.isStopping = true;
    take.stopHost = services_.clock.now();
    take.engine->markStop(*take.stopHost);
}

void RecorderController::finish(const SessionPtr& take)
{
    if (!take->stopHost || std::exchange(take->isFinishing, true)) {
        return;
    }
    tearDownUI(*take);
    if (!take->engine->isRunning()) {
        take->engine->abort();
        dropTake(take);
        clearRecording();
        fail(QStringLiteral("Recording failed"), CaptureError::noFrames().toError());
        handOverToQuit();
        return;
    }
    const auto answered = [this, take](Result<TakeOutput> output) {
        if (output) {
            saved(take, *output);
        } else {
            saveFailed(take, output.error());
        }
    };
    take->engine->stop(*take->stopHost, weakly(answered));
}

void RecorderController::saveFailed(const SessionPtr& take, Error error)
{
    dropTake(take);
    clearRecording();
    // The media stays where the engine left it: the user's only copy of the take.
    if (const std::optional<QString> kept = take->engine->keptWorkFolder()) {
        lastKeptFolder = *kept;
        if (!error.message.endsWith(QLatin1Char('.'))) {
            error.message += QLatin1Char('.');
        }
        error.message += QStringLiteral(" The recording was kept in %1 and will be offered for recovery.")
                             .arg(quotedForMessage(*kept));
    }
    fail(QStringLiteral("Recording failed"), error);
    if (handOverToQuit()) {
        return;
    }
    if (lastKeptFolder && take->engine->keptWorkFolder() && onTakeKept) {
        onTakeKept(*lastKeptFolder);
    }
    if (!isHeadless_) {
        showToolbar();
    }
}

void RecorderController::saved(const SessionPtr& take, const TakeOutput& output)
{
    if (!isHeadless_ && Prefs::value(Prefs::playStartEndSounds)) {
        services_.sounds.play(RecorderSound::saved);
    }
    dropTake(take);
    clearRecording();
    lastSavedURL = output.url;
    lastWarnings = output.warnings;

    const RecordingOptions& options = take->engine->options();
    services_.chrome.recordUsage(
        QStringLiteral("recording"),
        JSONValue::object(
            {{QStringLiteral("seconds"), JSONValue(double(std::llround(output.duration)))},
             {QStringLiteral("width"), JSONValue(output.pixelWidth)},
             {QStringLiteral("height"), JSONValue(output.pixelHeight)},
             {QStringLiteral("fps"), JSONValue(options.frameRate)},
             {QStringLiteral("codec"), JSONValue(options.codec)},
             {QStringLiteral("target"), JSONValue(CaptureTarget::rawValue(options.target.kind))},
             {QStringLiteral("camera"), JSONValue(options.cameraID.has_value())},
             {QStringLiteral("mic"), JSONValue(options.microphoneID.has_value())},
             {QStringLiteral("system_audio"), JSONValue(options.systemAudioSource != QStringLiteral("none"))}}));

    if (onRecordingSaved) {
        onRecordingSaved(output.url);
        handOverToQuit();
        return;
    }
    if (quitAfterTake_) {
        services_.desktop.log(QStringLiteral("Vorlen: the recording was saved in ") + output.url);
        handOverToQuit();
        return;
    }
    QStringList warnings = output.warnings;
    if (Prefs::value(Prefs::customizePostRecording) &&
        Prefs::value(Prefs::postRecordingAction) == QStringLiteral("save")) {
        services_.chrome.showPostRecordingPanel(output.url);
    } else {
        services_.chrome.openEditor(output.url);
        // The editor says this itself, over the preview, until the person puts it away.
        if (output.editorNote) {
            warnings.removeAll(*output.editorNote);
        }
    }
    if (!isHeadless_ && !warnings.isEmpty()) {
        // In front of the saved take: what it lacks, and why it may have ended before the stop.
        services_.alerts.warn(QStringLiteral("The recording was saved with problems"),
                              warnings.join(QLatin1Char('\n')));
    }
}

void RecorderController::discardRecording(bool confirmFirst)
{
    if (!session_ || session_->isStopping) {
        return;
    }
    const SessionPtr take = session_;
    const RecorderQuestion question{QStringLiteral("Discard this recording?"),
                                    QStringLiteral("The recording will be deleted. This can't be undone."),
                                    QStringLiteral("Discard"), QStringLiteral("Keep Recording"), true};
    if (confirmFirst && !confirm(question)) {
        return;
    }
    if (take != session_ || take->isStopping) {
        return;
    }
    abort(take);
    if (!isHeadless_) {
        showToolbar();
    }
}

void RecorderController::abort(const SessionPtr& take)
{
    take->isStopping = true;
    tearDownUI(*take);
    take->engine->abort();
    dropTake(take);
    clearRecording();
}

void RecorderController::tearDownUI(RecordingSession& take)
{
    take.tick.reset();
    if (take.isPillShown) {
        take.isPillShown = false;
        services_.chrome.closePill(take.pill);
    }
    if (take.isStatusShown) {
        take.isStatusShown = false;
        services_.chrome.removeStatusItem(take.status);
        take.status.remove();
    }
}

void RecorderController::dropTake(const SessionPtr& take)
{
    if (session_ == take) {
        session_.reset();
    }
}

void RecorderController::clearRecording()
{
    const bool wasRecording = std::exchange(isRecording_, false);
    if (wasRecording && !isHeadless_) {
        services_.chrome.reloadHotKeys();
    }
}

void RecorderController::fail(const QString& title, const Error& error)
{
    lastError = error;
    if (onRecordingFailed) {
        onRecordingFailed(error);
        return;
    }
    if (quitAfterTake_) {
        // Nobody may be left to answer an alert, and it would hold the quit up.
        services_.desktop.log(QStringLiteral("Vorlen: %1: %2").arg(title, error.message));
        return;
    }
    if (isHeadless_) {
        return;
    }
    services_.alerts.warn(title, error.message);
}

bool RecorderController::handOverToQuit()
{
    if (!quitAfterTake_) {
        return false;
    }
    std::exchange(quitAfterTake_, {})();
    return true;
}

} // namespace vorlen
