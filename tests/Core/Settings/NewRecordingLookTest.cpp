/*
 * Checks how the look remembered for new recordings is stored, read back, handed to new projects
 * and applied to an existing one. The tests share one sample look and start from an empty store,
 * which they rely on `prefs_` to give them. They switch `Prefs::rememberLook` and the stored look
 * separately, because a look is used only when both are in place.
 */
#include "Core/Settings/NewRecordingLook.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsDefaults.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorlen {
namespace {

StylePreset lastLook()
{
    StylePreset look;
    look.name = QStringLiteral("Last look");
    look.background.kind = BackgroundKind::none;
    look.canvas.preset = AspectPreset::reels;
    // Set explicitly because the field is optional and a later test writes through
    // `look.autoZoom->intensity`.
    look.autoZoom = AutoZoomSettings();
    return look;
}

class NewRecordingLookTest : public testing::Test {
protected:
    ScopedPrefsFile prefs_;
};

TEST_F(NewRecordingLookTest, ReadsTheStoredLookAsObjectOrText)
{
    EXPECT_FALSE(NewRecordingLook::saved().has_value());
    ASSERT_TRUE(NewRecordingLook::setSaved(lastLook()).has_value());
    EXPECT_EQ(NewRecordingLook::saved(), lastLook());

    // Overwrites the object with the same look as compact JSON text, so the next read can only
    // succeed by parsing that text.
    ASSERT_TRUE(Prefs::set(NewRecordingLook::savedKey, JSONValue(QString::fromUtf8(lastLook().toJSON().compact())))
                    .has_value());
    EXPECT_EQ(NewRecordingLook::saved(), lastLook());

    ASSERT_TRUE(Prefs::set(NewRecordingLook::savedKey, JSONValue("{not json")).has_value());
    EXPECT_FALSE(NewRecordingLook::saved().has_value());
}

TEST_F(NewRecordingLookTest, ALookThatCannotBeEncodedRemovesTheEntry)
{
    ASSERT_TRUE(NewRecordingLook::setSaved(lastLook()).has_value());
    StylePreset broken = lastLook();
    // NaN has no JSON form. `setSaved` still reports success, but the good look stored just before
    // is removed, so an outdated look cannot pass for the latest one.
    broken.screen.radius = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(NewRecordingLook::setSaved(broken).has_value());
    EXPECT_FALSE(NewRecordingLook::saved().has_value());
}

TEST_F(NewRecordingLookTest, NewProjectsTakeTheLookOnlyWhenThePreferenceAndTheCallerAskForIt)
{
    RecordingInfo recording;
    recording.duration = 5;
    const auto lookOf = [&](bool rememberedLook) {
        return ProjectBundle::makeProject(recording, QStringLiteral("P"), readNewProjectDefaults(rememberedLook));
    };
    EXPECT_FALSE(readNewProjectDefaults(true).look.has_value());

    ASSERT_TRUE(NewRecordingLook::setSaved(lastLook()).has_value());
    // The preference wins over the caller: a look is stored and asked for, yet none is given.
    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, false).has_value());
    EXPECT_FALSE(readNewProjectDefaults(true).look.has_value());

    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, true).has_value());
    EXPECT_FALSE(readNewProjectDefaults(false).look.has_value());
    ASSERT_TRUE(readNewProjectDefaults(true).look.has_value());
    // Both projects come from the same recording, so a difference between them can only come from
    // the look. The look asks for a reels canvas, and the canvas must still match.
    const Project before = lookOf(false);
    const Project project = lookOf(true);
    EXPECT_EQ(project.background.kind, BackgroundKind::none);
    EXPECT_EQ(project.canvas, before.canvas);
}

TEST_F(NewRecordingLookTest, ApplyingTakesEverythingButTheCanvasAndOnlyWhenSwitchedOnAndStored)
{
    Project project(QStringLiteral("P"));
    // Differs from the look's reels preset, so an overwritten canvas would show in the last check.
    project.canvas.preset = AspectPreset::square;
    const Project untouched = project;
    EXPECT_FALSE(NewRecordingLook::apply(project)); // nothing stored
    EXPECT_EQ(project, untouched);

    StylePreset look = lastLook();
    look.autoZoom->intensity = 3;
    ASSERT_TRUE(NewRecordingLook::setSaved(look).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, false).has_value());
    EXPECT_FALSE(NewRecordingLook::apply(project));
    EXPECT_EQ(project, untouched);

    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, true).has_value());
    EXPECT_TRUE(NewRecordingLook::apply(project));
    EXPECT_EQ(project.background.kind, BackgroundKind::none);
    EXPECT_EQ(project.autoZoom.intensity, 3);
    EXPECT_EQ(project.canvas, untouched.canvas); // the look's reels canvas stays out
}

} // namespace
} // namespace vorlen
