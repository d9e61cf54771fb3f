#include "Recorder/DesktopRecorder.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/RecordingPillPanel.h"
#include "Recorder/RecordingToolbarController.h"
#include "Recorder/RecordingToolbarView.h"
#include "Recorder/TeleprompterController.h"
#include "Recorder/TeleprompterPanel.h"
#include "Services/Recorder/PillModel.h"
#include "Services/Recorder/ToolbarRules.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The recorder as the application holds it: the toolbar comes up, its close button puts it away, and the
// recorder goes with its toolbar still feeding the model's levels (the order of that teardown once freed the model
// under the toolbar).
TEST(DesktopRecorderTest, ToolbarShowsClosesAndGoesWithTheRecorder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrefsStore::standard().setFilePathForTesting(folder.filePath(QStringLiteral("preferences.json")));
    auto recorder = std::make_unique<DesktopRecorder>(
        DesktopRecorderHooks{},
        DesktopRecorderAddresses{QStringLiteral(":nowhere"), QStringLiteral("unix:") + folder.filePath("none")});
    recorder->controller().showToolbar();
    ASSERT_TRUE(recorder->toolbar().isShown());
    EXPECT_FALSE(recorder->toolbar().view()->note().isEmpty()) << "the toolbar says what this desktop records";
    QTest::mouseClick(recorder->toolbar().view()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(recorder->toolbar().isShown());
    recorder->controller().showToolbar();
    recorder.reset();
}

// The teleprompter's hot key toggles it, the menu's item only shows it; while it is on screen the toolbar says that
// recordings of the screen will show it, and says so no more once its close button put it away.
TEST(DesktopRecorderTest, TeleprompterTogglesAndTheToolbarSaysItIsRecorded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrefsStore::standard().setFilePathForTesting(folder.filePath(QStringLiteral("preferences.json")));
    DesktopRecorder recorder(
        DesktopRecorderHooks{},
        DesktopRecorderAddresses{QStringLiteral(":nowhere"), QStringLiteral("unix:") + folder.filePath("none")});
    recorder.controller().showToolbar();
    // The test's desktop is no X server: nothing says it can leave the teleprompter out.
    EXPECT_TRUE(DesktopRecorder::toolsNote(true, true, true).isEmpty());
    const QString note = DesktopRecorder::toolsNote(true, false, false);
    EXPECT_FALSE(recorder.toolbar().view()->note().contains(note));
    recorder.controller().perform(GlobalCommand::toggleTeleprompter);
    ASSERT_TRUE(recorder.teleprompter().isShown());
    EXPECT_TRUE(recorder.toolbar().view()->note().contains(note));
    recorder.showTeleprompter();
    EXPECT_TRUE(recorder.teleprompter().isShown()) << "the menu item never hides it";
    recorder.teleprompter().panel()->close();
    EXPECT_FALSE(recorder.teleprompter().isShown());
    EXPECT_FALSE(recorder.toolbar().view()->note().contains(note));
    recorder.controller().perform(GlobalCommand::toggleTeleprompter);
    EXPECT_TRUE(recorder.teleprompter().isShown());
    recorder.controller().perform(GlobalCommand::toggleTeleprompter);
    EXPECT_FALSE(recorder.teleprompter().isShown());
}

// "Keep recording overlays outside the capture area" decides where an area take's pill goes: over the area at the
// top centre when off, clear of it when on.
TEST(DesktopRecorderTest, ThePillKeepsClearOfTheAreaOnlyWhenTheSettingSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrefsStore::standard().setFilePathForTesting(folder.filePath(QStringLiteral("preferences.json")));
    DesktopRecorder recorder(
        DesktopRecorderHooks{},
        DesktopRecorderAddresses{QStringLiteral(":nowhere"), QStringLiteral("unix:") + folder.filePath("none")});
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    const DisplayInfo screen{1, QStringLiteral("Screen"), QRectF(geometry), QRectF(geometry), 1};
    // An area along the top of the screen (y upward), under where the pill sits by default.
    const QRectF area(geometry.x() + 40, geometry.y() + geometry.height() * 0.5, geometry.width() - 80,
                      geometry.height() * 0.5);
    const QPointF overArea = ToolbarRules::pillOrigin(screen.visibleFrame, area, false);
    const QPointF clearOfArea = ToolbarRules::pillOrigin(screen.visibleFrame, area, true);
    ASSERT_NE(overArea, clearOfArea) << "the area must lie where the pill would go";

    for (const bool keepOutside : {false, true}) {
        SCOPED_TRACE(keepOutside);
        ASSERT_TRUE(Prefs::set(Prefs::keepOverlaysOutside, keepOutside).has_value());
        PillModel pill;
        recorder.chromeForTesting().showPill(pill, screen, area);
        ASSERT_NE(recorder.pillPanel(), nullptr);
        EXPECT_EQ(recorder.pillPanel()->pos(),
                  ChromeGeometry::panelPosition(keepOutside ? clearOfArea : overArea, ToolbarRules::kPillHeight));
        recorder.chromeForTesting().closePill(pill);
    }
}

// The toolbar's device mode opens the device menu, and a device chosen there is what the recorder is handed to
// record (this desktop offers phone mirror windows, so one stands in).
TEST(DesktopRecorderTest, TheDeviceModesPickReachesTheRecorder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrefsStore::standard().setFilePathForTesting(folder.filePath(QStringLiteral("preferences.json")));
    DesktopRecorder recorder(
        DesktopRecorderHooks{},
        DesktopRecorderAddresses{QStringLiteral(":nowhere"), QStringLiteral("unix:") + folder.filePath("none")});
    recorder.controller().showToolbar();
    recorder.controller().selectMode(ToolbarModel::Mode::device);
    ASSERT_NE(recorder.toolbar().openMenu(), nullptr) << "the device mode opened no menu";
    recorder.toolbar().openMenu()->close();

    WindowInfo simulator;
    simulator.id = 4242;
    simulator.frame = QRectF(100, 100, 400, 800);
    simulator.ownerName = QStringLiteral("scrcpy");
    simulator.title = QStringLiteral("Pocket 15");
    DisplayInfo screen;
    screen.id = 7;
    screen.frame = QRectF(0, 0, 1280, 1024);
    screen.visibleFrame = screen.frame;
    std::vector<CaptureTarget> picked;
    recorder.toolbar().showDeviceMenu([&](const CaptureTarget& target) { picked.push_back(target); }, {simulator},
                                      {screen}, screen.id);
    QMenu* menu = recorder.toolbar().openMenu();
    ASSERT_NE(menu, nullptr);
    // The section's title is shown whole, though every item is shorter.
    EXPECT_GE(menu->width(), menu->fontMetrics().horizontalAdvance(QStringLiteral("Phone mirrors & emulators")) + 20);
    QAction* device = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Pocket 15")) {
            device = action;
        }
    }
    ASSERT_NE(device, nullptr);
    device->trigger();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].kind, CaptureTarget::Kind::window);
    EXPECT_EQ(picked[0].windowID, 4242u);
    EXPECT_EQ(picked[0].name, QStringLiteral("Pocket 15"));
}

} // namespace
} // namespace vorlen
