#include "Recorder/TeleprompterController.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/TeleprompterPanel.h"
#include "Services/Recording/CaptureExclusions.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

class TeleprompterControllerTest : public testing::Test {
protected:
    void SetUp() override { CaptureExclusions::resetForTesting(); }
    void TearDown() override { CaptureExclusions::resetForTesting(); }

    ScopedPrefsFile prefs_;
};

// Shown, the panel is excluded from captures and its timer runs; Play scrolls the script; closing it with the
// window's close button stops playback as the toggle does, and showing it again keeps the place, paused.
TEST_F(TeleprompterControllerTest, PlayScrollsCloseStopsAndShowKeepsThePlace)
{
    TeleprompterController teleprompter;
    EXPECT_EQ(teleprompter.panel(), nullptr) << "made on the first show";
    teleprompter.show();
    TeleprompterPanel* panel = teleprompter.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Teleprompter"));
    EXPECT_EQ(panel->size(), QSize(520, 300));
    EXPECT_EQ(panel->minimumSize(), QSize(360, 180));
    EXPECT_TRUE(teleprompter.isTimerRunning());
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(std::uint32_t(panel->winId())));

    teleprompter.show();
    EXPECT_EQ(teleprompter.panel(), panel) << "a second show reuses the panel";

    EXPECT_EQ(panel->playButton()->accessibleName(), QStringLiteral("Play"));
    QTest::mouseClick(panel->playButton(), Qt::LeftButton);
    EXPECT_TRUE(teleprompter.model().isPlaying());
    EXPECT_EQ(panel->playButton()->accessibleName(), QStringLiteral("Pause"));
    // 40 points a second: about 20 points in half a second of real ticks.
    QTest::qWait(500);
    EXPECT_GT(teleprompter.model().offset(), 8);
    EXPECT_LT(teleprompter.model().offset(), 40);

    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(teleprompter.model().isPlaying());
    EXPECT_FALSE(teleprompter.isTimerRunning());
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(std::uint32_t(panel->winId())));
    const double place = teleprompter.model().offset();

    teleprompter.toggle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(teleprompter.model().isPlaying());
    EXPECT_EQ(teleprompter.model().offset(), place);
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_EQ(teleprompter.model().offset(), 0);
    teleprompter.toggle();
    EXPECT_FALSE(panel->isVisible());
}

// Typing in the editor stores the script at once; Play while editing goes back to reading; the speed slider, text
// size and mirror write the model.
TEST_F(TeleprompterControllerTest, EditingStoresTheScriptAndPlayEndsIt)
{
    TeleprompterController teleprompter;
    teleprompter.show();
    TeleprompterPanel* panel = teleprompter.panel();
    QTest::mouseClick(panel->editButton(), Qt::LeftButton);
    ASSERT_TRUE(teleprompter.model().isEditing());
    EXPECT_TRUE(panel->editor()->isVisible());
    EXPECT_FALSE(panel->scriptView()->isVisible());
    panel->editor()->selectAll();
    QTest::keyClicks(panel->editor(), QStringLiteral("Hello and welcome"));
    EXPECT_EQ(teleprompter.model().text(), QStringLiteral("Hello and welcome"));
    EXPECT_EQ(Prefs::value(Prefs::teleprompterText), QStringLiteral("Hello and welcome"));

    QTest::mouseClick(panel->playButton(), Qt::LeftButton);
    EXPECT_FALSE(teleprompter.model().isEditing());
    EXPECT_TRUE(panel->scriptView()->isVisible());

    panel->speedSlider()->setValue(120);
    EXPECT_EQ(Prefs::value(Prefs::teleprompterSpeed), 120);
    panel->textSizeStepper()->stepUp();
    EXPECT_EQ(teleprompter.model().fontSize(), 32);
    QTest::mouseClick(panel->mirrorButton(), Qt::LeftButton);
    EXPECT_TRUE(teleprompter.model().isMirrored());
    EXPECT_EQ(panel->mirrorButton()->accessibleName(), QStringLiteral("Mirror"));
}

// A stored speed beyond the slider's range is kept until the person moves the slider.
TEST_F(TeleprompterControllerTest, StoredSpeedBeyondTheSliderIsKept)
{
    ASSERT_TRUE(Prefs::set(Prefs::teleprompterSpeed, 300.0));
    TeleprompterController teleprompter;
    teleprompter.show();
    EXPECT_EQ(teleprompter.model().speed(), 300);
    EXPECT_EQ(teleprompter.panel()->speedSlider()->value(), 200);
    teleprompter.model().setOffset(0);
    EXPECT_EQ(Prefs::value(Prefs::teleprompterSpeed), 300);
}

} // namespace
} // namespace vorlen
