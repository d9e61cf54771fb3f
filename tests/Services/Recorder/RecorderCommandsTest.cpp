/*
 * Runs the recorder controller against fakes that write what they are asked to do into one shared
 * log, then compares that log, order included, with what is expected. Input comes as global
 * commands, toolbar callbacks and answers from the fake pickers. Results are read from the log,
 * the pickers, the engines and the toolbar model. A test calls make() to build the controller
 * before using it, and sets stored preferences ahead of that. takeLog() returns the entries and
 * empties the log, and clock.settle() lets deferred work finish before its results are read.
 */
#include "RecorderFixture.h"

#include <gtest/gtest.h>

namespace vorlen::recorderfakes {
namespace {

using State = RecorderController::State;

struct CommandCase {
    const char* name;
    GlobalCommand::Case command;
    bool whileRecording;
    // The complete log expected, in order. An empty list means that the command must be ignored.
    QStringList effects;
};

class GlobalCommandTest : public RecorderTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(GlobalCommandTest, RunsTheCommand)
{
    make();
    if (GetParam().whileRecording) {
        startTake();
    }
    // Drops what building the controller and starting the take have logged, so that only the
    // command's own effects are compared.
    takeLog();
    controller->perform(GetParam().command);
    clock.settle();
    EXPECT_EQ(takeLog(), GetParam().effects);
}

// Permission is asked before anything visible changes, and the start sound comes only after the
// engine has been started.
const QStringList kCommandStart{"permission.screen", "toolbar.away",  "pill.show on 1",
                                "engine.start",      "sound.started", "hotkeys.reload"};

// During a take, commands that would begin another recording or show the toolbar do nothing, while
// the screenshot commands still open their pickers. The picker commands show the toolbar and ask
// for no permission at this stage; the capture commands ask for screen permission first and do not
// show the toolbar. Stopping marks the stop before the pill closes, and only then stops the
// engine.
INSTANTIATE_TEST_SUITE_P(
    Rows, GlobalCommandTest,
    testing::Values(
        CommandCase{"openMainPanel", GlobalCommand::openMainPanel, false, {"toolbar.show"}},
        CommandCase{"showRecordingToolbar", GlobalCommand::showRecordingToolbar, false, {"toolbar.show"}},
        CommandCase{"toolbarNotDuringATake", GlobalCommand::openMainPanel, true, {}},
        CommandCase{"stopWithoutTake", GlobalCommand::stopRecording, false, {}},
        CommandCase{"pauseWithoutTake", GlobalCommand::pauseResume, false, {}},
        CommandCase{"flagWithoutTake", GlobalCommand::flagMistake, false, {}},
        CommandCase{"pauseDuringTake", GlobalCommand::pauseResume, true, {"engine.pause"}},
        CommandCase{"flagDuringTake", GlobalCommand::flagMistake, true, {"engine.flag"}},
        CommandCase{
            "stopDuringTake", GlobalCommand::stopRecording, true, {"engine.markStop", "pill.close", "engine.stop"}},
        CommandCase{"recordCurrentScreen", GlobalCommand::recordCurrentScreen, false, kCommandStart},
        CommandCase{"recordSystemAudio", GlobalCommand::recordSystemAudio, false, kCommandStart},
        CommandCase{"recordDuringTake", GlobalCommand::recordCurrentScreen, true, {}},
        CommandCase{"topmostWindowWithNone", GlobalCommand::recordTopmostWindow, false, {"sound.beep"}},
        CommandCase{"recordSelectArea", GlobalCommand::recordSelectArea, false, {"picker.start area", "toolbar.above"}},
        CommandCase{"selectAreaDuringTake", GlobalCommand::recordSelectArea, true, {}},
        CommandCase{"pickerDisplay",
                    GlobalCommand::pickerDisplay,
                    false,
                    {"toolbar.show", "picker.start display", "toolbar.above"}},
        CommandCase{"pickerWindow",
                    GlobalCommand::pickerWindow,
                    false,
                    {"toolbar.show", "picker.start window", "toolbar.above"}},
        CommandCase{"pickerAreaDuringTake", GlobalCommand::pickerArea, true, {}},
        CommandCase{"captureDisplay",
                    GlobalCommand::captureDisplay,
                    false,
                    {"permission.screen", "picker.start display", "toolbar.above"}},
        CommandCase{"captureWindowDuringTake",
                    GlobalCommand::captureWindow,
                    true,
                    {"permission.screen", "picker.start window", "toolbar.above"}},
        CommandCase{"captureText",
                    GlobalCommand::captureText,
                    false,
                    {"permission.screen", "picker.start area", "toolbar.above"}},
        CommandCase{"pinLastScreenshot", GlobalCommand::pinLastScreenshot, true, {"pin"}},
        CommandCase{"toggleMagnifier", GlobalCommand::toggleMagnifier, false, {"magnifier.toggle"}},
        CommandCase{"toggleTeleprompter", GlobalCommand::toggleTeleprompter, true, {"teleprompter.toggle"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RecorderTest, RefusedScreenPermissionStartsNoPicker)
{
    make();
    // Both calls below must ask again, hence two permission entries: a refusal is not remembered.
    // No picker.start may follow either of them.
    desktop.screenAllowed = false;
    controller->captureScreenshot(ScreenshotMode::area);
    controller->perform(GlobalCommand::scrollCapture);
    EXPECT_EQ(takeLog(), (QStringList{"permission.screen", "permission.screen"}));
    EXPECT_TRUE(pickers.pickers.empty());
}

TEST_F(RecorderTest, TopmostWindowIsRecordedWhenThereIsOne)
{
    make();
    // The list runs from the front window to the back one, so 77 has to be chosen and 78 ignored.
    desktop.windows = {WindowInfo{77, QRectF(2000, 100, 400, 300), QStringLiteral("Editor"), 42, QStringLiteral("a")},
                       WindowInfo{78, QRectF(10, 10, 400, 300), QStringLiteral("Other"), 43, QStringLiteral("b")}};
    controller->perform(GlobalCommand::recordTopmostWindow);
    clock.settle();
    EXPECT_EQ(engines.last().options->target.kind, CaptureTarget::Kind::window);
    EXPECT_EQ(engines.last().options->target.windowID, 77u);
}

struct ScreenshotCase {
    const char* name;
    ScreenshotMode mode;
    QString picker;
    // Compared in full only for the area picker. For display and window pickers just the purpose
    // counts, so those rows leave the flags out.
    AreaPickerConfig config;
};

class ScreenshotEntryTest : public RecorderTest, public testing::WithParamInterface<ScreenshotCase> {};

TEST_P(ScreenshotEntryTest, OpensThePickerForTheMode)
{
    make();
    controller->captureScreenshot(GetParam().mode);
    ASSERT_EQ(pickers.pickers.size(), 1u);
    EXPECT_EQ(pickers.last().kind, GetParam().picker);
    EXPECT_EQ(pickers.last().purpose, GetParam().config.purpose);
    if (GetParam().picker == QStringLiteral("area")) {
        EXPECT_EQ(pickers.last().config, GetParam().config);
    }
}

// The rows area and areaWithControls differ only in the first flag after the purpose. Scroll sets
// that flag too, and has a purpose of its own, as text does.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenshotEntryTest,
    testing::Values(ScreenshotCase{"display", ScreenshotMode::display, "display", {PickPurpose::screenshot}},
                    ScreenshotCase{"window", ScreenshotMode::window, "window", {PickPurpose::screenshot}},
                    ScreenshotCase{
                        "area", ScreenshotMode::area, "area", {PickPurpose::screenshot, false, false, false}},
                    ScreenshotCase{"areaWithControls",
                                   ScreenshotMode::areaWithControls,
                                   "area",
                                   {PickPurpose::screenshot, true, false, false}},
                    ScreenshotCase{"scroll", ScreenshotMode::scroll, "area", {PickPurpose::scroll, true, false, false}},
                    ScreenshotCase{"text", ScreenshotMode::text, "area", {PickPurpose::text, false, false, false}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ScreenshotModeTest, RawValuesAreTheCaseNames)
{
    EXPECT_EQ(screenshotModeFromRaw(QStringLiteral("areaWithControls")), ScreenshotMode::areaWithControls);
    EXPECT_EQ(rawValue(ScreenshotMode::scroll), QStringLiteral("scroll"));
    // The lookup is case-sensitive, and an unknown name gives no value rather than a default mode.
    EXPECT_EQ(screenshotModeFromRaw(QStringLiteral("Area")), std::nullopt);
}

TEST_F(RecorderTest, ASecondPickerCancelsTheFirstAndThePickLowersTheToolbar)
{
    make();
    controller->perform(GlobalCommand::pickerDisplay);
    controller->perform(GlobalCommand::pickerWindow);
    // The first picker is cancelled and the toolbar lowered before the second picker starts and
    // raises it again. In another order the toolbar would end up below the new picker.
    EXPECT_EQ(takeLog(),
              (QStringList{"toolbar.show", "picker.start display", "toolbar.above", "toolbar.show",
                           "picker.cancel display", "toolbar.floating", "picker.start window", "toolbar.above"}));
    EXPECT_TRUE(pickers.pickers.at(0)->isCancelled);
    EXPECT_TRUE(chrome.isToolbarAbovePickers);

    // The first picker's late answer changes nothing.
    pickers.pickers.at(0)->callbacks.onCancel();
    // If the stale answer were accepted, the toolbar would drop and the second picker would no
    // longer count as active.
    EXPECT_TRUE(chrome.isToolbarAbovePickers);
    EXPECT_TRUE(controller->hasActivePicker());

    pickers.last().callbacks.onWindow(
        WindowInfo{9, QRectF(100, 100, 640, 480), QStringLiteral("Notes"), 5, QStringLiteral("Notes")});
    clock.settle();
    // A pick ends the picker as a cancel does, and then also starts a recording of the picked
    // window.
    EXPECT_FALSE(chrome.isToolbarAbovePickers);
    EXPECT_FALSE(controller->hasActivePicker());
    EXPECT_EQ(engines.last().options->target.windowID, 9u);
}

TEST_F(RecorderTest, APickedAreaIsCutToItsScreenAndThePillKeepsClearOfIt)
{
    make();
    controller->perform(GlobalCommand::recordSelectArea);
    // The area is rounded outward and cut to the 1920 by 1080 screen. It starts at 1800 and 1000,
    // and its far edges at 2100.4 and 1200.6 are cut to 1920 and 1080, which leaves 120 by 80.
    pickers.last().callbacks.onArea(QRectF(1800.4, 1000.6, 300, 200), desktop.screens.front());
    clock.settle();
    const CaptureTarget& target = engines.last().options->target;
    EXPECT_EQ(target.kind, CaptureTarget::Kind::area);
    EXPECT_EQ(target.rect, QRectF(1800, 1000, 120, 80));
    EXPECT_EQ(target.name, QStringLiteral("Area"));
    EXPECT_EQ(target.displayID, 1u);
    // The pill is given the cut area, not the one that was picked.
    EXPECT_TRUE(log.contains(QStringLiteral("pill.show on 1 avoiding 1800,1000 120x80")));
    EXPECT_TRUE(pickers.last().config.remembersArea);
}

TEST_F(RecorderTest, ScrollCaptureStartsOnTheAreaCutToItsScreen)
{
    make();
    controller->captureScreenshot(ScreenshotMode::scroll);
    // From -50 to 250.5 becomes 0 to 251 after the cut and the outward rounding. Vertically 10 to
    // 210 is whole already and stays 200 high.
    pickers.last().callbacks.onArea(QRectF(-50, 10, 300.5, 200), desktop.screens.front());
    EXPECT_EQ(takeLog().last(), QStringLiteral("scroll 0,10 251x200 on 1"));
}

TEST_F(RecorderTest, ScreenshotPickerCapturesWhatWasPicked)
{
    make();
    controller->selectMode(ToolbarModel::Mode::screenshot);
    // Choosing the mode opens the area picker at once. Its second flag is set here, unlike in a
    // plain area screenshot, and this picker is then answered with a whole display.
    EXPECT_EQ(pickers.last().config, (AreaPickerConfig{PickPurpose::screenshot, false, true, false}));
    pickers.last().callbacks.onDisplay(desktop.screens.at(1));
    // The shot is deferred: nothing is captured inside the callback, only once the clock has
    // settled. No engine may start for it.
    EXPECT_TRUE(pickers.shots.empty());
    clock.settle();
    ASSERT_EQ(pickers.shots.size(), 1u);
    EXPECT_EQ(pickers.shots.front().displayID, 2u);
    EXPECT_TRUE(engines.states.empty());
}

TEST_F(RecorderTest, PickerAreaWhileStartingSelectsTheModeWithoutShowingTheToolbar)
{
    // The countdown keeps the take in its starting phase after settle(), so the command arrives
    // before recording has begun.
    setPref(Prefs::startCountdown, 3);
    make();
    controller->startRecording(recorderDisplayTarget());
    clock.settle();
    takeLog();
    controller->perform(GlobalCommand::pickerArea);
    // When idle, the picker commands log toolbar.show first. Here that entry must be missing,
    // although the mode still changes.
    EXPECT_EQ(takeLog(), (QStringList{"picker.start area", "toolbar.above"}));
    EXPECT_EQ(controller->toolbarModel().mode(), ToolbarModel::Mode::area);
}

TEST_F(RecorderTest, DeviceModePicksFromTheDeviceMenuAndRecordsWithoutScreenPermission)
{
    make();
    controller->selectMode(ToolbarModel::Mode::device);
    // Device mode opens a menu instead of a picker, and the fake keeps the menu's callback. It is
    // asserted because it is called below.
    ASSERT_TRUE(chrome.devicePick);
    CaptureTarget device;
    device.kind = CaptureTarget::Kind::device;
    device.deviceID = QStringLiteral("phone-1");
    // Empties the log, so the permission check below covers only what follows the pick.
    takeLog();
    chrome.devicePick(device);
    clock.settle();
    EXPECT_FALSE(log.contains(QStringLiteral("permission.screen")));
    EXPECT_EQ(controller->state(), State::recording);
}

struct StoredModeCase {
    const char* name;
    QString stored;
    ToolbarModel::Mode expected;
};

class StoredModeTest : public RecorderTest, public testing::WithParamInterface<StoredModeCase> {};

TEST_P(StoredModeTest, ANewControllerStartsInTheRememberedMode)
{
    // Must be stored before make(), since the controller reads the mode while it is being built.
    setPref(Prefs::toolbarMode, GetParam().stored);
    make();
    EXPECT_EQ(controller->toolbarModel().mode(), GetParam().expected);
    // Restoring the area mode only selects it. Choosing the same mode in the toolbar would open a
    // picker.
    EXPECT_TRUE(pickers.pickers.empty());
}

// Names must match exactly, so "Device" falls back to display just as an empty value does.
INSTANTIATE_TEST_SUITE_P(Rows, StoredModeTest,
                         testing::Values(StoredModeCase{"device", "device", ToolbarModel::Mode::device},
                                         StoredModeCase{"area", "area", ToolbarModel::Mode::area},
                                         StoredModeCase{"otherCase", "Device", ToolbarModel::Mode::display},
                                         StoredModeCase{"empty", "", ToolbarModel::Mode::display}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RecorderTest, ChoosingAModeRemembersIt)
{
    make();
    controller->toolbarModel().onMode(ToolbarModel::Mode::window);
    EXPECT_EQ(Prefs::value(Prefs::toolbarMode), QStringLiteral("window"));
    // The first controller is gone before the second is built, so the mode can only come from the
    // stored preference.
    controller.reset();
    make();
    EXPECT_EQ(controller->toolbarModel().mode(), ToolbarModel::Mode::window);
}

TEST_F(RecorderTest, ToolbarButtonsReachTheController)
{
    make();
    ToolbarModel& model = controller->toolbarModel();
    model.onMode(ToolbarModel::Mode::area);
    // Closing while the area picker is open cancels that picker and lowers the toolbar before
    // sending it away, which accounts for the third to fifth log entries.
    model.onClose();
    model.onCamera();
    model.onSystemAudio();
    model.onMicrophone();
    model.onFolder();
    model.onSettings();
    // Text capture asks for screen permission before its area picker opens, while the area mode
    // chosen above opens one without asking.
    model.onTextCapture();
    EXPECT_EQ(takeLog(),
              (QStringList{"picker.start area", "toolbar.above", "picker.cancel area", "toolbar.floating",
                           "toolbar.away", "menu.camera", "menu.systemAudio", "menu.microphone", "menu.folder",
                           "settings", "permission.screen", "picker.start area", "toolbar.above"}));
    EXPECT_EQ(pickers.last().config, (AreaPickerConfig{PickPurpose::text, false, false, false}));
}

TEST_F(RecorderTest, HeadlessControllerLeavesTheToolbarUnwired)
{
    setPref(Prefs::toolbarMode, QStringLiteral("area"));
    make(true);
    // A headless controller neither reads the stored area mode nor reacts to the toolbar, so this
    // call must leave the log empty.
    controller->toolbarModel().onClose();
    EXPECT_EQ(controller->toolbarModel().mode(), ToolbarModel::Mode::display);
    EXPECT_EQ(takeLog(), QStringList());
}

TEST_F(RecorderTest, PickerAnswersAfterTheControllerIsGoneDoNothing)
{
    make();
    controller->perform(GlobalCommand::captureDisplay);
    // A copy, because the callbacks are called after the controller has been destroyed.
    const PickerCallbacks callbacks = pickers.last().callbacks;
    controller.reset();
    // Discards whatever the teardown itself logged, so the late answers are judged alone.
    takeLog();
    callbacks.onDisplay(desktop.screens.front());
    callbacks.onCancel();
    // Settling also catches an effect that a late answer might only have queued, such as the
    // deferred screenshot.
    clock.settle();
    EXPECT_EQ(takeLog(), (QStringList()));
    EXPECT_TRUE(pickers.shots.empty());
}

} // namespace
} // namespace vorlen::recorderfakes
