#include "App/AgentFrontEnds.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Render/Music/MusicGenerator.h"
#include "Render/Music/MusicGenre.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

// The camera, scene, keystroke, audio, music, effect, look and motion-blur tools give the same answers through
// `vorlen agent` and `vorlen mcp`, and the edits of one call are there for the next.
TEST(CameraAndSoundToolsFrontEndTest, BothFrontEndsGiveTheSameAnswers)
{
    const VorlenProcess sealed;
    QTemporaryDir root;
    const std::optional<RoadBundles> demo = AgentFrontEnds::demoCopies(root.path(), 2);
    ASSERT_TRUE(demo.has_value());
    const RoadBundles& bundles = *demo;

    // A one-second stand-in for the track in the programs' music cache, so neither pays for minutes of synthesis.
    const MusicTrack track = tracks(MusicGenre::ambient)[2];
    const QString musicFolder = sealed.path(QStringLiteral("data/Vorlen/Music"));
    ASSERT_TRUE(QDir().mkpath(musicFolder));
    const MusicGenerator::Mix mix{std::vector<float>(48000, 0.1f), std::vector<float>(48000, 0.1f)};
    ASSERT_TRUE(
        MusicGenerator::write(mix, QDir(musicFolder).filePath(track.id() + QStringLiteral("-v1.m4a"))).has_value());

    const std::vector<FrontEndRow> sequence{
        {{QStringLiteral("set_camera"),
          JSONValue::object({{"show", true}, {"position", "top_left"}, {"borderColor", "#abc"}})},
         {},
         "Camera updated"},
        {{QStringLiteral("set_camera"), JSONValue::object({{"borderColor", "teal"}})},
         "Invalid argument: 'borderColor' must be a hex color like #1C1C1E or #000000AA (got \"teal\")"},
        {{QStringLiteral("add_camera_scene"),
          JSONValue::object({{"start", 0.5}, {"end", 1.5}, {"layout", "side_by_side"}})},
         {},
         "side_by_side from 0:00.50 to 0:01.50",
         {},
         -1,
         SameAnswer::withoutIDs},
        {{QStringLiteral("add_camera_scene"), JSONValue::object({{"start", 1.9}, {"end", 3}, {"layout", "pip"}})},
         "Invalid argument: 'end' = 3 s is outside the timeline (0…2 s)"},
        {{QStringLiteral("remove_camera_scene"), JSONValue::object({{"index", 0}})}, {}, "Removed 1 scene(s)"},
        {{QStringLiteral("remove_camera_scene"), JSONValue::object({{"index", 0}})},
         "Invalid argument: there are no scenes"},
        {{QStringLiteral("set_keystrokes"), JSONValue::object({{"mode", "all"}, {"position", "top"}})},
         {},
         "Keystrokes updated"},
        {{QStringLiteral("set_audio"), JSONValue::object()},
         "Invalid argument: pass at least one of: systemVolume, micVolume, systemMuted, micMuted, enhance, "
         "enhancement, ducking, duckDip, duckRelease"},
        {{QStringLiteral("set_audio"), JSONValue::object({{"ducking", true}, {"enhancement", "studio"}})},
         {},
         "Audio updated"},
        {{QStringLiteral("add_music"), JSONValue::object({{"genre", "ambient"}, {"track", 3}})},
         {},
         "Added Ambient track “Drift” (2:30, loops)"},
        {{QStringLiteral("add_sound_effect"), JSONValue::object({{"effect", "pop"}, {"at", 1}})},
         {},
         "Added Pop at 1 s"},
        {{QStringLiteral("apply_style_preset"), JSONValue::object({{"name", "minimal dark"}})},
         {},
         "Applied “Minimal Dark”"},
        {{QStringLiteral("set_motion_blur"), JSONValue::object({{"enabled", JSONValue()}})},
         "Invalid argument: pass enabled, amount and/or quality"},
        {{QStringLiteral("set_motion_blur"), JSONValue::object({{"enabled", false}})}, {}, "Motion blur off"},
        // get_project names its own bundle.
        {{QStringLiteral("get_project"), JSONValue::object()}, {}, {}, {}, -1, SameAnswer::no},
    };
    const RoadAnswers answers = AgentFrontEnds(sealed).checkBothRoads(sequence, bundles);
    const std::vector<FrontEndAnswer>& byAgent = answers.agent;
    const std::vector<FrontEndAnswer>& byMCP = answers.mcp;

    // The demo has no camera file, so showing the bubble warns on both roads.
    ASSERT_NE(byAgent[0].json["warning"], nullptr);
    EXPECT_EQ(*byAgent[0].json["warning"],
              JSONValue("This recording has no camera track, so the bubble is not drawn."));
    // The edits reached the project files on both roads.
    for (const FrontEndAnswer* project : {&byAgent.back(), &byMCP.back()}) {
        const JSONValue* style = project->json["style"];
        ASSERT_NE(style, nullptr);
        // The look replaced the camera and keystroke settings made before it, and kept the beds.
        EXPECT_EQ(*(*(*style)["camera"])["borderColor"], JSONValue());
        EXPECT_EQ(*(*(*style)["keystrokes"])["mode"], JSONValue("shortcuts"));
        EXPECT_EQ(*(*(*style)["audio"])["extraTracks"], JSONValue(2));
        EXPECT_EQ(*(*(*style)["background"])["color"], JSONValue("#111113"));
        EXPECT_EQ(*(*(*style)["motionBlur"])["enabled"], JSONValue(false));
        EXPECT_EQ(*(*project->json["scenes"]).arrayValue(), JSONValue::Array());
    }
    EXPECT_EQ(*byAgent.back().json["style"], *byMCP.back().json["style"]);
}

} // namespace
} // namespace vorlen
