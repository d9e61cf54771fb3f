#include "Agent/Framework/AgentEdits.h"

#include "Core/Document/Project.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// Recording clips laid end to end, each showing the source that follows the previous one's, at speed 1.
Project clipsOf(std::initializer_list<double> lengths)
{
    Project project(QStringLiteral("Edits"));
    double source = 0;
    for (const double length : lengths) {
        project.clips.emplace_back(source, source + length, RecordingSource{});
        source += length;
    }
    return project;
}

ZoomSegment zoom(double start, double end)
{
    return ZoomSegment(start, end, 2.0, FollowCursorFocus{});
}

std::vector<std::pair<double, double>> zoomSpans(const Project& project)
{
    std::vector<std::pair<double, double>> spans;
    for (const ZoomSegment& segment : project.zooms) {
        spans.emplace_back(segment.start, segment.end);
    }
    return spans;
}

struct CutCase {
    const char* name;
    std::vector<double> lengths;
    std::optional<double> in;
    std::optional<double> out;
    double start;
    double end;
    double removed;
    double duration;
    std::optional<double> inAfter;
    std::optional<double> outAfter;
};

class AgentCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(AgentCutTest, RemovesTheRangeAndMovesInAndOut)
{
    const CutCase& row = GetParam();
    Project project(QStringLiteral("Cut"));
    double source = 0;
    for (const double length : row.lengths) {
        project.clips.emplace_back(source, source + length, RecordingSource{});
        source += length;
    }
    project.inPoint = row.in;
    project.outPoint = row.out;
    const Project before = project;

    const double removed = agentCut(project, row.start, row.end);

    EXPECT_NEAR(removed, row.removed, 1e-9);
    EXPECT_NEAR(project.duration(), row.duration, 1e-9);
    EXPECT_EQ(project.inPoint.has_value(), row.inAfter.has_value());
    EXPECT_EQ(project.outPoint.has_value(), row.outAfter.has_value());
    if (project.inPoint && row.inAfter) {
        EXPECT_NEAR(*project.inPoint, *row.inAfter, 1e-9);
    }
    if (project.outPoint && row.outAfter) {
        EXPECT_NEAR(*project.outPoint, *row.outAfter, 1e-9);
    }
    if (row.removed == 0) {
        EXPECT_EQ(project, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AgentCutTest,
    testing::Values(CutCase{"startBeforeZero", {10}, {}, {}, -3, 2, 2, 8, {}, {}},
                    CutCase{"tooShortChangesNothing", {10}, {}, {}, 4, 4.0005, 0, 10, {}, {}},
                    CutCase{"endPastTimelineIsClamped", {10}, {}, {}, 8, 12, 2, 8, {}, {}},
                    CutCase{"nanStartCountsAsZero", {10}, {}, {}, std::nan(""), 3, 3, 7, {}, {}},
                    // In inside the cut goes to its start; Out after it moves with the timeline: 12 − 5.
                    CutCase{"inInsideOutAfter", {20}, 5.0, 12.0, 3, 8, 5, 15, 3.0, 7.0},
                    // Both end up at 3, under 0.05 s apart, so both go.
                    CutCase{"bothInsideAreCleared", {20}, 5.0, 12.0, 3, 12.02, 9.02, 10.98, {}, {}},
                    // 3.99 lies 0.01 s before the clip edge at 4: no split there, and the clip 0–4 (midpoint 2) stays
                    // whole, so exactly the 4–6 piece goes.
                    CutCase{"refusedSplitKeepsTheStraddlingClip", {4, 6}, {}, {}, 3.99, 6, 2, 8, {}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AgentEditsTest, CutCarriesItemsOverTheTimeline)
{
    Project project = clipsOf({10});
    project.zooms = {zoom(0.5, 1.5), zoom(2.5, 3.5), zoom(7, 9)};
    project.markers = {Marker(3, 0, std::nullopt), Marker(8, 0, std::nullopt)};

    EXPECT_NEAR(agentCut(project, 2, 4), 2, 1e-9);

    // Before the cut: unchanged; inside: gone; after: 2 s earlier.
    ASSERT_EQ(project.zooms.size(), 2u);
    EXPECT_EQ(zoomSpans(project)[0], (std::pair{0.5, 1.5}));
    EXPECT_NEAR(project.zooms[1].start, 5, 1e-9);
    EXPECT_NEAR(project.zooms[1].end, 7, 1e-9);
    ASSERT_EQ(project.markers.size(), 1u);
    EXPECT_NEAR(project.markers[0].time, 6, 1e-9);
    EXPECT_EQ(project.clips.size(), 2u);
}

TEST(AgentEditsTest, SlowingAClipStretchesItsItemsAndShiftsLaterOnes)
{
    Project project = clipsOf({4, 6});
    project.zooms = {zoom(2, 6)};
    project.markers = {Marker(2, 3, std::nullopt)};
    project.inPoint = 1;
    project.outPoint = 9;

    agentSetSpeed(project, 0.5, 0);

    EXPECT_DOUBLE_EQ(project.clips[0].speed, 0.5);
    EXPECT_NEAR(project.duration(), 14, 1e-9);
    // Inside the clip scaled by 2, after it shifted by 4.
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_NEAR(project.zooms[0].start, 4, 1e-9);
    EXPECT_NEAR(project.zooms[0].end, 10, 1e-9);
    // The marker 2…5 becomes 4…9.
    EXPECT_NEAR(project.markers[0].time, 4, 1e-9);
    EXPECT_NEAR(project.markers[0].duration, 5, 1e-9);
    EXPECT_NEAR(*project.inPoint, 2, 1e-9);
    EXPECT_NEAR(*project.outPoint, 13, 1e-9);
}

TEST(AgentEditsTest, ItemsLeftShorterThanFiftyMillisecondsAreDropped)
{
    Project project = clipsOf({4, 6});
    // 0.08 s inside the clip that becomes twice as fast: 0.04 s.
    project.zooms = {zoom(1, 1.08), zoom(5, 5.04), zoom(6, 8)};
    project.scenes = {CameraScene(7, 7.03, CameraScene::Layout::cameraOnly)};

    agentSetSpeed(project, 2, 0);

    // The short one after the clip was already under 0.05 s: it goes as well; so does the scene.
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_NEAR(project.zooms[0].start, 4, 1e-9);
    EXPECT_NEAR(project.zooms[0].end, 6, 1e-9);
    EXPECT_TRUE(project.scenes.empty());
}

TEST(AgentEditsTest, SpeedHasAFloorAndFreezeClipsMoveNothing)
{
    Project project = clipsOf({4});
    agentSetSpeed(project, 0, 0);
    EXPECT_DOUBLE_EQ(project.clips[0].speed, 0.05);

    Project frozen = clipsOf({4, 2});
    frozen.clips[0].freezeDuration = 3.0;
    frozen.zooms = {zoom(1, 2), zoom(4, 5)};
    const std::vector<std::pair<double, double>> before = zoomSpans(frozen);
    agentSetSpeed(frozen, 4, 0);
    EXPECT_EQ(zoomSpans(frozen), before);

    Project untouched = clipsOf({4});
    const Project copy = untouched;
    agentSetSpeed(untouched, std::nan(""), 0);
    agentSetSpeed(untouched, 2, 5);
    EXPECT_EQ(untouched, copy);
}

TEST(AgentEditsTest, TrimmingTheHeadTakesItsSpanOutOfTheItems)
{
    // Clip 0 shows source 0–8 at speed 2 (timeline 0–4); clip 1 follows at 4–8.
    Project project(QStringLiteral("Trim"));
    project.clips.emplace_back(0, 8, RecordingSource{});
    project.clips[0].speed = 2;
    project.clips.emplace_back(8, 12, RecordingSource{});
    project.zooms = {zoom(0.1, 0.4), zoom(5, 6)};
    project.markers = {Marker(0.3, 0, std::nullopt), Marker(6, 0, std::nullopt)};

    // 1 s of source at speed 2: 0.5 s of timeline.
    agentTrimClip(project, 0, 1, 8);

    EXPECT_DOUBLE_EQ(project.clips[0].sourceStart, 1);
    EXPECT_NEAR(project.duration(), 7.5, 1e-9);
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_NEAR(project.zooms[0].start, 4.5, 1e-9);
    EXPECT_NEAR(project.zooms[0].end, 5.5, 1e-9);
    ASSERT_EQ(project.markers.size(), 1u);
    EXPECT_NEAR(project.markers[0].time, 5.5, 1e-9);
}

TEST(AgentEditsTest, TrimmingTheTailRipplesBothWays)
{
    Project longer = clipsOf({4, 4});
    // Starts exactly where the next clip starts, so it belongs to that clip and moves with it.
    longer.zooms = {zoom(4, 5)};
    agentTrimClip(longer, 0, 0, 5);
    EXPECT_NEAR(longer.zooms[0].start, 5, 1e-9);
    EXPECT_NEAR(longer.zooms[0].end, 6, 1e-9);

    Project shorter = clipsOf({4, 4});
    shorter.zooms = {zoom(3.5, 6)};
    agentTrimClip(shorter, 0, 0, 3);
    // The second of 3–4 leaves the timeline: the zoom keeps 3–5.
    EXPECT_NEAR(shorter.zooms[0].start, 3, 1e-9);
    EXPECT_NEAR(shorter.zooms[0].end, 5, 1e-9);
    EXPECT_DOUBLE_EQ(shorter.clips[0].sourceEnd, 3);
}

TEST(AgentEditsTest, SourcePiecesSkipFreezeFramesMediaAndSlivers)
{
    Project project(QStringLiteral("Pieces"));
    project.clips.emplace_back(10, 12, RecordingSource{}); // timeline 0–2
    Clip freeze(12, 12.03, RecordingSource{});
    freeze.freezeDuration = 1.0; // 2–3
    project.clips.push_back(freeze);
    project.clips.emplace_back(20, 24, RecordingSource{}); // 3–5 at speed 2
    project.clips.back().speed = 2;
    project.clips.emplace_back(0, 1, MediaSource{QUuid::createUuid()}); // 5–6

    const std::vector<SourcePiece> pieces = agentSourcePieces(project, 0, 6);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (SourcePiece{10, 12, 0, 2.0 / 6}));
    EXPECT_NEAR(pieces[1].start, 20, 1e-9);
    EXPECT_NEAR(pieces[1].end, 24, 1e-9);
    EXPECT_NEAR(pieces[1].f0, 0.5, 1e-9);
    EXPECT_NEAR(pieces[1].f1, 5.0 / 6, 1e-9);

    // 0.003 s of the first clip is no piece.
    EXPECT_EQ(agentSourcePieces(project, 1.997, 2.5).size(), 0u);
}

std::vector<QString> textsOf(const std::vector<CaptionSegment>& segments)
{
    std::vector<QString> texts;
    for (const CaptionSegment& segment : segments) {
        texts.push_back(segment.text);
    }
    return texts;
}

TEST(AgentEditsTest, CaptionWordsAreSharedOutOverThePieces)
{
    Project twoPieces(QStringLiteral("Captions"));
    twoPieces.clips.emplace_back(0, 1, RecordingSource{});
    twoPieces.clips.emplace_back(5, 6, RecordingSource{});

    const std::vector<CaptionSegment> split =
        agentCaptionSegments(twoPieces, QStringLiteral("one two three four"), 0, 2);
    EXPECT_EQ(textsOf(split), (std::vector<QString>{QStringLiteral("one two"), QStringLiteral("three four")}));
    ASSERT_EQ(split.size(), 2u);
    EXPECT_DOUBLE_EQ(split[1].start, 5);
    EXPECT_DOUBLE_EQ(split[1].end, 6);
    ASSERT_EQ(split[1].words.size(), 2u);
    EXPECT_DOUBLE_EQ(split[1].words[1].start, 5.5);
    EXPECT_NE(split[0].id, split[1].id);

    // Any Unicode white space separates words; one piece gives one line of equal words.
    const std::vector<CaptionSegment> one = agentCaptionSegments(twoPieces, QStringLiteral(" a\tb\u2003c\nd "), 0, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, QStringLiteral("a b c d"));
    ASSERT_EQ(one[0].words.size(), 4u);
    EXPECT_DOUBLE_EQ(one[0].words[2].start, 0.5);
    EXPECT_DOUBLE_EQ(one[0].words[2].end, 0.75);

    EXPECT_TRUE(agentCaptionSegments(twoPieces, QStringLiteral("  \n"), 0, 2).empty());
}

TEST(AgentEditsTest, ACaptionWordInAGapGoesToTheNearestPiece)
{
    Project project(QStringLiteral("Gap"));
    project.clips.emplace_back(0, 1, RecordingSource{}); // 0–1: f 0–0.25
    Clip freeze(1, 1.03, RecordingSource{});
    freeze.freezeDuration = 2.0; // 1–3: the gap
    project.clips.push_back(freeze);
    project.clips.emplace_back(5, 6, RecordingSource{}); // 3–4: f 0.75–1

    // Positions 1/6, 1/2, 5/6: the middle word lies in the gap, 0.25 from the second piece's start, 0.5 from the
    // first's.
    const std::vector<CaptionSegment> segments = agentCaptionSegments(project, QStringLiteral("x y z"), 0, 4);
    EXPECT_EQ(textsOf(segments), (std::vector<QString>{QStringLiteral("x"), QStringLiteral("y z")}));
}

TEST(AgentEditsTest, EvenWordsAndSpeechWithoutAudio)
{
    EXPECT_TRUE(evenWords({}, 0, 1).empty());
    EXPECT_EQ(evenWords({QStringLiteral("hi")}, 1, 2), (std::vector<CaptionWord>{{1, 2, QStringLiteral("hi")}}));
    EXPECT_TRUE(agentSpeechRanges(clipsOf({3}), std::nullopt).empty());
}

} // namespace
} // namespace vorlen
