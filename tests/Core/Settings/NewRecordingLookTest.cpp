#include "Core/Settings/NewRecordingLook.h"

#include "Core/Document/Project.h"
#include "Core/ScopedPrefsFile.h"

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
    broken.screen.radius = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(NewRecordingLook::setSaved(broken).has_value());
    EXPECT_FALSE(NewRecordingLook::saved().has_value());
}

TEST_F(NewRecordingLookTest, ApplyKeepsTheCanvasAndHonoursThePreference)
{
    Project project(QStringLiteral("P"));
    const Project before = project;
    EXPECT_FALSE(NewRecordingLook::apply(project));
    EXPECT_EQ(project, before);

    ASSERT_TRUE(NewRecordingLook::setSaved(lastLook()).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, false).has_value());
    EXPECT_FALSE(NewRecordingLook::apply(project));
    EXPECT_EQ(project, before);

    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, true).has_value());
    EXPECT_TRUE(NewRecordingLook::apply(project));
    EXPECT_EQ(project.background.kind, BackgroundKind::none);
    EXPECT_EQ(project.canvas, before.canvas);
}

} // namespace
} // namespace vorlen
