#include "Recorder/DesktopRecorder.h"
#include "Core/Settings/PrefsStore.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/RecordingToolbarController.h"
#include "Recorder/RecordingToolbarView.h"
#include "Recorder/TeleprompterController.h"
#include "Recorder/TeleprompterPanel.h"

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
    const QString note = DesktopRecorder::toolsNote(true, false);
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

} // namespace
} // namespace vorlen
