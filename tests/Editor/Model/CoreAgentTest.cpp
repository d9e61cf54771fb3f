#include "Editor/Model/CoreAgent.h"

#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// A 75-minute take at half speed in its second clip, one zoom and one caption line.
Project coreAgentProject()
{
    Project project = recordedProject(4500);
    project.name = QStringLiteral("Talk");
    project.clips = {Clip(0, 10, RecordingSource{}), Clip(10, 4490, RecordingSource{})};
    project.clips[1].speed = 0.5;
    project.zooms.emplace_back(2.0, 4.0, 2.0, ZoomFocus{});
    project.captions.segments.push_back(CaptionSegment(3.0, 5.0, QStringLiteral("hello there"), {}));
    return project;
}

struct RouteCase {
    const char* name;
    QString request;
    QString replyStart;
};

class CoreAgentRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(CoreAgentRouteTest, TheFirstMatchingGroupAnswers)
{
    EditorHarness harness(coreAgentProject());
    EditorModel& model = harness.open();
    const QString reply = CoreAgent::respond(GetParam().request, model);
    EXPECT_TRUE(reply.startsWith(GetParam().replyStart)) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CoreAgentRouteTest,
    testing::Values(
        RouteCase{"empty", QString(), QStringLiteral("I can summarize the project")},
        RouteCase{"upperCaseExport", QStringLiteral("Export it"), QStringLiteral("Opened the export dialog.")},
        // "short" hides in "shortcuts", "tip" in "multiple".
        RouteCase{"shortcutsGoVertical", QStringLiteral("show the keyboard shortcuts"),
                  QStringLiteral("Switched the canvas to 9:16")},
        RouteCase{"multipleGetsTips", QStringLiteral("I have multiple clips"), QStringLiteral("Tips: press M")},
        RouteCase{"captionsBeforeExport", QStringLiteral("export the captions"), QStringLiteral("Opened Captions")},
        RouteCase{"zoomBeforeSilences", QStringLiteral("zoom in during silences"), QStringLiteral("Generated ")},
        RouteCase{"underThePlayhead", QStringLiteral("what is under the playhead?"), QStringLiteral("Playhead at ")},
        RouteCase{"whatIsIn", QStringLiteral("what is in this video"), QStringLiteral("“Talk” — ")},
        RouteCase{"library", QStringLiteral("tidy up"), QStringLiteral("Your library has 0 imported item(s)")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoreAgentTest, TheSummaryAndThePlayheadDescribeTheOpenProject)
{
    EditorHarness harness(coreAgentProject());
    EditorModel& model = harness.open();
    // 10 s + 4480 s at half speed = 8970 s: 149 minutes and 30 seconds.
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("Summarize"), model),
              QStringLiteral("“Talk” — 149:30 long, 2 clip(s), 1 zoom(s), 1 caption line(s), 0 marker(s). Canvas "
                             "1920×1080 (YouTube / Desktop), camera on, 0 clicks recorded."));

    model.seek(3.0, true);
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("playhead"), model),
              QStringLiteral("Playhead at 0:03.00., Clip 1 (1x), inside a 2.0x zoom, caption: “hello there”"));
    // A zoom's end is not inside it; a caption's end is.
    model.seek(4.0, true);
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("playhead"), model),
              QStringLiteral("Playhead at 0:04.00., Clip 1 (1x), caption: “hello there”"));
    model.seek(20.0, true);
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("playhead"), model),
              QStringLiteral("Playhead at 0:20.00., Clip 2 (0.5x)"));
}

TEST(CoreAgentTest, VerticalIsOneUndoStepAndNoneWhenAlreadyVertical)
{
    EditorHarness harness(coreAgentProject());
    EditorModel& model = harness.open();
    const std::size_t before = model.history().undoCount();
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("make a reel"), model),
              QStringLiteral("Switched the canvas to 9:16 (Reels / Shorts)."));
    EXPECT_EQ(model.project().canvas.preset, AspectPreset::reels);
    EXPECT_EQ(model.project().canvas.fitting, CanvasFitting::fill);
    EXPECT_EQ(model.history().undoCount(), before + 1);
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("vertical please"), model),
              QStringLiteral("Switched the canvas to 9:16 (Reels / Shorts)."));
    EXPECT_EQ(model.history().undoCount(), before + 1);
}

TEST(CoreAgentTest, WithoutMeasuredSilencesNothingIsRemoved)
{
    EditorHarness harness(coreAgentProject());
    EditorModel& model = harness.open();
    const Project before = model.project();
    EXPECT_EQ(CoreAgent::respond(QStringLiteral("remove the dead air"), model),
              QStringLiteral("No long silences found."));
    EXPECT_EQ(model.project(), before);
}

} // namespace
} // namespace vorlen
