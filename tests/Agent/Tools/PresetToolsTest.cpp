#include "Agent/Framework/AgentSummary.h"
#include "Agent/Tools/ToolFixture.h"
#include "Core/Document/StylePreset.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlen {
namespace {

using fixtures::text;

class PresetToolTest : public fixtures::CameraAndSoundTest {};

TEST(StylePresetTest, BuiltInLooksAreTheSixInMenuOrder)
{
    const std::vector<StylePreset> looks = StylePreset::builtIn();
    QStringList names;
    for (const StylePreset& look : looks) {
        names << look.name;
        EXPECT_FALSE(look.autoZoom.has_value()) << text(look.name);
    }
    EXPECT_EQ(names, (QStringList{"Clean (Horizon)", "Midnight", "Minimal Dark", "Full Bleed", "Vertical Social",
                                  "Device Mockup"}));
    EXPECT_EQ(looks[4].canvas.preset, AspectPreset::reels);
    EXPECT_EQ(looks[4].canvas.fitting, CanvasFitting::fill);
    EXPECT_EQ(looks[4].camera.shape, CameraShape::circle);
    EXPECT_EQ(looks[2].background.kind, BackgroundKind::color);
    EXPECT_EQ(looks[2].background.colorHex, QStringLiteral("#111113"));
    EXPECT_TRUE(looks[5].screen.deviceMockup);
    EXPECT_EQ(StylePreset::builtIn(), looks);
}

TEST_F(PresetToolTest, AppliesTheLookButKeepsCropCameraVisibilityAndTheRest)
{
    change([](Project& p) {
        p.screen.crop = CGRectCodable{0.1, 0.2, 0.5, 0.6};
        p.camera.show = false;
        p.motion.amount = 1.7;
        p.scenes.emplace_back(1, 2, CameraScene::Layout::sideBySide);
        p.autoZoom.enabled = !p.autoZoom.enabled;
    });
    const Project before = project();
    const JSONValue answer =
        ok(QStringLiteral("apply_style_preset"), {{QStringLiteral("name"), QStringLiteral("vertical_SOCIAL")}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Applied “Vertical Social”"));

    const StylePreset look = StylePreset::builtIn()[4];
    Project expected = before;
    expected.background = look.background;
    expected.screen = look.screen;
    expected.screen.crop = before.screen.crop;
    expected.cursor = look.cursor;
    expected.camera = look.camera;
    expected.camera.show = false;
    expected.keystrokes = look.keystrokes;
    expected.canvas = look.canvas;
    EXPECT_EQ(project(), expected);
    EXPECT_EQ(member(answer, "background"), AgentSummary::background(expected.background));
    EXPECT_EQ(member(answer, "canvas"), AgentSummary::canvas(expected));

    const JSONValue again =
        ok(QStringLiteral("apply_style_preset"), {{QStringLiteral("name"), QStringLiteral("Vertical Social")}});
    EXPECT_EQ(string(again, "summary"), QStringLiteral("No change: Applied “Vertical Social”"));
    EXPECT_EQ(undo(), QStringLiteral("Preset Vertical Social"));
    EXPECT_EQ(project(), before);
}

TEST_F(PresetToolTest, NamesAreMatchedNormalised)
{
    for (const char* name : {"midnight", "MIDNIGHT", "Mid Night", "mid-night"}) {
        const JSONValue answer =
            ok(QStringLiteral("apply_style_preset"), {{QStringLiteral("name"), QString::fromUtf8(name)}});
        EXPECT_TRUE(string(answer, "summary").endsWith(QStringLiteral("Applied “Midnight”"))) << name;
        EXPECT_EQ(project().background.gradientID, QStringLiteral("midnight")) << name;
    }
    const Project before = project();
    EXPECT_TRUE(failure(QStringLiteral("apply_style_preset"), {{QStringLiteral("name"), QStringLiteral("Noon")}})
                    .contains(QStringLiteral("name")));
    EXPECT_TRUE(failure(QStringLiteral("apply_style_preset")).contains(QStringLiteral("name")));
    EXPECT_EQ(project(), before);
}

// ---- Motion blur

TEST_F(PresetToolTest, MotionBlurChangesOnlyWhatIsGiven)
{
    const struct {
        const char* name;
        JSONValue::Object arguments;
        MotionSettings expected;
        const char* summary;
    } cases[] = {
        {"quality alone keeps it on",
         {{QStringLiteral("quality"), QStringLiteral("Best")}},
         {true, 0.8, RenderQuality::best},
         "Motion blur on"},
        {"off", {{QStringLiteral("enabled"), false}}, {false, 0.8, RenderQuality::best}, "Motion blur off"},
        {"quality alone keeps it off",
         {{QStringLiteral("quality"), QStringLiteral("fast")}},
         {false, 0.8, RenderQuality::fast},
         "Motion blur off"},
        {"amount and on",
         {{QStringLiteral("amount"), 2}, {QStringLiteral("enabled"), true}, {QStringLiteral("quality"), JSONValue()}},
         {true, 2, RenderQuality::fast},
         "Motion blur on"},
        {"same again", {{QStringLiteral("amount"), 2}}, {true, 2, RenderQuality::fast}, "No change: Motion blur on"},
    };
    for (const auto& row : cases) {
        const JSONValue answer = ok(QStringLiteral("set_motion_blur"), row.arguments);
        EXPECT_EQ(project().motion, row.expected) << row.name;
        EXPECT_EQ(string(answer, "summary"), QString::fromUtf8(row.summary)) << row.name;
        const JSONValue& motion = member(answer, "motionBlur");
        EXPECT_EQ(member(motion, "enabled"), JSONValue(row.expected.motionBlur)) << row.name;
        EXPECT_EQ(number(motion, "amount"), row.expected.amount) << row.name;
    }
    EXPECT_EQ(
        string(member(ok(QStringLiteral("set_motion_blur"), {{QStringLiteral("quality"), QStringLiteral("balanced")}}),
                      "motionBlur"),
               "quality"),
        QStringLiteral("balanced"));
    EXPECT_EQ(undo(), QStringLiteral("Motion blur"));
    EXPECT_EQ(project().motion.quality, RenderQuality::fast);
}

TEST_F(PresetToolTest, MotionBlurNeedsAnArgument)
{
    const Project before = project();
    for (const JSONValue::Object& arguments :
         {JSONValue::Object{}, JSONValue::Object{{QStringLiteral("enabled"), JSONValue()}}}) {
        EXPECT_EQ(failure(QStringLiteral("set_motion_blur"), arguments),
                  QStringLiteral("Invalid argument: pass enabled, amount and/or quality"));
    }
    EXPECT_TRUE(failure(QStringLiteral("set_motion_blur"), {{QStringLiteral("amount"), 2.5}}).contains("amount"));
    EXPECT_EQ(project(), before);
}

} // namespace
} // namespace vorlen
