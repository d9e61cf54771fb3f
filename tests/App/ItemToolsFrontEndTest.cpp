#include "App/AgentFrontEnds.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

// The zoom, marker and overlay tools give the same answers through `vorlen agent` and `vorlen mcp`, successes and
// refusals alike, and the edits of one call are there for the next.
TEST(ItemToolsFrontEndTest, BothFrontEndsGiveTheSameAnswers)
{
    const VorlenProcess sealed;
    QTemporaryDir root;
    const std::optional<RoadBundles> demo = AgentFrontEnds::demoCopies(root.path(), 5);
    ASSERT_TRUE(demo.has_value());
    const RoadBundles& bundles = *demo;
    const QString logo = QDir(root.path()).filePath(QStringLiteral("logo.png"));
    QImage picture(16, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(logo, "PNG"));

    const std::vector<FrontEndRow> sequence{
        {{QStringLiteral("remove_zoom"), JSONValue::object({{"all", true}})}},
        {{QStringLiteral("add_zoom"), JSONValue::object({{"start", 1}, {"end", 2.5}, {"focus", "Fixed"}, {"x", 0.2}})},
         {},
         "Added 1.5× zoom 0:01.00–0:02.50"},
        {{QStringLiteral("add_zoom"), JSONValue::object({{"start", 2}, {"end", 3}})},
         "Invalid argument: the range overlaps zoom #0 1–2.5; choose a start and end outside it. Pass replace: true, "
         "or adjust it with update_zoom / remove_zoom."},
        {{QStringLiteral("update_zoom"), JSONValue::object({{"index", 0}, {"scale", 2.5}})},
         {},
         "Updated zoom 0:01.00–0:02.50"},
        {{QStringLiteral("auto_zoom"), JSONValue::object({{"motion", "bouncy"}, {"snapToEdge", 0.1}})},
         {},
         "Zoom: bouncy motion, camera 1×, snap 10 %"},
        {{QStringLiteral("list_zooms"), JSONValue::object()}},
        {{QStringLiteral("add_marker"), JSONValue::object({{"time", 1.5}, {"note", "Setup"}, {"tag", "Demo"}})},
         {},
         "Marker at 0:01.50 “Setup”"},
        {{QStringLiteral("add_marker"), JSONValue::object({{"time", 9}})},
         "Invalid argument: 'time' = 9 s is outside the timeline (0…5 s)"},
        {{QStringLiteral("chapters"), JSONValue::object()}},
        {{QStringLiteral("remove_marker"), JSONValue::object({{"index", 3}})},
         "Invalid argument: marker index 3 is out of range (0…0)"},
        {{QStringLiteral("add_text"), JSONValue::object({{"text", "Hello"}, {"start", 1}, {"background", "none"}})},
         {},
         "Text 0:01.00–0:04.00"},
        {{QStringLiteral("add_blur"), JSONValue::object({{"start", 4.95}})},
         "Invalid argument: 'end' must be at least 0.1 s after 'start' (got 4.95…5)"},
        {{QStringLiteral("add_image"), JSONValue::object({{"path", logo}, {"start", 0}, {"end", 2}})},
         {},
         "Image 0:00.00–0:02.00"},
        {{QStringLiteral("update_overlay"), JSONValue::object({{"index", 1}, {"text", "Hi"}})},
         "Invalid argument: text/fontSize only apply to text overlays (this one is image)"},
        {{QStringLiteral("update_overlay"), JSONValue::object({{"index", 0}, {"x", 0.1}})}, {}, "Updated text overlay"},
        {{QStringLiteral("remove_overlay"), JSONValue::object({{"index", 1}})}, {}, "Removed overlay 1"},
        {{QStringLiteral("add_spotlight"),
          JSONValue::object({{"start", 0.5}, {"end", 1.5}, {"x", 0.1}, {"y", 0.1}, {"width", 0.3}, {"height", 0.3}})},
         {},
         "Spotlight 0:00.50–0:01.50"},
        {{QStringLiteral("list_markers"), JSONValue::object()}},
    };
    // Answers are the same on both roads but for the fresh ids of new items.
    const RoadAnswers answers = AgentFrontEnds(sealed).checkBothRoads(sequence, bundles, SameAnswer::withoutIDs);

    const JSONValue& chapters = answers.agent[8].json;
    ASSERT_NE(chapters["text"], nullptr);
    EXPECT_EQ(*chapters["text"], JSONValue("00:00 Intro\n00:01 Setup"));
    const JSONValue& markers = answers.agent.back().json;
    ASSERT_NE(markers["tags"], nullptr);
    EXPECT_EQ(*markers["tags"], JSONValue::array({"B-Roll", "A-Roll", "Demo"}));
    // The picture was copied into each bundle's own media folder.
    for (const QString& bundle : {bundles.agent, bundles.mcp}) {
        EXPECT_TRUE(QFileInfo(QDir(bundle).filePath(QStringLiteral("media/logo.png"))).isFile());
    }
}

} // namespace
} // namespace vorlen
