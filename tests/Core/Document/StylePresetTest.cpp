/*
 * Checks what a StylePreset changes when it is applied to a Project, what the built-in presets
 * hold, and how a preset is stored. apply copies the groups of the look into the project but
 * leaves what belongs to the recording or to the user's choice: the crop, whether the camera is
 * shown, and auto zoom unless the preset carries it. The tests compare whole projects, so a change
 * to an unrelated field is noticed too.
 */
#include "Core/Document/StylePreset.h"

#include "Core/Document/Project.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Leaves autoZoom unset and hides the camera, the two cases where apply must not simply copy. It
// is called anew for each comparison, so two calls have to build equal values.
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
    // These two values and the clips are set so that the comparison below can tell whether apply
    // overwrote them.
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

    // Once the preset has auto zoom settings, they replace the project's group as a whole: the
    // intensity of 2.5 set above is gone.
    StylePreset withAutoZoom = distinctLook();
    withAutoZoom.autoZoom = AutoZoomSettings();
    withAutoZoom.apply(project);
    EXPECT_EQ(project.autoZoom, AutoZoomSettings());
}

TEST(StylePresetApply, KeepsTheCropAndAHiddenBubbleAndChangesNothingTheSecondTime)
{
    Project project(QStringLiteral("P"));
    project.screen.crop = CGRectCodable{0.1, 0.2, 0.5, 0.6};
    project.camera.show = false;
    project.autoZoom.enabled = true;
    project.autoZoom.intensity = 2.2;

    StylePreset look = distinctLook();
    // The preset's crop and shown camera both disagree with the project, so copying either by
    // mistake would show.
    look.screen.crop = CGRectCodable{0, 0, 1, 1};
    look.camera.show = true;
    look.camera.shape = CameraShape::circle;
    look.keystrokes.show = false;
    look.apply(project);
    EXPECT_EQ(project.screen.crop, (CGRectCodable{0.1, 0.2, 0.5, 0.6}));
    EXPECT_EQ(project.screen.radius, 3);
    EXPECT_FALSE(project.camera.show);
    EXPECT_EQ(project.camera.shape, CameraShape::circle);
    EXPECT_DOUBLE_EQ(project.camera.size, 0.4);
    EXPECT_FALSE(project.keystrokes.show);
    EXPECT_TRUE(project.autoZoom.enabled);
    EXPECT_DOUBLE_EQ(project.autoZoom.intensity, 2.2);

    // Applying the same look again must find nothing left to change.
    const Project once = project;
    look.apply(project);
    EXPECT_EQ(project, once);
}

TEST(StylePresetBuiltIn, SixLooksInOrderWithoutAutoZoomOnEveryCall)
{
    const std::vector<StylePreset> looks = StylePreset::builtIn();
    std::vector<QString> names;
    for (const StylePreset& look : looks) {
        names.push_back(look.name);
        EXPECT_FALSE(look.autoZoom.has_value()) << qPrintable(look.name);
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Clean (Horizon)"), QStringLiteral("Midnight"),
                                           QStringLiteral("Minimal Dark"), QStringLiteral("Full Bleed"),
                                           QStringLiteral("Vertical Social"), QStringLiteral("Device Mockup")}));
    EXPECT_EQ(StylePreset::builtIn(), looks);

    Project project(QStringLiteral("P"));
    // Index 4 is "Vertical Social" in the order checked above.
    looks[4].apply(project);
    EXPECT_EQ(project.canvas.preset, AspectPreset::reels);
    EXPECT_EQ(project.canvas.fitting, CanvasFitting::fill);
}

TEST(StylePresetCoding, LeavesOutAbsentAutoZoomAndRequiresTheGroups)
{
    const JSONValue json = distinctLook().toJSON();
    EXPECT_EQ(json["autoZoom"], nullptr);
    EXPECT_EQ(*decodeDocument<StylePreset>(json), distinctLook());

    // A null autoZoom must read like a missing one, not fail.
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
