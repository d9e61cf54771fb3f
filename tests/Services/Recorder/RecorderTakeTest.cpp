/*
 * Drives a RecorderController through whole takes, from start and countdown to recording, pause,
 * stop, save, failure and quit, and compares its state with what the fakes around it saw. The
 * fakes for engine, windows, alerts and permissions write short lines to one shared log; takeLog()
 * returns those lines and empties it, so a check covers what happened since the last call.
 * Preferences are set first, make() then builds the controller, and startTake() or
 * startRecording() begins a take. Steps the controller has posted run when the virtual clock
 * settles or advances. The engine's results are handed over by the tests through completeStart()
 * and completeStop(), which lets them hold a take at a chosen point.
 */
#include "RecorderFixture.h"

#include "Services/Recording/CaptureError.h"

#include <gtest/gtest.h>

namespace vorlen::recorderfakes {
namespace {

using State = RecorderController::State;

// ---- the take's state machine: command × state → next state and what the fakes saw

enum class TakeFrom { idle, preparing, engineStarting, recording, paused, stopping };
// The two stops differ in the argument of stopRecording(): true stands for a stop from the pill,
// which may ask first if the preference says so. Pause is a toggle and resumes a paused take.
enum class TakeCommand { stop, stopFromPill, pause, flag, discard, restart, start };

// One row: where the take stands, what is called, the state that must follow and the exact log
// lines in their order. An empty list is a strict claim too, that the command touched nothing.
struct TakeTransition {
    const char* name;
    TakeFrom from;
    TakeCommand command;
    State expected;
    QStringList effects;
};

// The full start without a countdown, in order: the toolbar goes before the engine runs, and the
// sound and the hotkeys follow only once it has started. It serves both the plain start and the
// second half of a restart.
const QStringList kTakeStartEffects{QStringLiteral("permission.screen"), QStringLiteral("toolbar.away"),
                                    QStringLiteral("pill.show on 1"),    QStringLiteral("engine.start"),
                                    QStringLiteral("sound.started"),     QStringLiteral("hotkeys.reload")};

class TakeTransitionTest : public RecorderTest, public testing::WithParamInterface<TakeTransition> {
protected:
    // Brings a new controller to the wanted point by the same calls a user would cause, not by
    // setting its state. Preparing waits in a countdown, engineStarting waits for the engine's
    // answer, and stopping waits for the save result that no row delivers.
    void arrive(TakeFrom from)
    {
        if (from == TakeFrom::preparing) {
            // Only this row needs a countdown; it is what holds the take before the engine exists.
            setPref(Prefs::startCountdown, 3);
        }
        make();
        switch (from) {
        case TakeFrom::idle:
            break;
        case TakeFrom::preparing:
            controller->startRecording(recorderDisplayTarget());
            clock.settle();
            break;
        case TakeFrom::engineStarting:
            // The fake engine then leaves its start unanswered, so the controller stays between
            // asking for the start and recording.
            engines.autoStart = false;
            controller->startRecording(recorderDisplayTarget());
            clock.settle();
            break;
        case TakeFrom::recording:
            startTake();
            break;
        case TakeFrom::paused:
            startTake();
            controller->togglePause();
            break;
        case TakeFrom::stopping:
            startTake();
            controller->stopRecording(false);
            clock.settle();
            break;
        }
        // Drops the lines of the way here, so the comparison sees only what the command causes.
        takeLog();
    }

    void run(TakeCommand command)
    {
        switch (command) {
        case TakeCommand::stop:
            controller->stopRecording(false);
            break;
        case TakeCommand::stopFromPill:
            controller->stopRecording(true);
            break;
        case TakeCommand::pause:
            controller->togglePause();
            break;
        case TakeCommand::flag:
            controller->flagMistake();
            break;
        case TakeCommand::discard:
            controller->discardRecording(true);
            break;
        case TakeCommand::restart:
            controller->restartRecording();
            break;
        case TakeCommand::start:
            controller->startRecording(recorderDisplayTarget());
            break;
        }
        // Part of the effects is posted and not done inside the call; without this step the log
        // would be compared too early.
        clock.settle();
    }
};

TEST_P(TakeTransitionTest, MovesToTheNextStateWithItsSideEffects)
{
    // The order matters: arrive() empties the log at its end, and run() leaves the command's own
    // lines in it.
    arrive(GetParam().from);
    run(GetParam().command);
    EXPECT_EQ(controller->state(), GetParam().expected);
    EXPECT_EQ(takeLog(), GetParam().effects);
}

const QStringList kTakeNothing;

// Preparing and engineStarting both report State::starting, so it takes the log to tell them
// apart. Commands that make no sense at a point are ignored without a line, for example a flag
// before recording or a discard while the save runs. A restart of a running take is an abort
// followed by the full start sequence, and a paused take can be stopped without resuming it first.
// The pill's stop asks nothing here because no row turns the question on.
INSTANTIATE_TEST_SUITE_P(
    Rows, TakeTransitionTest,
    testing::Values(
        TakeTransition{"idleStart", TakeFrom::idle, TakeCommand::start, State::recording, kTakeStartEffects},
        TakeTransition{"idleStop", TakeFrom::idle, TakeCommand::stop, State::idle, kTakeNothing},
        TakeTransition{"idlePause", TakeFrom::idle, TakeCommand::pause, State::idle, kTakeNothing},
        TakeTransition{"idleFlag", TakeFrom::idle, TakeCommand::flag, State::idle, kTakeNothing},
        TakeTransition{"idleDiscard", TakeFrom::idle, TakeCommand::discard, State::idle, kTakeNothing},
        TakeTransition{"idleRestart", TakeFrom::idle, TakeCommand::restart, State::idle, kTakeNothing},
        TakeTransition{"preparingStart", TakeFrom::preparing, TakeCommand::start, State::starting, kTakeNothing},
        TakeTransition{"preparingStop", TakeFrom::preparing, TakeCommand::stop, State::starting, kTakeNothing},
        TakeTransition{"preparingPause", TakeFrom::preparing, TakeCommand::pause, State::starting, kTakeNothing},
        TakeTransition{"startingPause", TakeFrom::engineStarting, TakeCommand::pause, State::starting, kTakeNothing},
        TakeTransition{"startingFlag", TakeFrom::engineStarting, TakeCommand::flag, State::starting, kTakeNothing},
        // The engine never ran: nothing to save; the late start is thrown away without a second message.
        TakeTransition{"startingStop",
                       TakeFrom::engineStarting,
                       TakeCommand::stop,
                       State::idle,
                       {"engine.markStop", "pill.close", "engine.abort",
                        "warn Recording failed | No screen frames were captured."}},
        TakeTransition{"startingDiscard",
                       TakeFrom::engineStarting,
                       TakeCommand::discard,
                       State::idle,
                       {"confirm Discard this recording?", "pill.close", "engine.abort"}},
        // The new take begins once the aborted engine has given its start back.
        TakeTransition{"startingRestart",
                       TakeFrom::engineStarting,
                       TakeCommand::restart,
                       State::starting,
                       {"confirm Restart recording?", "pill.close", "engine.abort", "permission.screen", "toolbar.away",
                        "pill.show on 1", "engine.start"}},
        TakeTransition{"recordingStart", TakeFrom::recording, TakeCommand::start, State::recording, kTakeNothing},
        TakeTransition{"recordingPause", TakeFrom::recording, TakeCommand::pause, State::paused, {"engine.pause"}},
        TakeTransition{"recordingFlag", TakeFrom::recording, TakeCommand::flag, State::recording, {"engine.flag"}},
        TakeTransition{"recordingStop",
                       TakeFrom::recording,
                       TakeCommand::stop,
                       State::stopping,
                       {"engine.markStop", "pill.close", "engine.stop"}},
        TakeTransition{"recordingStopFromPill",
                       TakeFrom::recording,
                       TakeCommand::stopFromPill,
                       State::stopping,
                       {"engine.markStop", "pill.close", "engine.stop"}},
        TakeTransition{
            "recordingDiscard",
            TakeFrom::recording,
            TakeCommand::discard,
            State::idle,
            {"confirm Discard this recording?", "pill.close", "engine.abort", "hotkeys.reload", "toolbar.show"}},
        TakeTransition{"recordingRestart", TakeFrom::recording, TakeCommand::restart, State::recording,
                       QStringList{"confirm Restart recording?", "pill.close", "engine.abort", "hotkeys.reload"} +
                           kTakeStartEffects},
        TakeTransition{"pausedResume", TakeFrom::paused, TakeCommand::pause, State::recording, {"engine.resume"}},
        TakeTransition{"pausedFlag", TakeFrom::paused, TakeCommand::flag, State::paused, {"engine.flag"}},
        TakeTransition{"pausedStop",
                       TakeFrom::paused,
                       TakeCommand::stop,
                       State::stopping,
                       {"engine.markStop", "pill.close", "engine.stop"}},
        TakeTransition{"stoppingStop", TakeFrom::stopping, TakeCommand::stop, State::stopping, kTakeNothing},
        TakeTransition{"stoppingPause", TakeFrom::stopping, TakeCommand::pause, State::stopping, kTakeNothing},
        TakeTransition{"stoppingFlag", TakeFrom::stopping, TakeCommand::flag, State::stopping, kTakeNothing},
        TakeTransition{"stoppingDiscard", TakeFrom::stopping, TakeCommand::discard, State::stopping, kTakeNothing},
        TakeTransition{"stoppingRestart", TakeFrom::stopping, TakeCommand::restart, State::stopping, kTakeNothing}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- countdown

// A save that failed on a full disk: the log says where the take was kept, and the toolbar does not come back.
void expectKeptForRecovery(const QStringList& log, const QString& workFolder)
{
    // The whole sentence is compared, folder included, because it is the user's only hint to where
    // the take lies. The list is joined into the failure message, as a failed contains() alone
    // would not show what was logged.
    EXPECT_TRUE(log.contains(QStringLiteral("log: Vorlen: Recording failed: Could not write the recording: No space "
                                            "left on device. The recording was kept in %1 and will be offered for "
                                            "recovery.")
                                 .arg(quotedForMessage(workFolder))))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("toolbar.show")));
}

TEST_F(RecorderTest, CountdownCountsOnTheVirtualClockBeforeTheEngineStarts)
{
    setPref(Prefs::startCountdown, 3);
    make();
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    // 960,540 is the middle of the 1920 × 1080 display being recorded. Neither the pill nor the
    // engine may appear while the countdown is still on.
    EXPECT_EQ(takeLog(),
              (QStringList{"permission.screen", "toolbar.away", "countdown.show 960,540 Press Esc to cancel"}));
    ASSERT_NE(chrome.countdown, nullptr);
    EXPECT_EQ(controller->state(), State::starting);

    // Read at 0, 1 and 2 s. The 0.99 s after that end at 2.99 s, where no engine may exist yet;
    // the last 0.01 s completes the three seconds and starts it.
    std::vector<int> shown{chrome.countdown->number()};
    clock.advance(1);
    shown.push_back(chrome.countdown->number());
    clock.advance(1);
    shown.push_back(chrome.countdown->number());
    EXPECT_EQ(shown, (std::vector<int>{3, 2, 1}));
    clock.advance(0.99);
    EXPECT_TRUE(engines.states.empty());

    clock.advance(0.01);
    EXPECT_EQ(takeLog(),
              (QStringList{"countdown.close", "pill.show on 1", "engine.start", "sound.started", "hotkeys.reload"}));
    EXPECT_EQ(controller->state(), State::recording);
}

TEST_F(RecorderTest, EscapeDuringTheCountdownBringsTheToolbarBackAndMakesNoTake)
{
    setPref(Prefs::startCountdown, 3);
    make();
    controller->startRecording(recorderDisplayTarget());
    // 1.5 s into a countdown of 3, with a timer still running when the cancel comes.
    clock.advance(1.5);
    takeLog();
    chrome.countdown->cancel();
    // Goes well past the moment at which the countdown would have ended, so a start that was
    // merely delayed would show up in the checks.
    clock.advance(5);
    // No pill is closed, since none has been shown yet; only the countdown goes and the toolbar
    // returns.
    EXPECT_EQ(takeLog(), (QStringList{"countdown.close", "toolbar.show"}));
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_TRUE(engines.states.empty());
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(RecorderTest, DeviceTakeAsksNoScreenPermissionAndCountsDownOverTheScreenUnderTheMouse)
{
    setPref(Prefs::startCountdown, 1);
    make();
    // The target names a device and no display. There is no recorded screen to centre the
    // countdown on, so the one under the mouse is used, and its middle is again 960,540.
    CaptureTarget device;
    device.kind = CaptureTarget::Kind::device;
    device.deviceID = QStringLiteral("phone");
    controller->startRecording(device);
    clock.settle();
    // The list starts with the toolbar: a line about screen permission would make the comparison
    // fail.
    EXPECT_EQ(takeLog(), (QStringList{"toolbar.away", "countdown.show 960,540 Press Esc to cancel"}));
}

// ---- running take

TEST_F(RecorderTest, ElapsedTimeStandsStillWhilePausedAndFlagsCountThen)
{
    make();
    startTake();
    clock.advance(2);
    controller->togglePause();
    // Three seconds that must not count: after 2 s of recording, 3 s of pause and 1 more of
    // recording the pill shows 2 and then 3.
    clock.advance(3);
    EXPECT_DOUBLE_EQ(controller->pill()->elapsed(), 2);
    EXPECT_TRUE(controller->pill()->isPaused());
    controller->flagMistake();
    EXPECT_EQ(controller->pill()->flags(), 1);
    // Flags are stored in clock time, not in elapsed time. The clock stood at 1000 when the take
    // began, and 2 s plus 3 s of pause make 1005, so a flag set during a pause keeps its real
    // moment.
    EXPECT_EQ(engines.last().flags, (std::vector<double>{1005}));

    controller->togglePause();
    clock.advance(1);
    EXPECT_DOUBLE_EQ(controller->pill()->elapsed(), 3);
    EXPECT_FALSE(controller->pill()->isPaused());
}

TEST_F(RecorderTest, FirstFrameEndsThePillsStartingLook)
{
    make();
    startTake();
    // The controller is recording already, but the pill keeps its starting look until a frame
    // arrives. The test fires that callback by hand because the fake engine does not do so when it
    // starts.
    EXPECT_TRUE(controller->pill()->isStarting());
    (*engines.last().onFirstFrame)();
    EXPECT_FALSE(controller->pill()->isStarting());
}

// While the desktop is asked to share the screen the pill says so; its Cancel gives the take up without a question,
// and the engine's late answer changes nothing.
TEST_F(RecorderTest, CancelWhileTheDesktopIsAskedGivesTheStartUpWithoutAQuestion)
{
    // Keeps the engine waiting as it would during the desktop's dialog, so that Cancel arrives
    // before any answer.
    engines.autoStart = false;
    make();
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    ASSERT_NE(chrome.pill, nullptr);
    (*engines.last().onStartNote)(QStringLiteral("Asking the desktop to share the screen\u2026"));
    EXPECT_EQ(controller->pill()->startNote(), QStringLiteral("Asking the desktop to share the screen\u2026"));

    chrome.pill->onCancelStart();
    clock.settle();
    EXPECT_TRUE(alerts.questions.empty());
    EXPECT_TRUE(engines.last().isAborted);
    EXPECT_EQ(chrome.pill, nullptr);
    // The answer comes after the abort, as an error. It must neither be reported nor disturb the
    // state, which is why the log is searched for any alert at all.
    engines.last().completeStart(Error::make(Error::Code::cancelled, QStringLiteral("cancelled")));
    clock.settle();
    EXPECT_EQ(controller->state(), RecorderController::State::idle);
    EXPECT_FALSE(takeLog().join(QLatin1Char('\n')).contains(QStringLiteral("warn ")))
        << "a cancelled start was reported";

    // The next take starts as usual.
    engines.autoStart = true;
    // Shows that the cancelled start left nothing behind that would block a new take.
    startTake();
}

TEST_F(RecorderTest, HiddenControlsShowTheStatusItemWhoseClickStopsWithoutAsking)
{
    setPref(Prefs::hideControlsWhileRecording, true);
    setPref(Prefs::confirmBeforeStop, true);
    make();
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    // The same start as usual, with the status item in place of the pill. It comes last, after the
    // engine has started.
    EXPECT_EQ(takeLog(), (QStringList{"permission.screen", "toolbar.away", "engine.start", "sound.started",
                                      "hotkeys.reload", "status.show"}));
    ASSERT_NE(chrome.status, nullptr);
    // 61 s are 1 minute and 1 second, "01:01". The running take passes its time to the item as it
    // would to the pill.
    clock.advance(61);
    EXPECT_EQ(chrome.status->title(), (RecordingStatusItem::Title{"● ", RecordingStatusItem::DotColour::red, "01:01"}));
    controller->togglePause();
    EXPECT_EQ(chrome.status->title().dotColour, RecordingStatusItem::DotColour::orange);

    takeLog();
    // The preference to ask before a stop is on, yet the log holds no question: a click on the
    // status item stops at once.
    chrome.status->clicked();
    clock.settle();
    EXPECT_EQ(takeLog(), (QStringList{"engine.markStop", "status.remove", "engine.stop"}));
}

TEST_F(RecorderTest, HiddenControlsStayWhenNothingElseCouldStopTheTake)
{
    setPref(Prefs::hideControlsWhileRecording, true);
    make();
    // Says that this desktop offers no other way to stop a take. The wish to hide the controls is
    // then overruled, and the pill appears in spite of the preference.
    chrome.stopsWithoutControls = false;
    EXPECT_FALSE(controller->hidesControls());
    startTake();
    EXPECT_NE(chrome.pill, nullptr) << "a take nobody could stop";
}

TEST_F(RecorderTest, AskingForTheRecorderDuringAHiddenTakeShowsItsPillOnce)
{
    setPref(Prefs::hideControlsWhileRecording, true);
    make();
    startTake();
    ASSERT_EQ(chrome.pill, nullptr);
    takeLog();
    controller->showToolbar();
    // The second call finds the pill on show and adds nothing, so the log holds a single line for
    // both.
    controller->showToolbar();
    EXPECT_EQ(takeLog(), (QStringList{"pill.show on 1"}));
    EXPECT_EQ(chrome.pill, controller->pill());

    // The shown pill goes with the take.
    controller->stopRecording(false);
    clock.settle();
    // A pill that was brought in later must be closed like one shown from the start, or it would
    // outlive its take.
    EXPECT_TRUE(takeLog().contains(QStringLiteral("pill.close")));
}

TEST_F(RecorderTest, DeviceAccessIsAskedWhenTheOptionsCarryNone)
{
    make();
    // Without a provider the controller puts the options together from the preferences and has to
    // ask for microphone and camera itself, after the screen and before the toolbar goes.
    controller->optionsProvider = nullptr;
    setPref(Prefs::cameraDeviceID, QStringLiteral("cam-1"));
    desktop.cameraGranted = false;
    startTake();
    EXPECT_EQ(takeLog().mid(0, 4),
              (QStringList{"permission.screen", "permission.microphone", "permission.camera", "toolbar.away"}));
    EXPECT_EQ(engines.last().options->microphoneID, QStringLiteral("default"));
    // The stored camera is dropped because access was refused. The take starts without it instead
    // of failing.
    EXPECT_EQ(engines.last().options->cameraID, std::nullopt);
}

// ---- stopping

TEST_F(RecorderTest, PillStopAsksWhenConfiguredAndKeepRecordingLeavesTheTakeRunning)
{
    setPref(Prefs::confirmBeforeStop, true);
    make();
    startTake();
    // The alert is answered with "keep recording".
    alerts.answer = false;
    takeLog();
    controller->pill()->onStop();
    // The clock runs on after the refused stop and the pill shows 2 s: the question has neither
    // ended nor paused the take.
    clock.advance(2);
    EXPECT_EQ(takeLog(), (QStringList{"confirm Stop recording?"}));
    EXPECT_EQ(controller->state(), State::recording);
    EXPECT_DOUBLE_EQ(controller->pill()->elapsed(), 2);

    // The global command stops without the question, although the preference is still on.
    controller->perform(GlobalCommand::stopRecording);
    // Only the mark is set inside the call. The clock has not been settled, so closing the pill
    // and stopping the engine are still to come; the end of the take is fixed before them.
    EXPECT_EQ(takeLog(), (QStringList{"engine.markStop"}));
    EXPECT_EQ(controller->state(), State::stopping);
}

TEST_F(RecorderTest, QuestionsGoToTheHookInsteadOfAnAlert)
{
    make();
    startTake();
    QStringList asked;
    // With a hook in place the questions go there and no alert is raised. It returns false both
    // times, so the take has to survive the discard as well as the restart.
    controller->confirmHandler = [&](const QString& question) {
        asked.append(question);
        return false;
    };
    controller->discardRecording(true);
    controller->restartRecording();
    EXPECT_EQ(asked, (QStringList{"Discard this recording?", "Restart recording?"}));
    EXPECT_TRUE(alerts.questions.empty());
    EXPECT_EQ(controller->state(), State::recording);
    EXPECT_FALSE(engines.last().isAborted);
}

TEST_F(RecorderTest, RefusedRestartKeepsTheTake)
{
    make();
    startTake();
    alerts.answer = false;
    controller->restartRecording();
    clock.settle();
    // Still one engine: a refused restart neither aborts the running one nor creates another.
    EXPECT_EQ(engines.states.size(), 1u);
    EXPECT_FALSE(engines.last().isAborted);
    EXPECT_EQ(controller->state(), State::recording);
    // The question is marked as destructive because saying yes throws the running take away.
    EXPECT_TRUE(alerts.questions.at(0).isDestructive);
}

TEST_F(RecorderTest, RestartKeepsForcedSystemAudio)
{
    setPref(Prefs::systemAudioSource, QStringLiteral("none"));
    make();
    // The command records system audio even though the preference says "none". The force belongs
    // to the take, not to the preference.
    controller->perform(GlobalCommand::recordSystemAudio);
    clock.settle();
    controller->restartRecording();
    clock.settle();
    // One entry for each take: the restarted one is forced as well. If the restart went by the
    // preference alone, the new take would lose its sound.
    EXPECT_EQ(forcedSystemAudio, (std::vector<bool>{true, true}));
    EXPECT_TRUE(engines.states.at(0)->isAborted);
}

TEST_F(RecorderTest, TheSavedTakeEndsAtTheStopRequestAndOneStopSavesOnce)
{
    make();
    startTake();
    clock.advance(5);
    controller->stopRecording(false);
    // A second stop while the first is under way; it must not save again, which the count of
    // "engine.stop" checks below.
    controller->stopRecording(false);
    // The save starts late, at 1008, but the take ends at the request: 1000 + 5 = 1005. Without
    // that mark the three seconds of waiting would become part of the recording.
    clock.advance(3);
    EXPECT_EQ(engines.last().stopHost, 1005.0);
    EXPECT_DOUBLE_EQ(engines.last().elapsed(clock.now()), 5);
    // The controller is idle only after this answer; until then the take counts as stopping.
    engines.last().completeStop(TakeOutput{QStringLiteral("/p/Take.vorlen"), 12.5, 1920, 1080});
    EXPECT_EQ(log.count(QStringLiteral("engine.stop")), 1);
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(controller->isRecording());
    EXPECT_EQ(controller->lastSavedURL, QStringLiteral("/p/Take.vorlen"));
}

TEST_F(RecorderTest, SavedTakeWritesTheUsageEvent)
{
    make();
    startTake();
    controller->stopRecording();
    clock.settle();
    // Length and size in the event come from this result and not from the clock, which has not
    // moved since the start.
    engines.last().completeStop(TakeOutput{QStringLiteral("/p/Take.vorlen"), 12.5, 1920, 1080});
    ASSERT_TRUE(chrome.usage);
    // 12.5 s rounds half away from zero.
    EXPECT_EQ(*chrome.usage, JSONValue::object({{"seconds", 13},
                                                {"width", 1920},
                                                {"height", 1080},
                                                {"fps", 60},
                                                {"codec", "h264"},
                                                {"target", "display"},
                                                {"camera", false},
                                                {"mic", false},
                                                {"system_audio", true}}));
}

struct SaveRoute {
    const char* name;
    // Switches the next field on: while it is false, the stored action has no effect.
    bool customize;
    const char* action;
    bool hasHook;
    // For rows with a hook this is compared with what the hook received, for the others with the
    // last line of the log.
    QString expectedLast;
};

class SaveRouteTest : public RecorderTest, public testing::WithParamInterface<SaveRoute> {};

TEST_P(SaveRouteTest, OpensTheEditorThePanelOrTheHook)
{
    setPref(Prefs::customizePostRecording, GetParam().customize);
    setPref(Prefs::postRecordingAction, QString::fromUtf8(GetParam().action));
    make();
    QString hooked;
    if (GetParam().hasHook) {
        controller->onRecordingSaved = [&](const QString& url) { hooked = QStringLiteral("hook ") + url; };
    }
    startTake();
    controller->stopRecording();
    clock.settle();
    takeLog();
    engines.last().completeStop(TakeOutput{QStringLiteral("/p/T"), 1, 2, 2});
    const EventLog after = takeLog();
    // These three lines are the same on each route, because sound, hotkeys and usage do not depend
    // on where the saved take goes.
    EXPECT_EQ(after.mid(0, 3), (QStringList{"sound.saved", "hotkeys.reload", "usage recording"}));
    EXPECT_EQ(GetParam().hasHook ? hooked : after.last(), GetParam().expectedLast);
    // The hook takes the place of editor and panel, so its rows have 3 lines and the others a
    // fourth for the window that opens.
    EXPECT_EQ(after.size(), GetParam().hasHook ? 3 : 4);
}

// "save" without customizing still opens the editor. The panel needs both the switch and the
// action, and a hook goes before either.
INSTANTIATE_TEST_SUITE_P(Rows, SaveRouteTest,
                         testing::Values(SaveRoute{"defaults", false, "editor", false, "editor /p/T"},
                                         SaveRoute{"saveWithoutCustomizing", false, "save", false, "editor /p/T"},
                                         SaveRoute{"customizedEditor", true, "editor", false, "editor /p/T"},
                                         SaveRoute{"customizedSave", true, "save", false, "postPanel /p/T"},
                                         SaveRoute{"hookWins", true, "save", true, "hook /p/T"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A take's problems are said once: the editor shows its note about repeated pictures itself, until put away, so the
// alert in front of it leaves that one out (and does not come for it alone); without the editor the alert says all.
struct SavedProblemsCase {
    const char* name;
    const char* action; // "editor" or "save" (the post-recording panel)
    QStringList warnings;
    // When true the result names "busy" as the editor's note. The same text also stands in the
    // row's warnings, and that is how the two are matched.
    bool hasEditorNote;
    QStringList expectedAlerts;
};

class SavedProblemsTest : public RecorderTest, public testing::WithParamInterface<SavedProblemsCase> {};

TEST_P(SavedProblemsTest, AreSaidOnce)
{
    // Turned on for all rows, so that the action in the row really decides between the editor and
    // the panel.
    setPref(Prefs::customizePostRecording, true);
    setPref(Prefs::postRecordingAction, QString::fromUtf8(GetParam().action));
    make();
    startTake();
    controller->stopRecording();
    clock.settle();
    takeLog();
    TakeOutput output{QStringLiteral("/p/T"), 1, 2, 2, GetParam().warnings, std::nullopt};
    if (GetParam().hasEditorNote) {
        output.editorNote = QStringLiteral("busy");
    }
    engines.last().completeStop(output);
    // Keeps only the alerts. The lines for sound, usage and windows are checked elsewhere and
    // would hide the point here.
    QStringList alerts;
    for (const QString& line : takeLog()) {
        if (line.startsWith(QStringLiteral("warn "))) {
            alerts.append(line);
        }
    }
    EXPECT_EQ(alerts, GetParam().expectedAlerts);
}

// In the editor the note is taken out: "busy" alone gives no alert, and with a second problem only
// that one is named. On the way to the panel both are listed, one to a line. Without a note
// nothing is taken out.
INSTANTIATE_TEST_SUITE_P(
    Rows, SavedProblemsTest,
    testing::Values(SavedProblemsCase{"onlyTheEditorsNote", "editor", {"busy"}, true, {}},
                    SavedProblemsCase{"theNoteAndAnother",
                                      "editor",
                                      {"busy", "The camera stopped."},
                                      true,
                                      {"warn The recording was saved with problems | The camera stopped."}},
                    SavedProblemsCase{"noEditorSaysAll",
                                      "save",
                                      {"busy", "The camera stopped."},
                                      true,
                                      {"warn The recording was saved with problems | busy\nThe camera stopped."}},
                    SavedProblemsCase{"noNote",
                                      "editor",
                                      {"The camera stopped."},
                                      false,
                                      {"warn The recording was saved with problems | The camera stopped."}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- failures

TEST_F(RecorderTest, EngineStartFailureTearsDownAndBringsTheToolbarBack)
{
    engines.autoStart = false;
    make();
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    takeLog();
    engines.last().completeStart(Error::make(
        Error::Code::io, QStringLiteral("Could not create the take folder “/full”: No space left on device.")));
    // The pill goes before the alert, and the toolbar returns after it. There is no
    // "hotkeys.reload", as the failed start never got as far as the first one.
    EXPECT_EQ(takeLog(), (QStringList{"pill.close",
                                      "warn Could not start recording | Could not create the take folder “/full”: No "
                                      "space left on device.",
                                      "toolbar.show"}));
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(controller->isRecording());
    EXPECT_EQ(clock.activeTimers(), 0u);
    // The failed start must leave the controller ready: a second request creates a second engine.
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    EXPECT_EQ(engines.states.size(), 2u);
}

TEST_F(RecorderTest, FailedSaveKeepsTheTakeFolderAndSaysWhere)
{
    make();
    startTake();
    controller->stopRecording();
    clock.settle();
    takeLog();
    // The writer's error arrives as the result of the stop, so the frames recorded so far are
    // still in the work folder.
    engines.last().completeStop(CaptureError::writerFailed(QStringLiteral("No space left on device")).toError());
    const QString folder = engines.last().options->workFolder;
    const QString message = QStringLiteral("Could not write the recording: No space left on device. The recording was "
                                           "kept in %1 and will be offered for recovery.")
                                .arg(quotedForMessage(folder));
    EXPECT_EQ(takeLog(), (QStringList{"hotkeys.reload", "warn Recording failed | " + message, "toolbar.show"}));
    // An abort would give the take up. The folder is kept, and the alert, lastKeptFolder and
    // lastError all have to point to the same place.
    EXPECT_FALSE(engines.last().isAborted);
    EXPECT_EQ(controller->lastKeptFolder, folder);
    EXPECT_EQ(controller->lastError->message, message);
    EXPECT_EQ(controller->state(), State::idle);
}

// The application ends on a signal or with the session: the take is saved as Stop saves it, without a question, an
// editor or an alert (nobody may be there to close it), and the quit goes on once the take is safe.
TEST_F(RecorderTest, QuittingSavesTheTakeFirstAndOpensNothing)
{
    // On, to show that a quit does not ask even where an ordinary stop from the pill would.
    setPref(Prefs::confirmBeforeStop, true);
    make();
    int quits = 0;
    // With no take there is nothing to wait for, and the callback runs inside the call.
    controller->finishTakeBeforeQuit([&] { ++quits; });
    EXPECT_EQ(quits, 1) << "without a take the quit goes on at once";

    startTake();
    clock.advance(4);
    takeLog();
    // With a running take the callback waits for the save. After settling the engine has been told
    // to stop, but quits stays at 1 until completeStop() delivers the result.
    controller->finishTakeBeforeQuit([&] { ++quits; });
    clock.settle();
    EXPECT_EQ(quits, 1) << "the quit went on before the take was saved";
    EXPECT_EQ(engines.last().stopHost, 1004.0);
    engines.last().completeStop(TakeOutput{QStringLiteral("/p/Take.vorlen"), 4, 1920, 1080});
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(controller->lastSavedURL, QStringLiteral("/p/Take.vorlen"));
    // The same lines as an ordinary stop, except at the end: a log entry takes the place of the
    // editor.
    EXPECT_EQ(takeLog(), (QStringList{"engine.markStop", "pill.close", "engine.stop", "sound.saved", "hotkeys.reload",
                                      "usage recording", "log: Vorlen: the recording was saved in /p/Take.vorlen"}));

    // A save that fails keeps the take for the next start and says so in the log.
    startTake();
    takeLog();
    controller->finishTakeBeforeQuit([&] { ++quits; });
    clock.settle();
    // Even a failed save lets the quit go on, which brings the count to 3; otherwise a full disk
    // would keep the application from ending.
    engines.last().completeStop(CaptureError::writerFailed(QStringLiteral("No space left on device")).toError());
    EXPECT_EQ(quits, 3);
    const QStringList failed = takeLog();
    expectKeptForRecovery(failed, engines.last().options->workFolder);
    EXPECT_EQ(controller->state(), State::idle);
}

// The display goes and the main loop never runs again: the take is saved there and then, once, whatever point its
// stop had reached (a signal's or a stopped stream's stop posted, or its save already running).
TEST_F(RecorderTest, DisplayLossSavesTheTakeWithoutTheMainLoop)
{
    enum class Before { nothing, signalPosted, signalSaving, streamStopped };
    const struct {
        Before before;
        const char* name;
    } cases[] = {{Before::nothing, "a running take"},
                 {Before::signalPosted, "a signal's stop not yet run"},
                 {Before::signalSaving, "a signal's stop saving"},
                 {Before::streamStopped, "a stream that stopped by itself"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so that no posted stop or state is carried over from the
        // one before.
        make();
        startTake();
        clock.advance(3);
        // The moment at which the take must end in all four cases. The clock does not move after
        // it, so the first stop and the later call agree on the time.
        const double stoppedAt = clock.now();
        int quits = 0;
        if (c.before == Before::signalPosted || c.before == Before::signalSaving) {
            controller->finishTakeBeforeQuit([&] { ++quits; });
        }
        // Without this step the quit's stop is only posted; with it the engine is already saving.
        // That is the difference between the two signal cases.
        if (c.before == Before::signalSaving) {
            clock.settle();
        }
        if (c.before == Before::streamStopped) {
            (*engines.last().onStreamStopped)(std::nullopt);
        }
        // Removes the "engine.stop" of a save that is already running, which is why that case
        // expects 0 new ones below and the others 1.
        takeLog();
        // Does not return to the loop: the stop, the wait for the engine and the handling of the
        // result all happen inside this call, so the log can be read without settling the clock.
        controller->finishTakeNow();
        const QStringList log = takeLog();
        EXPECT_EQ(engines.last().stopHost, stoppedAt);
        EXPECT_EQ(log.count(QStringLiteral("engine.stop")), c.before == Before::signalSaving ? 0 : 1);
        EXPECT_TRUE(log.contains(QStringLiteral("engine.awaitStop")));
        EXPECT_TRUE(log.contains(QStringLiteral("log: Vorlen: the recording was saved in /p/Take.vorlen")))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("editor /p/Take.vorlen")));
        // A quit that was waiting for the take is let go, once. The other two cases never asked
        // for one, so their count stays 0.
        EXPECT_EQ(quits, c.before == Before::signalPosted || c.before == Before::signalSaving ? 1 : 0);
        EXPECT_EQ(controller->state(), State::idle);
        // What the loop would still have run changes nothing.
        clock.settle();
        EXPECT_EQ(takeLog(), QStringList());
        EXPECT_EQ(quits, c.before == Before::signalPosted || c.before == Before::signalSaving ? 1 : 0);
        // The controller goes first and the clock is emptied afterwards, so the next case starts
        // without work left over from this one.
        controller.reset();
        clock.clear();
    }

    // Without a take nothing happens; a failed save keeps the take for the next start and says so in the log only.
    make();
    controller->finishTakeNow();
    EXPECT_EQ(takeLog(), QStringList());
    startTake();
    // The result that the waiting call gets, set in advance because no test code can run between
    // the stop and the wait.
    engines.last().awaitedSave = CaptureError::writerFailed(QStringLiteral("No space left on device")).toError();
    takeLog();
    controller->finishTakeNow();
    const QStringList failed = takeLog();
    expectKeptForRecovery(failed, engines.last().options->workFolder);
    EXPECT_EQ(controller->state(), State::idle);
}

TEST_F(RecorderTest, StreamThatStopsByItselfStopsTheTakeWithoutAsking)
{
    // The question is switched on and must still not appear: the stream has ended already, so
    // there is nothing left to confirm.
    setPref(Prefs::confirmBeforeStop, true);
    make();
    startTake();
    takeLog();
    (*engines.last().onStreamStopped)(CaptureError::writerFailed(QStringLiteral("No space left on device")).toError());
    clock.settle();
    // The reason goes to the log first; the take is then stopped in the usual order, so what was
    // captured before the failure can still be saved.
    EXPECT_EQ(takeLog(), (QStringList{"log: Vorlen: capture stream stopped: Could not write the recording: No space "
                                      "left on device",
                                      "engine.markStop", "pill.close", "engine.stop"}));
}

TEST_F(RecorderTest, HeadlessControllerReportsThroughItsHooksOnly)
{
    // Headless: no pill, alerts, questions, sounds or hotkeys, so errors have to arrive through
    // onRecordingFailed.
    make(true);
    Error reported;
    controller->onRecordingFailed = [&](const Error& error) { reported = error; };
    desktop.screenAllowed = false;
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    EXPECT_EQ(reported.message, QStringLiteral("No screen recording permission"));
    EXPECT_TRUE(engines.states.empty());
    EXPECT_EQ(controller->state(), State::idle);

    desktop.screenAllowed = true;
    // Ignored without an interface: the take is recording right after settling, with no second
    // having passed.
    setPref(Prefs::startCountdown, 3);
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    EXPECT_EQ(controller->state(), State::recording);
    controller->stopRecording(true);
    clock.settle();
    engines.last().completeStop(CaptureError::noFrames().toError());
    EXPECT_EQ(reported.message, QStringLiteral("No screen frames were captured."));
    // Covers both attempts, since the log was not emptied in between. The refused one left no
    // line, and the stop was not confirmed although it was requested as if from the pill.
    EXPECT_EQ(takeLog(), (QStringList{"toolbar.away", "engine.start", "engine.markStop", "engine.stop"}));
}

TEST_F(RecorderTest, CallbacksAfterTheControllerIsGoneDoNothing)
{
    make();
    startTake();
    PillModel* pill = controller->pill();
    // Copies, because the controller is about to go and the pill with its callbacks must not be
    // touched after that. They act like a window or an engine that still holds its callback.
    const std::function<void()> stop = pill->onStop;
    const std::function<void(const std::optional<Error>&)> stopped = *engines.last().onStreamStopped;
    controller.reset();
    // Drops whatever the teardown itself logged, so that the last check sees only the late calls.
    takeLog();
    stop();
    stopped(std::nullopt);
    // A second more, so that a timer left behind by the controller would fire here.
    clock.advance(1);
    EXPECT_EQ(takeLog(), QStringList());
}

} // namespace
} // namespace vorlen::recorderfakes
