#include "Editor/Model/EditorEdits.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;

TEST(EditorEditsTest, ResetsKeepWhatTheySayTheyKeep)
{
    Project project = recordedProject(10);
    project.screen.crop = CGRectCodable(0.1, 0.1, 0.5, 0.5);
    project.screen.radius = 3;
    project.camera.show = !CameraSettings().show;
    project.camera.size = 0.4;
    project.autoZoom.enabled = true;
    project.autoZoom.intensity = 2.5;
    ZoomSegment automatic(1, 2, 2.5, FollowCursorFocus{});
    automatic.isAuto = true;
    project.zooms = {automatic, ZoomSegment(4, 5, 3, FollowCursorFocus{})};
    project.background.padding = 0.3;
    project.motion.amount = 0.1;

    EditorEdits::resetScreen(project);
    EditorEdits::resetCamera(project);
    EditorEdits::resetAutoZoom(project);
    EditorEdits::resetBackground(project);
    EXPECT_EQ(project.screen.crop, CGRectCodable(0.1, 0.1, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(project.screen.radius, ScreenStyle().radius);
    EXPECT_EQ(project.camera.show, !CameraSettings().show);
    EXPECT_DOUBLE_EQ(project.camera.size, CameraSettings().size);
    EXPECT_TRUE(project.autoZoom.enabled);
    EXPECT_DOUBLE_EQ(project.zooms[0].scale, 1.5);
    EXPECT_DOUBLE_EQ(project.zooms[1].scale, 3);
    EXPECT_EQ(project.background, BackgroundSettings());
    EXPECT_EQ(project.motion, MotionSettings());
}

TEST(EditorEditsTest, CustomGradientColoursGrowTheList)
{
    Project project = recordedProject(10);
    EditorEdits::setCustomGradientColor(project, 3, QStringLiteral("#123456"));
    EXPECT_EQ(project.background.customGradient,
              (std::vector<QString>{QStringLiteral("#FF5F6D"), QStringLiteral("#FFC371"), QStringLiteral("#000000"),
                                    QStringLiteral("#123456")}));
    EXPECT_EQ(project.background.kind, BackgroundKind::gradient);
    EXPECT_EQ(project.background.gradientID, QStringLiteral("custom"));
}

TEST(EditorEditsTest, AnUnknownWallpaperGivesWayToTheFirst)
{
    Project project = recordedProject(10);
    project.background.wallpaperID = QStringLiteral("gone");
    EditorEdits::selectBackgroundKind(project, BackgroundKind::wallpaper, {});
    EXPECT_EQ(project.background.wallpaperID, QStringLiteral("gone"));
    EditorEdits::selectBackgroundKind(project, BackgroundKind::wallpaper,
                                      {QStringLiteral("dunes"), QStringLiteral("sea")});
    EXPECT_EQ(project.background.wallpaperID, QStringLiteral("dunes"));
    EXPECT_EQ(project.background.kind, BackgroundKind::wallpaper);
}

struct ClickEffectCase {
    const char* name;
    const char* color;
    ClickEffect effect;
    const char* expected;
};

class EditorClickEffectTest : public testing::TestWithParam<ClickEffectCase> {};

TEST_P(EditorClickEffectTest, SwitchesTheUsualColour)
{
    Project project = recordedProject(10);
    project.cursor.clickColorHex = QString::fromUtf8(GetParam().color);
    EditorEdits::chooseClickEffect(project, GetParam().effect);
    EXPECT_EQ(project.cursor.clickEffect, GetParam().effect);
    EXPECT_EQ(project.cursor.clickColorHex, QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditorClickEffectTest,
    testing::Values(ClickEffectCase{"rippleFromYellowInLowerCase", "#ffd60a", ClickEffect::ripple, "#FFFFFF"},
                    ClickEffectCase{"highlightFromWhite", "#FFFFFF", ClickEffect::highlight, "#FFD60A"},
                    ClickEffectCase{"highlightKeepsAChosenColour", "#FF0000", ClickEffect::highlight, "#FF0000"},
                    ClickEffectCase{"pressKeepsTheColour", "#FFD60A", ClickEffect::press, "#FFD60A"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EditorEditsTest, AutoZoomOffKeepsZoomsPlacedByHand)
{
    Project project = recordedProject(10);
    project.autoZoom.enabled = true;
    ZoomSegment automatic(1, 2, 1.5, FollowCursorFocus{});
    automatic.isAuto = true;
    const ZoomSegment manual(4, 5, 2, FollowCursorFocus{});
    project.zooms = {automatic, manual};
    EditorEdits::setAutoZoomIntensity(project, 2.2);
    EXPECT_DOUBLE_EQ(project.zooms[0].scale, 2.2);
    EXPECT_DOUBLE_EQ(project.zooms[1].scale, 2);
    EditorEdits::setAutoZoomEnabled(project, false, RecordingEvents(), AutoZoomPreferences());
    EXPECT_FALSE(project.autoZoom.enabled);
    EXPECT_EQ(project.zooms, std::vector<ZoomSegment>{manual});
}

TEST(EditorEditsTest, CustomCanvasSidesAreHeldInRange)
{
    Project project = recordedProject(10);
    EXPECT_FALSE(EditorEdits::setCustomCanvasSize(project, QStringLiteral("wide"), QStringLiteral("100")));
    EXPECT_NE(project.canvas.preset, AspectPreset::custom);
    EXPECT_TRUE(EditorEdits::setCustomCanvasSize(project, QStringLiteral("10"), QStringLiteral("9000")));
    EXPECT_EQ(project.canvas.preset, AspectPreset::custom);
    EXPECT_EQ(project.canvas.customWidth, 16);
    EXPECT_EQ(project.canvas.customHeight, 8192);
    // The one rule of typed sides: a unit may follow, a sign or a fraction is refused.
    EXPECT_TRUE(EditorEdits::setCustomCanvasSize(project, QStringLiteral(" 1280 px"), QStringLiteral("720PX")));
    EXPECT_EQ(project.canvas.customWidth, 1280);
    EXPECT_EQ(project.canvas.customHeight, 720);
    EXPECT_FALSE(EditorEdits::setCustomCanvasSize(project, QStringLiteral("-300"), QStringLiteral("100")));
    EXPECT_FALSE(EditorEdits::setCustomCanvasSize(project, QStringLiteral("12.5"), QStringLiteral("100")));
    EXPECT_EQ(project.canvas.customWidth, 1280);
}

TEST(EditorEditsTest, MarkerTagsAreAddedAsTyped)
{
    Project project = recordedProject(10);
    const std::size_t before = project.markerTags.size();
    EditorEdits::addMarkerTag(project, QString());
    EditorEdits::addMarkerTag(project, QStringLiteral(" B-Roll"));
    EditorEdits::addMarkerTag(project, QStringLiteral(" B-Roll"));
    ASSERT_EQ(project.markerTags.size(), before + 2);
    EXPECT_EQ(project.markerTags.back(), QStringLiteral(" B-Roll"));
}

TEST(EditorEditsTest, DeadAirIsCutInsideItsEdges)
{
    Project project = recordedProject(20);
    project.markers = {Marker(15, 0, std::nullopt)};
    // 2–6 loses 2.2–5.8 (3.6 s); 10–10.8 leaves 0.4 s after the insets and stays.
    EditorEdits::removeDeadAir(project, {TimeRange{2, 6}, TimeRange{10, 10.8}});
    EXPECT_NEAR(project.duration(), 16.4, 1e-9);
    ASSERT_EQ(project.clips.size(), 2u);
    EXPECT_NEAR(project.clips[0].sourceEnd, 2.2, 1e-9);
    EXPECT_NEAR(project.clips[1].sourceStart, 5.8, 1e-9);
    EXPECT_NEAR(project.markers[0].time, 11.4, 1e-9);
}

} // namespace
} // namespace vorlen
