#include "App/AgentFrontEnds.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

// The canvas, background, screen and cursor tools give the same answers through `vorlen agent` and `vorlen mcp`,
// successes and refusals alike, and the edits of one call are there for the next.
TEST(LookStyleToolsFrontEndTest, BothFrontEndsGiveTheSameAnswers)
{
    const VorlenProcess sealed;
    QTemporaryDir root;
    const std::optional<RoadBundles> demo = AgentFrontEnds::demoCopies(root.path(), 2);
    ASSERT_TRUE(demo.has_value());
    const RoadBundles& bundles = *demo;

    const std::vector<FrontEndRow> sequence{
        {{QStringLiteral("set_canvas"), JSONValue::object({{"preset", "9:16"}, {"position", "top_left"}})},
         {},
         "Canvas 720×1280 (9:16)"},
        {{QStringLiteral("set_canvas"), JSONValue::object()},
         "Invalid argument: pass at least one of: preset, width, height, fitting, position, letterbox"},
        {{QStringLiteral("set_background"), JSONValue::object({{"gradient", "Big Sir"}})},
         "Invalid argument: unknown gradient \"Big Sir\". Available: bigsur, monterey, ventura, sonoma, sequoia, "
         "ocean, sunset, aurora, midnight, peach, lime, graphite, violet, flamingo, mint, dusk, royal, candy"},
        {{QStringLiteral("set_background"),
          JSONValue::object({{"colors", JSONValue::array({"#fff", "#000"})}, {"padding", 0.1}})},
         {},
         "Background: gradient"},
        {{QStringLiteral("list_backgrounds"), JSONValue::object(), false}},
        {{QStringLiteral("set_screen"),
          JSONValue::object({{"crop", JSONValue::object({{"x", 0.25}, {"y", 0}, {"width", 0.8}, {"height", 1}})}})},
         "Invalid argument: crop must stay inside the recording (x + width ≤ 1, y + height ≤ 1)"},
        {{QStringLiteral("set_screen"), JSONValue::object({{"borderColor", "abc"}, {"borderWidth", 3}})},
         {},
         "Screen style updated"},
        {{QStringLiteral("set_cursor"), JSONValue::object({{"kind", "dot"}, {"clickColor", "none"}})},
         "Invalid argument: 'clickColor' must be a hex color like #1C1C1E or #000000AA (got \"none\")"},
        {{QStringLiteral("set_cursor"), JSONValue::object({{"kind", "Dot"}})}, {}, "Cursor updated"},
        // get_project names its own bundle.
        {{QStringLiteral("get_project"), JSONValue::object()}, {}, {}, {}, -1, SameAnswer::no},
    };
    const RoadAnswers answers = AgentFrontEnds(sealed).checkBothRoads(sequence, bundles);
    const std::vector<FrontEndAnswer>& byAgent = answers.agent;
    const std::vector<FrontEndAnswer>& byMCP = answers.mcp;

    // The edits reached the project files on both roads.
    for (const FrontEndAnswer* project : {&byAgent.back(), &byMCP.back()}) {
        const JSONValue* style = project->json["style"];
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(*(*(*style)["cursor"])["kind"], JSONValue("dot"));
        EXPECT_EQ(*(*(*style)["screen"])["borderColor"], JSONValue("#AABBCC"));
        EXPECT_EQ(*(*(*style)["background"])["gradient"], JSONValue("custom"));
        EXPECT_EQ(*(*project->json["canvas"])["position"], JSONValue("top-left"));
    }
    EXPECT_EQ(*byAgent.back().json["style"], *byMCP.back().json["style"]);
}

} // namespace
} // namespace vorlen
