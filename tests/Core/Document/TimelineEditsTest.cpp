/*
 * Builds small projects, runs a timeline edit on them and checks the clips together with the
 * zooms, markers, scenes, overlays and in and out points placed over them. Two clocks are in play:
 * clips are cut from source seconds, while edits and items use timeline seconds, and a normal clip
 * lasts its source length divided by its speed. The rules for removing, clamping and shifting
 * items come first, because the results expected of deletes, freeze frames and trims follow them.
 * Edits that must do nothing are checked by comparing the whole project with a copy, and several
 * tests pass NaN or infinity to show that such numbers are not stored.
 */
#include "Core/Document/Project.h"
#include "Core/ProjectFixtures.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// Only the times vary between these zooms; the other values are fixed because the tests here
// concern where an item lies.
ZoomSegment zoom(double start, double end)
{
    return ZoomSegment(start, end, 1.5, FollowCursorFocus{});
}

Marker marker(double time, double duration = 0)
{
    return Marker(time, duration, std::nullopt);
}

// Keeps the stored order, so comparing the list also checks how many markers are left and in what
// order.
std::vector<double> markerTimes(const Project& project)
{
    std::vector<double> times;
    for (const Marker& m : project.markers) {
        times.push_back(m.time);
    }
    return times;
}

// Every number an edit can write is finite, so the document can still be saved.
void expectAllFinite(const Project& project)
{
    for (const Clip& clip : project.clips) {
        EXPECT_TRUE(std::isfinite(clip.sourceStart) && std::isfinite(clip.sourceEnd) && std::isfinite(clip.speed));
        // An absent optional passes, as it holds no number that could be non-finite.
        EXPECT_TRUE(!clip.freezeDuration || std::isfinite(*clip.freezeDuration));
    }
    for (const ZoomSegment& z : project.zooms) {
        EXPECT_TRUE(std::isfinite(z.start) && std::isfinite(z.end));
    }
    for (const Marker& m : project.markers) {
        EXPECT_TRUE(std::isfinite(m.time) && std::isfinite(m.duration));
    }
    for (const Overlay& o : project.overlays) {
        EXPECT_TRUE(std::isfinite(o.start) && std::isfinite(o.end));
    }
    EXPECT_TRUE(!project.inPoint || std::isfinite(*project.inPoint));
    EXPECT_TRUE(!project.outPoint || std::isfinite(*project.outPoint));
}

// --- Split -------------------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, SplitNearAClipEdgeChangesNothing)
{
    // Clips of lengths 5 and 3; no cut within 0.02 s of an edge, and the boundary itself belongs to the later clip.
    const Project original = projectWith({recordingClip(0, 5), recordingClip(20, 23)});
    // Clip edges lie at 0, 5 and 8. A distance of exactly 0.02 s, as at 4.98, is still too near, 9
    // is past the end, and NaN has no place at all.
    for (const double at : {0.01, 0.02, 4.98, 4.99, 5.0, 7.98, 8.0, 9.0, kNaN}) {
        Project project = original;
        EXPECT_FALSE(project.split(at)) << at;
        EXPECT_EQ(project, original) << at;
    }
}

TEST(TimelineEditsTest, SplitOfANormalClipCutsTheSourceAtTheSpeed)
{
    Clip clip = recordingClip(10, 20, 2); // timeline [0, 5]
    clip.fadeIn = 1;
    clip.fadeOut = 1;
    clip.volume = 0.5;
    Project project = projectWith({clip});
    project.zooms = {zoom(1, 4)};
    const std::vector<ZoomSegment> zoomsBefore = project.zooms;

    ASSERT_TRUE(project.split(2));
    ASSERT_EQ(project.clips.size(), 2u);
    const Clip& first = project.clips[0];
    const Clip& second = project.clips[1];
    // The left half keeps the clip's id and the right half gets a new one, so ids stay unique in
    // the project.
    EXPECT_EQ(first.id, clip.id);
    EXPECT_NE(second.id, clip.id);
    // Cut at source 10 + 2 × 2 = 14.
    EXPECT_DOUBLE_EQ(first.sourceEnd, 14);
    EXPECT_DOUBLE_EQ(second.sourceStart, 14);
    EXPECT_DOUBLE_EQ(second.sourceEnd, 20);
    // The fades stay at the outer ends. The new cut gets none, or playback would dip in the middle
    // of what was one continuous clip.
    EXPECT_EQ(first.fadeIn, 1);
    EXPECT_EQ(first.fadeOut, 0);
    EXPECT_EQ(second.fadeIn, 0);
    EXPECT_EQ(second.fadeOut, 1);
    EXPECT_EQ(second.volume, 0.5);
    EXPECT_DOUBLE_EQ(project.duration(), 5);
    // A split changes no timeline position, so the zoom across the cut at 2 must stay in one
    // piece.
    EXPECT_EQ(project.zooms, zoomsBefore);
}

TEST(TimelineEditsTest, SplitOfAFreezeClipSplitsItsLength)
{
    Clip clip = freezeClip(7, 5);
    clip.fadeIn = 0.5;
    clip.fadeOut = 0.5;
    Project project = projectWith({clip});
    ASSERT_TRUE(project.split(2));
    ASSERT_EQ(project.clips.size(), 2u);
    // The 5 seconds are shared out at the cut, 2 and 3. Speed plays no part, since a freeze clip's
    // length is stored directly.
    EXPECT_EQ(project.clips[0].freezeDuration, 2.0);
    EXPECT_EQ(project.clips[1].freezeDuration, 3.0);
    for (const Clip& half : project.clips) {
        // Both halves hold the same picture, so the source position does not advance. Unlike a
        // normal clip, both halves also keep both fades.
        EXPECT_EQ(half.sourceStart, 7);
        EXPECT_EQ(half.fadeIn, 0.5);
        EXPECT_EQ(half.fadeOut, 0.5);
    }
}

// --- Remove rule -------------------------------------------------------------------------------------------------

struct RemoveCase {
    const char* name;
    double start;
    double end;
    // When false, the item must be gone and the two expected times below are not read.
    bool kept;
    double expectedStart;
    double expectedEnd;
};

class RemoveRuleTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveRuleTest, MovesCutsOrDropsTimelineItems)
{
    const RemoveCase& row = GetParam();
    Project project = projectWith({recordingClip(0, 20)});
    // A zoom, a scene and an overlay get the same span, because the one rule has to treat them
    // alike.
    project.zooms = {zoom(row.start, row.end)};
    project.scenes = {CameraScene(row.start, row.end, CameraScene::Layout::cameraOnly)};
    project.overlays = {Overlay(Overlay::Kind::text, row.start, row.end, QRectF(0, 0, 1, 1))};

    // The arguments are the start and end of the removed range and the seconds by which later
    // items move back.
    project.removeTimelineRange(4, 6, 2);

    // These stop the test when an item is missing, before the code below reads element 0.
    ASSERT_EQ(project.zooms.size(), row.kept ? 1u : 0u);
    ASSERT_EQ(project.scenes.size(), row.kept ? 1u : 0u);
    ASSERT_EQ(project.overlays.size(), row.kept ? 1u : 0u);
    if (row.kept) {
        EXPECT_DOUBLE_EQ(project.zooms[0].start, row.expectedStart);
        EXPECT_DOUBLE_EQ(project.zooms[0].end, row.expectedEnd);
        EXPECT_DOUBLE_EQ(project.scenes[0].start, row.expectedStart);
        EXPECT_DOUBLE_EQ(project.scenes[0].end, row.expectedEnd);
        EXPECT_DOUBLE_EQ(project.overlays[0].start, row.expectedStart);
        EXPECT_DOUBLE_EQ(project.overlays[0].end, row.expectedEnd);
    }
}

// The range [4, 6] removed with shift 2.
INSTANTIATE_TEST_SUITE_P(Rows, RemoveRuleTest,
                         testing::Values(RemoveCase{"spansTheRange", 2, 8, true, 2, 6}, // end 8 − 2
                                         RemoveCase{"startsInside", 5, 9, true, 4, 7}, // start pulled to 4, end 9 − 2
                                         RemoveCase{"whollyInside", 4.5, 5.5, false, 0, 0},
                                         RemoveCase{"leftTooShort", 3.98, 4.5, false, 0, 0}, // [3.98, 4] is 0.02 s
                                         RemoveCase{"endsAtRangeStart", 2, 4, true, 2, 4},   // untouched
                                         RemoveCase{"startsAtRangeEnd", 6, 7, true, 4, 5},   // moved back by 2
                                         RemoveCase{"leftJustLongEnough", 3.9, 4.5, true, 3.9, 4}), // 0.1 s > 0.05
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TimelineEditsTest, RemoveRuleMovesMarkersAndInOutPointsButNotMasks)
{
    Project project = projectWith({recordingClip(0, 20)});
    project.markers = {marker(3.9), marker(4), marker(5.99), marker(6), marker(8)};
    project.inPoint = 5;   // inside the range: stays
    project.outPoint = 10; // after it: 10 − 2
    Overlay mask(Overlay::Kind::blur, 4.5, 5.5, QRectF(0, 0, 1, 1));
    // Its recording span is nowhere on the timeline, so syncing leaves it too.
    mask.redaction = Redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f"), 100, 101, {});
    project.overlays = {mask};

    project.removeTimelineRange(4, 6, 2);

    // 4 and 5.99 lie in [4, 6) and go; 6 → 4; 8 → 6.
    EXPECT_EQ(markerTimes(project), (std::vector<double>{3.9, 4, 6}));
    EXPECT_EQ(project.inPoint, 5.0);
    EXPECT_EQ(project.outPoint, 8.0);
    ASSERT_EQ(project.overlays.size(), 1u);
    // The mask keeps its times although [4.5, 5.5] lies wholly inside the removed range, where the
    // text overlay of the "whollyInside" row is dropped. What sets it apart is its redaction,
    // which is tied to recording time.
    EXPECT_EQ(project.overlays[0], mask);
}

// --- Clamp rule --------------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, ClampRuleCutsItemsToTheDuration)
{
    Project project = projectWith({recordingClip(0, 10)});
    // With a duration of 10, the first zoom is cut to [8, 10] and the last is left alone. The two
    // between them have too little or nothing left and are dropped.
    project.zooms = {zoom(8, 12), zoom(9.96, 12), zoom(10, 11), zoom(2, 3)};
    project.markers = {marker(10), marker(8, 5), marker(1, 1)};
    project.inPoint = 10;
    project.outPoint = 12;

    project.clampItemsToDuration();

    ASSERT_EQ(project.zooms.size(), 2u); // [9.96, 10] is 0.04 s; [10, 11] starts at the end
    EXPECT_EQ(project.zooms[0].end, 10);
    EXPECT_EQ(project.zooms[1].end, 3);
    ASSERT_EQ(project.markers.size(), 2u);     // the marker at exactly the duration goes
    EXPECT_EQ(project.markers[0].duration, 2); // shortened to end at 10
    EXPECT_EQ(project.markers[1].duration, 1);
    // The two points differ: an in point at the very end has nothing after it and is cleared,
    // while an out point past the end is pulled back to it.
    EXPECT_FALSE(project.inPoint.has_value());
    EXPECT_EQ(project.outPoint, 10.0);
}

// --- Shift rule --------------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, ShiftRuleMovesItemsStartingAtOrAfterTheTime)
{
    Project project = projectWith({recordingClip(0, 20)});
    project.zooms = {zoom(4.9, 8), zoom(5, 6)};
    project.markers = {marker(4.9), marker(5)};
    project.inPoint = 6;
    project.outPoint = 7;

    // A shift of zero must leave the project exactly equal to the original.
    Project unchanged = project;
    unchanged.shiftTimeline(5, 0);
    EXPECT_EQ(unchanged, project);

    project.shiftTimeline(5, 2);
    EXPECT_EQ(project.zooms[0].start, 4.9); // starts 0.1 s before: keeps its times though it reaches past
    EXPECT_EQ(project.zooms[0].end, 8);
    EXPECT_EQ(project.zooms[1].start, 7);
    EXPECT_EQ(project.zooms[1].end, 8);
    EXPECT_EQ(markerTimes(project), (std::vector<double>{4.9, 7}));
    // Both points lie after 5 yet stay where they are: this rule moves items, not the in and out
    // points.
    EXPECT_EQ(project.inPoint, 6.0);
    EXPECT_EQ(project.outPoint, 7.0);
}

// --- Delete ------------------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, DeletingTheMiddleClipCarriesOrClampsItems)
{
    // The clips lie on [0, 4], [4, 8] and [8, 12], so one marker is inside the middle clip and one
    // after it.
    Project original = projectWith({recordingClip(0, 4), recordingClip(4, 8), recordingClip(8, 12)});
    original.markers = {marker(5), marker(10)};
    const QSet<QUuid> middle{original.clips[1].id};

    Project carried = original;
    carried.deleteClips(middle, true);
    ASSERT_EQ(carried.clips.size(), 2u);
    EXPECT_EQ(markerTimes(carried), std::vector<double>{6}); // 5 lay in the deleted [4, 8]; 10 − 4

    Project kept = original;
    // Without carrying, items keep their timeline times and are only clamped to the new duration.
    // The marker at 5 therefore survives, though the clip it lay over is gone.
    kept.deleteClips(middle, false);
    EXPECT_EQ(markerTimes(kept), std::vector<double>{5}); // 10 is past the new duration 8
}

TEST(TimelineEditsTest, DeletingTwoClipsUsesTheirOriginalPositions)
{
    // Clips on [0, 4], [4, 8], [8, 12]; deleting the first and last leaves the middle one on [0, 4].
    Project project = projectWith({recordingClip(0, 4), recordingClip(4, 8), recordingClip(8, 12)});
    project.zooms = {zoom(5, 7), zoom(9, 11)};
    project.markers = {marker(6)};
    // The zoom at [9, 11] must go with the last clip's range [8, 12]. Were the first clip taken
    // out before and that range not adjusted, the zoom would already have moved to [5, 7] and the
    // range would miss it. The zoom at [5, 7] and the marker move back by the 4 seconds of the
    // first clip.
    project.deleteClips({project.clips[0].id, project.clips[2].id}, true);

    ASSERT_EQ(project.clips.size(), 1u);
    EXPECT_EQ(project.clips[0].sourceStart, 4);
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(project.zooms[0].start, 1);
    EXPECT_DOUBLE_EQ(project.zooms[0].end, 3);
    EXPECT_EQ(markerTimes(project), std::vector<double>{2});
}

TEST(TimelineEditsTest, DeletingTheLastClipLeavesAnEmptyTimeline)
{
    // Both ways must end empty: with carrying, the removed range [0, 4] contains the zoom and the
    // marker; without it, a duration of 0 leaves no room for them.
    for (const bool carryItems : {true, false}) {
        Project project = projectWith({recordingClip(0, 4)});
        project.zooms = {zoom(1, 3)};
        project.markers = {marker(2)};
        project.inPoint = 0;
        project.deleteClips({project.clips[0].id}, carryItems);
        EXPECT_TRUE(project.clips.empty()) << carryItems;
        EXPECT_EQ(project.duration(), 0) << carryItems;
        EXPECT_TRUE(project.zooms.empty()) << carryItems;
        EXPECT_TRUE(project.markers.empty()) << carryItems;
        if (!carryItems) {
            EXPECT_FALSE(project.inPoint.has_value()); // 0 ≥ the duration 0
        }
    }
}

TEST(TimelineEditsTest, DeletingUnknownIDsOnlyClamps)
{
    Project project = projectWith({recordingClip(0, 4)});
    // The marker lies past the 4-second clip on purpose. With carrying and no clip found nothing
    // runs, so even this marker stays; without carrying the clamp still runs and removes it.
    project.markers = {marker(5)};
    Project carried = project;
    carried.deleteClips({QUuid::createUuid()}, true);
    EXPECT_EQ(carried, project);
    project.deleteClips({QUuid::createUuid()}, false);
    EXPECT_TRUE(project.markers.empty());
}

// --- Freeze frame ------------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, FreezeFrameInsideAClipCutsItAndMovesLaterItems)
{
    Project project = projectWith({recordingClip(10, 20)});
    project.markers = {marker(1), marker(3)};
    // Timeline second 2 of a clip that starts at source 10 shows source 12, which becomes the held
    // picture.
    project.insertFreezeFrame(2, 1.5);

    ASSERT_EQ(project.clips.size(), 3u);
    const Clip& freeze = project.clips[1];
    EXPECT_EQ(freeze.freezeDuration, 1.5);
    EXPECT_DOUBLE_EQ(freeze.sourceStart, 12);
    // The source span is only a thirtieth of a second; freezeDuration sets how long the clip lasts
    // on the timeline.
    EXPECT_DOUBLE_EQ(freeze.sourceEnd, 12 + 1.0 / 30.0);
    EXPECT_EQ(freeze.speed, 1);
    // The rest of the clip resumes at the same source second, so no part of the recording is lost.
    EXPECT_DOUBLE_EQ(project.clips[2].sourceStart, 12);
    EXPECT_DOUBLE_EQ(project.duration(), 11.5);
    // The marker at 1 lies before the freeze and stays; the one at 3 moves by its length to 4.5.
    EXPECT_EQ(markerTimes(project), (std::vector<double>{1, 4.5}));
}

TEST(TimelineEditsTest, FreezeFrameNearAClipStartGoesBeforeItWithoutCutting)
{
    // Clips on [0, 5] and [5, 10]; 5.01 is within 0.02 s of the second clip's start, so nothing is cut.
    Project project = projectWith({recordingClip(0, 5), recordingClip(20, 25)});
    const QUuid secondID = project.clips[1].id;
    project.insertFreezeFrame(5.01, 2);
    ASSERT_EQ(project.clips.size(), 3u);
    EXPECT_TRUE(project.clips[1].freezeDuration.has_value());
    EXPECT_DOUBLE_EQ(project.clips[1].sourceStart, 20.01); // the source second shown at 5.01
    // The second clip keeps its id and its start at 20, which shows that it was moved along whole.
    EXPECT_EQ(project.clips[2].id, secondID);
    EXPECT_EQ(project.clips[2].sourceStart, 20);
}

TEST(TimelineEditsTest, FreezeFrameAtTheEndAppends)
{
    Project project = projectWith({recordingClip(0, 5)});
    // Second 5 is the end of the timeline and lies inside no clip, yet it is accepted: the freeze
    // is added last and holds the end of the clip before it.
    project.insertFreezeFrame(5, 2);
    ASSERT_EQ(project.clips.size(), 2u);
    EXPECT_EQ(project.clips[1].freezeDuration, 2.0);
    EXPECT_DOUBLE_EQ(project.clips[1].sourceStart, 5);
}

TEST(TimelineEditsTest, FreezeFrameOfNoLengthOrOffTheTimelineChangesNothing)
{
    const Project original = projectWith({recordingClip(0, 5)});
    // The first four rows have a length that is zero, negative or not finite. The last three have
    // a bad position, where 7 is past the end at 5.
    for (const auto& [at, seconds] : std::vector<std::pair<double, double>>{
             {2, 0}, {2, -1}, {2, kNaN}, {2, kInfinity}, {kNaN, 1}, {7, 1}, {-1, 1}}) {
        Project project = original;
        project.insertFreezeFrame(at, seconds);
        EXPECT_EQ(project, original) << at << " " << seconds;
    }
}

// --- Trim to in and out ------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, TrimProjectKeepsOnlyTheRangeBetweenInAndOut)
{
    Project project = projectWith({recordingClip(0, 10)});
    project.zooms = {zoom(1, 8)};
    project.markers = {marker(1), marker(3), marker(8)};
    project.inPoint = 2;
    project.outPoint = 7;

    // The stretches before 2 and after 7 are deleted with their items, and what is left moves to
    // start at 0.
    project.trimProject(2, 7);

    ASSERT_EQ(project.clips.size(), 1u);
    EXPECT_DOUBLE_EQ(project.clips[0].sourceStart, 2);
    EXPECT_DOUBLE_EQ(project.clips[0].sourceEnd, 7);
    // The tail [7, 10] cuts the zoom to [1, 7]; the head [0, 2] then pulls it to [0, 5].
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(project.zooms[0].start, 0);
    EXPECT_DOUBLE_EQ(project.zooms[0].end, 5);
    EXPECT_EQ(markerTimes(project), std::vector<double>{1}); // 3 − 2; 1 and 8 were cut away
    // The whole project is now what lay between the two points, so they have done their work and
    // are cleared.
    EXPECT_FALSE(project.inPoint.has_value());
    EXPECT_FALSE(project.outPoint.has_value());
}

TEST(TimelineEditsTest, TrimProjectWithReversedOrWholeRange)
{
    Project original = projectWith({recordingClip(0, 10)});
    original.inPoint = 3;
    original.outPoint = 4;

    Project reversed = original;
    // A range of no length is refused, and the in and out points must survive the refusal as well.
    reversed.trimProject(5, 5);
    EXPECT_EQ(reversed, original);
    reversed.trimProject(kNaN, 5);
    EXPECT_EQ(reversed, original);

    Project whole = original;
    // The ends are 0.01 and 0.005 s from the clip's edges, too near for a cut, so the clip stays
    // whole. The range is still valid, and so the two points are cleared.
    whole.trimProject(0.01, 9.995);
    EXPECT_EQ(whole.clips, original.clips);
    EXPECT_FALSE(whole.inPoint.has_value());
    EXPECT_FALSE(whole.outPoint.has_value());
}

// --- Edge trim ---------------------------------------------------------------------------------------------------

struct EdgeTrimCase {
    const char* name;
    // True moves the clip's start, false its end.
    bool leading;
    // In timeline seconds; positive moves the edge to the right, which shortens the clip at its
    // start and lengthens it at its end.
    double by;
    // The last source second that the trailing edge may reach, so a limit of 12 stops the end at
    // 12 however far it is pulled.
    double sourceLimit;
    double expectedSourceStart;
    double expectedSourceEnd;
    double expectedZoomStart; // the zoom at [9, 10], inside the second clip
};

class EdgeTrimTest : public testing::TestWithParam<EdgeTrimCase> {};

TEST_P(EdgeTrimTest, MovesOneEdgeWithinItsLimits)
{
    const EdgeTrimCase& row = GetParam();
    // Source [2, 10] on timeline [0, 8], then a 10-second clip on [8, 18].
    Project project = projectWith({recordingClip(2, 10), recordingClip(20, 30)});
    project.zooms = {zoom(9, 10)};
    // The final true carries later items along, so the zoom over the second clip moves by just as
    // much as the first clip grows or shrinks.
    project.trimClipEdge(project.clips[0].id, row.leading, row.by, row.sourceLimit, true);
    EXPECT_DOUBLE_EQ(project.clips[0].sourceStart, row.expectedSourceStart);
    EXPECT_DOUBLE_EQ(project.clips[0].sourceEnd, row.expectedSourceEnd);
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(project.zooms[0].start, row.expectedZoomStart);
}

// An edge stops at the nearest limit and does not refuse the move: 5 seconds to the left from
// source 2 gives only the 2 that exist. A clip keeps at least 0.1 s. A NaN or infinite amount, or
// a NaN limit, changes nothing, but an infinite limit is valid and means there is none.
INSTANTIATE_TEST_SUITE_P(
    Rows, EdgeTrimTest,
    testing::Values(EdgeTrimCase{"leadingLeftStopsAtSourceZero", true, -5, 100, 0, 10, 11}, // +2 s: 9 + 2
                    EdgeTrimCase{"leadingRightKeepsATenth", true, 7.95, 100, 9.9, 10, 1.1}, // 8 → 0.1 s: 9 − 7.9
                    EdgeTrimCase{"trailingRightStopsAtLimit", false, 5, 12, 2, 12, 11},     // +2 s: 9 + 2
                    EdgeTrimCase{"trailingLeftKeepsATenth", false, -10, 100, 2, 2.1, 1.1},  // 8 → 0.1 s
                    EdgeTrimCase{"trailingAtLimitAlready", false, 1, 10, 2, 10, 9},         // no change at all
                    EdgeTrimCase{"nanAmount", true, kNaN, 100, 2, 10, 9},                   //
                    EdgeTrimCase{"infiniteAmount", false, kInfinity, 100, 2, 10, 9},        //
                    EdgeTrimCase{"nanLimit", false, 1, kNaN, 2, 10, 9},                     //
                    EdgeTrimCase{"unboundedLimit", false, 1, kInfinity, 2, 11, 10}),        // +1 s
    [](const auto& row) { return std::string(row.param.name); });

TEST(TimelineEditsTest, EdgeTrimAtDoubleSpeedConvertsToSourceSeconds)
{
    // Source [0, 20] at 2x on [0, 10]: moving the trailing edge 2 timeline seconds left removes 4 source seconds.
    Project project = projectWith({recordingClip(0, 20, 2)});
    project.trimClipEdge(project.clips[0].id, false, -2, 100, true);
    EXPECT_DOUBLE_EQ(project.clips[0].sourceEnd, 16);
    EXPECT_DOUBLE_EQ(project.duration(), 8);
}

TEST(TimelineEditsTest, EdgeTrimWithoutCarryingClampsAndSkipsFreezeClips)
{
    Project project = projectWith({recordingClip(0, 10)});
    project.markers = {marker(4), marker(9)};
    // Two seconds are cut from the start, but with carrying off the marker at 4 is not moved back
    // to 2. The one at 9 is past the new end and is dropped.
    project.trimClipEdge(project.clips[0].id, true, 2, 100, false); // now [2, 10], 8 s long
    EXPECT_EQ(markerTimes(project), std::vector<double>{4});

    // A freeze clip's length does not come from its source span, so moving a source edge has no
    // meaning for it and the clip is left as it was.
    const Project frozen = projectWith({freezeClip(3, 4)});
    Project trimmed = frozen;
    trimmed.trimClipEdge(trimmed.clips[0].id, false, 1, 100, true);
    EXPECT_EQ(trimmed, frozen);
}

// --- Trim to the playhead ----------------------------------------------------------------------------------------

TEST(TimelineEditsTest, TrimStartAndEndAtThePlayhead)
{
    // Source [0, 10] at 2x on [0, 5].
    Project start = projectWith({recordingClip(0, 10, 2)});
    start.markers = {marker(1), marker(3)};
    // The second of the playhead becomes the new start, and the 2 seconds before it go together
    // with their items.
    start.trimStart(2);
    EXPECT_DOUBLE_EQ(start.clips[0].sourceStart, 4);       // 2 timeline seconds × 2
    EXPECT_EQ(markerTimes(start), std::vector<double>{1}); // 1 was cut; 3 − 2

    Project end = projectWith({recordingClip(0, 10, 2)});
    end.markers = {marker(4.5)};
    end.trimEnd(4);
    EXPECT_DOUBLE_EQ(end.clips[0].sourceEnd, 8); // 1 timeline second × 2 off the end
    EXPECT_TRUE(end.markers.empty());

    // [0, 10] then a freeze on [10, 13]: within 0.01 s of the edge, on the freeze, or off the timeline.
    const Project original = projectWith({recordingClip(0, 10), freezeClip(0, 3)});
    // All the refused trims run on this one copy, so a change made by any of them shows in the
    // single comparison at the end.
    Project project = original;
    project.trimStart(0.005);
    project.trimEnd(9.995);
    for (const double at : {11.0, 14.0, -1.0, kNaN}) {
        project.trimStart(at);
        project.trimEnd(at);
    }
    EXPECT_TRUE(project == original);
}

// --- Speed -------------------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, DoublingTheSpeedRetimesItemsOverAndAfterTheClip)
{
    // The second clip sits on [10, 20]; at 2x it occupies [10, 15].
    Project project = projectWith({recordingClip(0, 10), recordingClip(30, 40), recordingClip(50, 60)});
    project.markers = {marker(8), marker(15), marker(25)};
    project.zooms = {zoom(12, 22)};
    // A time before the clip stays, a time inside it is scaled about the clip's start, and a time
    // after it moves by the change in length, here 5 seconds less. The zoom starts inside the clip
    // and ends after it, so its two ends follow different rules.
    project.setSpeed(2, project.clips[1].id);

    EXPECT_EQ(project.clips[1].speed, 2);
    EXPECT_EQ(markerTimes(project), (std::vector<double>{8, 12.5, 20})); // 10 + 5 × 5/10; 25 − 5
    EXPECT_DOUBLE_EQ(project.zooms[0].start, 11);                        // 10 + 2 × 5/10
    EXPECT_DOUBLE_EQ(project.zooms[0].end, 17);                          // 22 − 5
}

struct SpeedCase {
    const char* name;
    double speed;
    double expectedStoredSpeed;
    // The clip's 10 source seconds divided by the stored speed.
    double expectedDuration;
};

class SpeedValueTest : public testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedValueTest, StoresAtLeastTheSlowestSpeedAndNeverANonFiniteOne)
{
    Project project = projectWith({recordingClip(0, 10)});
    project.setSpeed(GetParam().speed, project.clips[0].id);
    EXPECT_EQ(project.clips[0].speed, GetParam().expectedStoredSpeed);
    EXPECT_DOUBLE_EQ(project.duration(), GetParam().expectedDuration);
    expectAllFinite(project);
}

// Zero and negative speeds are raised to 0.05, which keeps the length finite. NaN and infinity are
// ignored instead, so the clip keeps its speed of 1.
INSTANTIATE_TEST_SUITE_P(Rows, SpeedValueTest,
                         testing::Values(SpeedCase{"zero", 0, 0.05, 200},      // 10 / 0.05
                                         SpeedCase{"negative", -3, 0.05, 200}, //
                                         SpeedCase{"half", 0.5, 0.5, 20},      //
                                         SpeedCase{"fast", 1000, 1000, 0.01},  // no upper bound
                                         SpeedCase{"nan", kNaN, 1, 10},        // unchanged
                                         SpeedCase{"infinite", kInfinity, 1, 10}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TimelineEditsTest, SpeedOfAFreezeClipIsStoredButMovesNothing)
{
    Project project = projectWith({freezeClip(2, 4), recordingClip(0, 10)});
    project.markers = {marker(2), marker(6)};
    // The length of a freeze clip is fixed, so the marker inside it at 2 and the one after it at 6
    // must both stay. Scaling as for a normal clip would move them.
    project.setSpeed(3, project.clips[0].id);
    EXPECT_EQ(project.clips[0].speed, 3);
    EXPECT_EQ(markerTimes(project), (std::vector<double>{2, 6}));
}

TEST(TimelineEditsTest, SpeedOfAllClipsRetimesClipByClip)
{
    // [0, 10], a 2-second freeze on [10, 12], [12, 22]. At 2x: [0, 5], freeze [5, 7], [7, 12].
    Project project = projectWith({recordingClip(0, 10), freezeClip(5, 2), recordingClip(20, 30)});
    project.markers = {marker(4), marker(11), marker(17)};
    project.setSpeedOfAllClips(2);
    EXPECT_EQ(project.clips[0].speed, 2);
    // Changing all clips passes over the freeze, whereas setSpeed on that clip alone stores the
    // value.
    EXPECT_EQ(project.clips[1].speed, 1);
    EXPECT_EQ(project.clips[2].speed, 2);
    EXPECT_DOUBLE_EQ(project.duration(), 12);
    // 4 → 2; 11 → 11 − 5 = 6; 17 → 12 (after the first) → 7 + 5 × 5/10 = 9.5.
    EXPECT_EQ(markerTimes(project), (std::vector<double>{2, 6, 9.5}));
}

// --- Hostile numbers ---------------------------------------------------------------------------------------------

TEST(TimelineEditsTest, NonFiniteArgumentsNeverReachTheDocument)
{
    Project original = projectWith({recordingClip(0, 10), recordingClip(10, 20)});
    original.zooms = {zoom(2, 6)};
    original.markers = {marker(3)};
    original.overlays = {Overlay(Overlay::Kind::text, 1, 4, QRectF(0, 0, 1, 1))};
    original.inPoint = 1;
    original.outPoint = 15;
    // Copies of a project keep their clip ids, so this one also finds the clip in the copy given
    // to each edit. The lambdas hold it by reference, and it outlives them.
    const QUuid first = original.clips[0].id;

    const std::vector<std::pair<const char*, std::function<void(Project&)>>> edits{
        {"shiftNaN", [](Project& p) { p.shiftTimeline(1, kNaN); }},
        {"shiftInfinite", [](Project& p) { p.shiftTimeline(1, kInfinity); }},
        {"shiftAfterNaN", [](Project& p) { p.shiftTimeline(kNaN, 2); }},
        {"removeNaN", [](Project& p) { p.removeTimelineRange(kNaN, 4, 2); }},
        {"removeInfiniteShift", [](Project& p) { p.removeTimelineRange(2, 4, kInfinity); }},
        {"freezeNaN", [](Project& p) { p.insertFreezeFrame(2, kNaN); }},
        {"speedNaN", [&](Project& p) { p.setSpeed(kNaN, first); }},
        {"allSpeedsInfinite", [](Project& p) { p.setSpeedOfAllClips(kInfinity); }},
        {"edgeNaN", [&](Project& p) { p.trimClipEdge(first, true, kNaN, 100, true); }},
        {"trimNaN", [](Project& p) { p.trimProject(kNaN, kNaN); }},
    };
    for (const auto& [name, edit] : edits) {
        // Every edit starts from a fresh copy, so a failure belongs to the named edit alone.
        Project project = original;
        edit(project);
        EXPECT_EQ(project, original) << name;
    }
}

TEST(TimelineEditsTest, ZeroLengthClipsNeverDivideByZero)
{
    // A clip whose end lies before its start has length 0: its speed change cannot stretch anything.
    Project project = projectWith({recordingClip(5, 3), recordingClip(0, 10)});
    // The marker at 0 lies where the clip of no length sits. Scaling it by new length over old
    // length would be 0 / 0 and store NaN.
    project.markers = {marker(0), marker(4)};
    project.setSpeed(4, project.clips[0].id);
    EXPECT_EQ(markerTimes(project), (std::vector<double>{0, 4}));
    // Three more edits run over the same odd clip. Their exact results are left open; what counts
    // is that the checked numbers stay finite.
    project.insertFreezeFrame(0, 1);
    project.trimStart(3);
    project.split(5);
    expectAllFinite(project);
}

} // namespace
} // namespace vorlen
