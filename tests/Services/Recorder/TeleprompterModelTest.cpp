/*
 * Exercises the teleprompter's state without a window: which values persist through the
 * preferences, how ticks move the offset, how playing and editing affect each other, and where the
 * window first appears. Tests that build a model set up a ScopedPrefsFile first, and stored values
 * are put in place before the model that should show them. Ticks are called by hand, so no timer
 * or waiting is involved.
 */
#include "Services/Recorder/TeleprompterModel.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Script, speed and text size come back in a new model (a restart); offset, playing, editing and mirroring do not.
TEST(TeleprompterModelTest, ScriptSpeedAndSizeSurviveARestartTheRestStartsOver)
{
    ScopedPrefsFile prefs;
    {
        TeleprompterModel model;
        EXPECT_TRUE(model.text().startsWith(QStringLiteral("Welcome to Vorlen.\n\nPaste your script here")));
        EXPECT_EQ(model.speed(), 40);
        EXPECT_EQ(model.fontSize(), 30);
        model.setText(QStringLiteral("Line one\nLine two"));
        model.setSpeed(75);
        model.setFontSize(44);
        model.setPlaying(true);
        model.setMirrored(true);
        model.setEditing(true);
        model.setOffset(300);
    }
    // Setting the store's own path again stands in for the restart, before a second model is built
    // from what was saved.
    PrefsStore::standard().setFilePathForTesting(PrefsStore::standard().filePath());
    const TeleprompterModel again;
    EXPECT_EQ(again.text(), QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(again.speed(), 75);
    EXPECT_EQ(again.fontSize(), 44);
    EXPECT_EQ(again.offset(), 0);
    EXPECT_FALSE(again.isPlaying());
    EXPECT_FALSE(again.isEditing());
    EXPECT_FALSE(again.isMirrored());
}

// Values written outside the program are used as they are, beyond the controls' ranges.
TEST(TeleprompterModelTest, StoredValuesOutsideTheControlsRangesAreUsedUnchanged)
{
    ScopedPrefsFile prefs;
    ASSERT_TRUE(Prefs::set(Prefs::teleprompterSpeed, 300.0));
    ASSERT_TRUE(Prefs::set(Prefs::teleprompterFontSize, 10.0));
    TeleprompterModel model;
    EXPECT_EQ(model.speed(), 300);
    EXPECT_EQ(model.fontSize(), 10);
    model.setPlaying(true);
    model.tick();
    // One tick at the stored speed moves 300 / 30 = 10, so the value drives scrolling unclamped
    // too.
    EXPECT_DOUBLE_EQ(model.offset(), 10);
}

TEST(TeleprompterModelTest, TicksMoveBySpeedOverThirtyOnlyWhilePlayingAndNeverStop)
{
    ScopedPrefsFile prefs;
    TeleprompterModel model;
    model.tick();
    EXPECT_EQ(model.offset(), 0) << "paused";
    model.togglePlaying();
    for (int tick = 0; tick < 30; ++tick) {
        model.tick();
    }
    // Thirty steps of 40 / 30 add up to 40 only within rounding, hence the tolerance.
    EXPECT_NEAR(model.offset(), 40, 1e-9) << "40 points a second";
    for (const double speed : {5.0, 200.0}) {
        // Ticks add to the current offset, so it goes back to 0 for each speed; one tick then
        // gives 5 / 30 ≈ 0.167 or 200 / 30 ≈ 6.67.
        model.setOffset(0);
        model.setSpeed(speed);
        model.tick();
        EXPECT_NEAR(model.offset(), speed / 30, 1e-12);
    }
    // No end of script: it keeps moving far past any text.
    model.setOffset(1e6);
    model.tick();
    EXPECT_GT(model.offset(), 1e6);
    model.setOffset(0);
    EXPECT_TRUE(model.isPlaying()) << "back to start leaves playback as it was";
}

TEST(TeleprompterModelTest, PlayEndsEditingButEditingDoesNotStopPlay)
{
    ScopedPrefsFile prefs;
    TeleprompterModel model;
    int changes = 0;
    model.onChange = [&changes] { ++changes; };
    model.setEditing(true);
    model.togglePlaying();
    EXPECT_TRUE(model.isPlaying());
    EXPECT_FALSE(model.isEditing());
    model.setEditing(true);
    EXPECT_TRUE(model.isPlaying());
    model.togglePlaying();
    EXPECT_FALSE(model.isPlaying());
    // One change for each of the four calls: the first togglePlaying() alters both playing and
    // editing but is reported once.
    EXPECT_EQ(changes, 4);
}

TEST(TeleprompterModelTest, FirstFrameIsCentredThirtyPointsUnderTheTopOfTheVisibleArea)
{
    // x = (1920 - 520) / 2 = 700 and y = 0 + 30. The area's own origin counts as well: below, x =
    // 1920 + (1280 - 520) / 2 = 2300 and y = 28 + 30 = 58.
    EXPECT_EQ(TeleprompterModel::firstFrame(QRect(0, 0, 1920, 1080)), QRect(700, 30, 520, 300));
    // A second screen to the right, under a 28-point panel.
    EXPECT_EQ(TeleprompterModel::firstFrame(QRect(1920, 28, 1280, 1024)), QRect(2300, 58, 520, 300));
}

} // namespace
} // namespace vorlen
