#include "App/AgentFrontEnds.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// One edit sequence of the timeline tools through `vorlen agent` and `vorlen mcp`: the same summaries, the same
// refusals and the same document on both roads.
TEST(TimelineToolsFrontEndTest, EditsAndRefusalsAreAlikeOnBothRoads)
{
    const VorlenProcess vorlen;
    const QString first = QDir(vorlen.workFolder()).filePath(QStringLiteral("One.vorlen"));
    ASSERT_TRUE(QDir().mkpath(first));
    // Three recording clips: source 0–2, 10–13 and 20–22; 7 s; no audio.
    Project project(QStringLiteral("Roads"));
    for (const auto& [from, to] : {std::pair{0.0, 2.0}, std::pair{10.0, 13.0}, std::pair{20.0, 22.0}}) {
        project.clips.emplace_back(from, to, RecordingSource{});
    }
    ASSERT_TRUE(ProjectBundle::save(project, first).has_value());
    const RoadBundles bundles = AgentFrontEnds::copiesFor(first, vorlen.workFolder());

    const auto args = [](std::initializer_list<std::pair<const QString, JSONValue>> members) {
        return JSONValue::object(members);
    };
    // After the split 4 clips; the cut takes source 11–12 out of the second clip (5 clips, 6 s); clip 0 at twice
    // the speed leaves 5.5 s; keeping 0.2–2 leaves 1.8 s in 3 clips.
    const std::vector<FrontEndRow> rows{
        {{QStringLiteral("split_at"), args({{QStringLiteral("time"), 1}})}, {}, "Split at 0:01.00 → 4 clips"},
        {{QStringLiteral("cut_range"), args({{QStringLiteral("start"), 3}, {QStringLiteral("end"), 4}})},
         {},
         "Removed 1 s (0:03.00–0:04.00)"},
        {{QStringLiteral("set_clip"), args({{QStringLiteral("index"), 0}, {QStringLiteral("speed"), 2}})},
         {},
         "Updated clip 0"},
        {{QStringLiteral("set_in_out"), args({{QStringLiteral("in"), 0.2}, {QStringLiteral("out"), 2}})},
         {},
         "In 0:00.20 · Out 0:02.00"},
        {{QStringLiteral("trim_to_in_out")}, {}, "Kept 0:00.20–0:02.00", {{QStringLiteral("duration"), 1.8}}},
        {{QStringLiteral("delete_clip"), args({{QStringLiteral("index"), 99}})},
         "Invalid argument: clip index 99 is out of range (the timeline has 3 clip(s): 0…2)"},
        {{QStringLiteral("cut_range"), args({{QStringLiteral("start"), 0}})},
         "Invalid argument: 'end' is required for cut_range"},
        {{QStringLiteral("find_silences")}, "This project has no microphone or system audio to analyse."},
        {{QStringLiteral("clear_in_out")}, {}, "No change: Cleared In/Out"},
        // Clips now 0–0.3, 0.3–1.3 (source 1–2) and 1.3–1.8: the middle one loses 0.2 s at its head, then a 1 s
        // freeze goes into it.
        {{QStringLiteral("trim_clip"),
          args({{QStringLiteral("index"), 1}, {QStringLiteral("sourceStart"), 1.2}, {QStringLiteral("sourceEnd"), 2}})},
         {},
         QStringLiteral("Clip 1 now shows source 1.2–2 s"),
         {{QStringLiteral("duration"), 1.6}},
         -1,
         SameAnswer::withoutIDs}, // the split gave the clip a fresh id on each road
        {{QStringLiteral("freeze_frame"), args({{QStringLiteral("time"), 0.6}, {QStringLiteral("duration"), 1}})},
         {},
         {},
         {{QStringLiteral("duration"), 2.6}}},
        {{QStringLiteral("remove_silences")}, "This project has no", {}, {}, -1, std::nullopt, true},
        {{QStringLiteral("undo")}, {}, {}, {{QStringLiteral("duration"), 1.6}}},
        {{QStringLiteral("redo")}, {}, {}, {{QStringLiteral("duration"), 2.6}}},
    };
    AgentFrontEnds(vorlen).checkBothRoads(rows, bundles);

    const Result<Project> one = ProjectBundle::load(bundles.agent);
    const Result<Project> two = ProjectBundle::load(bundles.mcp);
    ASSERT_TRUE(one.has_value() && two.has_value());
    EXPECT_EQ(one.value().clips.size(), 5u);
    EXPECT_EQ(one.value().clips.size(), two.value().clips.size());
    EXPECT_NEAR(one.value().duration(), two.value().duration(), 1e-9);
}

} // namespace
} // namespace vorlen
