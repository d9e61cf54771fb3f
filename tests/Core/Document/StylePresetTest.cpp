#include "Core/Document/StylePreset.h"

#include "Core/Document/Project.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

StylePreset distinctLook()
{
    StylePreset look;
    look.name = QStringLiteral("Look");
    look.background.kind = BackgroundKind::color;
    look.screen.radius = 3;
    look.cursor = CursorSettings();
    look.camera.show = false;
    look.camera.size = 0.4;
    look.keystrokes = KeystrokeSettings();
    look.canvas.preset = AspectPreset::square;
    return look;
}

TEST(StylePresetApply, CopiesTheLookKeepingCameraShownAndTheRestOfTheProject)
{
    Project project(QStringLiteral("P"));
    project.clips = {Clip(0, 4, RecordingSource{})};
    project.autoZoom.intensity = 2.5;
    project.captions.show = false;
    Project expected = project;

    distinctLook().apply(project);

    expected.background = distinctLook().background;
    expected.screen = distinctLook().screen;
    expected.camera = distinctLook().camera;
    expected.camera.show = true;
    expected.canvas = distinctLook().canvas;
    EXPECT_EQ(project, expected); // autoZoom, clips, captions untouched

    StylePreset withAutoZoom = distinctLook();
    withAutoZoom.autoZoom = AutoZoomSettings();
    withAutoZoom.apply(project);
    EXPECT_EQ(project.autoZoom, AutoZoomSettings());
}

TEST(StylePresetCoding, LeavesOutAbsentAutoZoomAndRequiresTheGroups)
{
    const JSONValue json = distinctLook().toJSON();
    EXPECT_EQ(json["autoZoom"], nullptr);
    EXPECT_EQ(*decodeDocument<StylePreset>(json), distinctLook());

    JSONValue withNull = json;
    (*withNull.objectValue())[QStringLiteral("autoZoom")] = JSONValue();
    EXPECT_EQ(*decodeDocument<StylePreset>(withNull), distinctLook());

    StylePreset withAutoZoom = distinctLook();
    withAutoZoom.autoZoom = AutoZoomSettings();
    EXPECT_EQ(*decodeDocument<StylePreset>(withAutoZoom.toJSON()), withAutoZoom);

    JSONValue withoutCanvas = json;
    withoutCanvas.objectValue()->erase(QStringLiteral("canvas"));
    const auto decoded = decodeDocument<StylePreset>(withoutCanvas);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_TRUE(decoded.error().message.contains(QLatin1String("canvas")));
}

} // namespace
} // namespace vorlen
