/*
 * Exercises how a Project converts between timeline seconds and seconds of the recorded or
 * imported source. Clips are laid end to end in list order, and the tests query that layout in
 * both directions: from a timeline time to a clip and source second, and from a source second or
 * span back to the timeline places showing it. Each test builds its own project, so no state is
 * shared and order does not matter. Single layouts are plain tests; boundary values are rows of
 * parameterized tests, where an index of -1 or an empty list means no result.
 */
#include "Core/Document/Project.h"
#include "Core/ProjectFixtures.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

TEST(TimelineMappingTest, ProjectWithoutClipsMapsNothing)
{
    const Project project = projectWith({});
    EXPECT_TRUE(project.placedClips().empty());
    // Time 0 is both start and end of an empty timeline, yet there is no clip to return, so both
    // lookups give an empty optional instead of a default clip.
    EXPECT_FALSE(project.placedClip(0).has_value());
    EXPECT_FALSE(project.sourceTime(0).has_value());
    EXPECT_TRUE(project.timelineRanges(0, 100, RecordingSource{}).empty());
    EXPECT_TRUE(project.timelineTimes(0, RecordingSource{}).empty());
    // The leading 0 is present even without clips: n clips give n + 1 edit points.
    EXPECT_EQ(project.editPoints(), std::vector<double>{0.0});
}

TEST(TimelineMappingTest, LaysClipsEndToEndWithFreezeReversedAndFastClips)
{
    // Lengths: 5 (speed 1), 0 (end before start), 5 (10 source seconds at 2x), 3 (freeze), 100 (speed 0 counts as
    // 0.01 over 1 source second).
    const Project project = projectWith({recordingClip(0, 5), recordingClip(8, 6), recordingClip(10, 20, 2),
                                         freezeClip(4, 3), recordingClip(30, 31, 0)});
    const std::vector<PlacedClip> placed = project.placedClips();
    // Fatal on a wrong count, because the loop below uses the same index for expected and
    // project.clips.
    ASSERT_EQ(placed.size(), 5u);
    // Each start repeats the previous end. The zero-length clip keeps its entry as {5, 5}, so
    // indexes into the placed list still match those of the project's clips.
    const std::vector<std::pair<double, double>> expected{{0, 5}, {5, 5}, {5, 10}, {10, 13}, {13, 113}};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(placed[i].clip, project.clips[i]);
        EXPECT_DOUBLE_EQ(placed[i].start, expected[i].first) << "clip " << i;
        EXPECT_DOUBLE_EQ(placed[i].end, expected[i].second) << "clip " << i;
    }
    // The 5 appears twice because the zero-length clip starts and ends there; edit points are not
    // deduplicated. Removing duplicates would break the match between point i and the start of
    // clip i.
    EXPECT_EQ(project.editPoints(), (std::vector<double>{0, 5, 5, 10, 13, 113}));
}

struct ClipUnderCase {
    // Becomes the last part of the generated test name, so it must be unique within the table and
    // hold only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    double timelineSeconds;
    int expectedIndex; // -1: none
};

class ClipUnderTimeTest : public testing::TestWithParam<ClipUnderCase> {};

TEST_P(ClipUnderTimeTest, FindsTheClipUnderATime)
{
    // Clips of lengths 5 and 3: [0, 5) and [5, 8].
    const Project project = projectWith({recordingClip(0, 5), recordingClip(20, 23)});
    const std::optional<PlacedClip> p = project.placedClip(GetParam().timelineSeconds);
    if (GetParam().expectedIndex < 0) {
        EXPECT_FALSE(p.has_value());
    } else {
        // Fatal, so the dereference below is never reached with an empty optional.
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->index, GetParam().expectedIndex);
    }
}

// The rows fix the edges: a shared boundary belongs to the later clip, while the end of the
// timeline still belongs to the last one. Past the end there is a small tolerance, wide enough for
// 0.5 ms but not for 2 ms; before zero there is none, not even 0.1 ms. NaN needs its own row
// because comparisons with it are false, so a check that only rejects times outside the range
// would let it through.
INSTANTIATE_TEST_SUITE_P(Rows, ClipUnderTimeTest,
                         testing::Values(ClipUnderCase{"start", 0, 0}, ClipUnderCase{"insideFirst", 4.999, 0},
                                         ClipUnderCase{"boundaryPicksLater", 5, 1},
                                         ClipUnderCase{"endOfTimeline", 8, 1},
                                         ClipUnderCase{"halfMillisecondPastEnd", 8.0005, 1},
                                         ClipUnderCase{"twoMillisecondsPastEnd", 8.002, -1},
                                         ClipUnderCase{"beforeZero", -0.0001, -1}, ClipUnderCase{"nan", kNaN, -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TimelineMappingTest, ZeroLengthClipIsNeverUnderATime)
{
    // The reversed clip occupies no time; the clip after it starts at the same second.
    const Project project = projectWith({recordingClip(0, 2), recordingClip(9, 3), recordingClip(10, 12)});
    // The layout is [0, 2), an empty [2, 2], then [2, 4]. Second 2 is the start of both later
    // clips, and the answer has to be index 2, the one that occupies time.
    ASSERT_TRUE(project.placedClip(2).has_value());
    EXPECT_EQ(project.placedClip(2)->index, 2);
}

struct SourceTimeCase {
    const char* name;
    double timelineSeconds;
    int expectedIndex; // -1: none
    // Ignored when expectedIndex is -1, so the 0 in such a row is only a filler.
    double expectedSourceSeconds;
};

class SourceTimeTest : public testing::TestWithParam<SourceTimeCase> {};

TEST_P(SourceTimeTest, GivesTheSourceSecondShown)
{
    // Source [10, 20] at 2x on timeline [0, 5], then a 5-second freeze of source 30 on [5, 10].
    const Project project = projectWith({recordingClip(10, 20, 2), freezeClip(30, 5)});
    const std::optional<ClipSourceTime> shown = project.sourceTime(GetParam().timelineSeconds);
    if (GetParam().expectedIndex < 0) {
        EXPECT_FALSE(shown.has_value());
        return;
    }
    ASSERT_TRUE(shown.has_value());
    // The index selects the expected clip from the project, since the result carries the clip
    // itself and not its position.
    EXPECT_EQ(shown->clip, project.clips[static_cast<std::size_t>(GetParam().expectedIndex)]);
    EXPECT_DOUBLE_EQ(shown->time, GetParam().expectedSourceSeconds);
}

INSTANTIATE_TEST_SUITE_P(Rows, SourceTimeTest,
                         testing::Values(SourceTimeCase{"clipStart", 0, 0, 10},
                                         SourceTimeCase{"oneSecondAtDoubleSpeed", 1, 0, 12}, // 10 + 1 × 2
                                         SourceTimeCase{"nearClipEnd", 4.9, 0, 19.8},        // 10 + 4.9 × 2
                                         SourceTimeCase{"freezeStart", 5, 1, 30},            // boundary: the later clip
                                         SourceTimeCase{"insideFreeze", 7.5, 1,
                                                        30}, // a freeze shows sourceStart throughout
                                         SourceTimeCase{"endOfTimeline", 10, 1, 30}, // the last clip is a freeze
                                         SourceTimeCase{"millisecondPastEnd", 10.001, 1, 30},
                                         SourceTimeCase{"pastTolerance", 10.002, -1, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TimelineMappingTest, SourceTimeAtEndIsClampedToSourceEnd)
{
    // 10 + (4.0005 − 0) × 1 lies past the source end 14, so it is clamped.
    const Project project = projectWith({recordingClip(10, 14)});
    // The exact end needs no clamping, as 10 + 4 is already 14. The next check does: 4.0005 is
    // still accepted by the end tolerance and would otherwise give 14.0005.
    EXPECT_DOUBLE_EQ(project.sourceTime(4)->time, 14);
    EXPECT_DOUBLE_EQ(project.sourceTime(4.0005)->time, 14);
}

// One query by source span. The bounds are source seconds, the expected ranges timeline seconds,
// listed in clip order.
struct RangesCase {
    const char* name;
    std::vector<Clip> clips;
    double sourceLower;
    double sourceUpper;
    ClipSource source;
    std::vector<TimeRange> expected;
};

class TimelineRangesTest : public testing::TestWithParam<RangesCase> {};

TEST_P(TimelineRangesTest, MapsASourceSpanToTimelineRanges)
{
    const Project project = projectWith(GetParam().clips);
    const std::vector<TimeRange> ranges =
        project.timelineRanges(GetParam().sourceLower, GetParam().sourceUpper, GetParam().source);
    // For rows that expect nothing this is the whole check, as the loop then does not run.
    ASSERT_EQ(ranges.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_DOUBLE_EQ(ranges[i].lower, GetParam().expected[i].lower) << "range " << i;
        EXPECT_DOUBLE_EQ(ranges[i].upper, GetParam().expected[i].upper) << "range " << i;
    }
}

// Used for both the clip and the query, so the rows match by equal id; the null QUuid() in another
// row stands for a different item.
const QUuid kMediaID = QUuid::fromString(QStringLiteral("{6f1c2c3e-5a43-4a55-9f5e-0d3a1b2c4d5e}"));

// Every expected range follows the same steps: cut the span to the clip's source range, subtract
// the clip's source start, divide by speed, add the clip's timeline start. For the media clip
// placed at 5, source 1..2 becomes 5 + 1 = 6 to 5 + 2 = 7. Infinite bounds are therefore cut to
// the clip, whereas a NaN on either side yields no range.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimelineRangesTest,
    testing::Values(
        // Source 12..20 of the clip [10, 20] at 2x: timeline (12 − 10) / 2 = 1 to (20 − 10) / 2 = 5.
        RangesCase{"doubleSpeedClip", {recordingClip(10, 20, 2)}, 12, 30, RecordingSource{}, {{1, 5}}},
        // [0, 10] split at 4: the span [2, 6] is shown by both halves; the touching ranges are not merged.
        RangesCase{"splitClip", {recordingClip(0, 4), recordingClip(4, 10)}, 2, 6, RecordingSource{}, {{2, 4}, {4, 6}}},
        // The second half starts at source 4, where the span ends: a single point yields nothing.
        RangesCase{
            "spanEndsAtClipStart", {recordingClip(0, 4), recordingClip(4, 10)}, 0, 4, RecordingSource{}, {{0, 4}}},
        // Recording second 2..3 used twice: once at timeline 2..3, again at 10 + 2 = 12..13.
        RangesCase{"sourceUsedTwice",
                   {recordingClip(0, 10), recordingClip(0, 10)},
                   2,
                   3,
                   RecordingSource{},
                   {{2, 3}, {12, 13}}},
        RangesCase{"freezeClipShowsNoRange", {freezeClip(5, 4)}, 0, 10, RecordingSource{}, {}},
        RangesCase{"mediaClipSkippedForRecording", {Clip(0, 10, MediaSource{kMediaID})}, 0, 10, RecordingSource{}, {}},
        // The media clip follows a 5-second recording clip.
        RangesCase{"mediaClipMatchesItsItem",
                   {recordingClip(0, 5), Clip(0, 10, MediaSource{kMediaID})},
                   1,
                   2,
                   MediaSource{kMediaID},
                   {{6, 7}}},
        RangesCase{"otherMediaItem", {Clip(0, 10, MediaSource{kMediaID})}, 0, 10, MediaSource{QUuid()}, {}},
        // A hand-edited speed of 0 or −1 converts as 0.01, like the clip's length of 1 / 0.01 = 100: the range is
        // the whole clip, neither infinite nor reversed.
        RangesCase{"zeroSpeed", {recordingClip(0, 1, 0)}, 0, 1, RecordingSource{}, {{0, 100}}},
        RangesCase{"negativeSpeed", {recordingClip(0, 1, -1)}, 0, 1, RecordingSource{}, {{0, 100}}},
        RangesCase{"nanLowerBound", {recordingClip(0, 10)}, kNaN, 5, RecordingSource{}, {}},
        RangesCase{"nanUpperBound", {recordingClip(0, 10)}, 2, kNaN, RecordingSource{}, {}},
        RangesCase{"infiniteBounds",
                   {recordingClip(0, 10)},
                   -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity(),
                   RecordingSource{},
                   {{0, 10}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Has no source column, because the test asks for the recording in every row.
struct TimesCase {
    const char* name;
    std::vector<Clip> clips;
    double sourceSeconds;
    std::vector<double> expected;
};

class TimelineTimesTest : public testing::TestWithParam<TimesCase> {};

TEST_P(TimelineTimesTest, MapsASourceSecondToEveryTimelineTimeShowingIt)
{
    const Project project = projectWith(GetParam().clips);
    const std::vector<double> times = project.timelineTimes(GetParam().sourceSeconds, RecordingSource{});
    ASSERT_EQ(times.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_DOUBLE_EQ(times[i], GetParam().expected[i]) << "time " << i;
    }
}

// Unlike a span, a single second counts at both ends of a clip. Source 4 is the end of the first
// half and the start of the second, and both lie at timeline 4, so it is reported twice. The
// freeze of source 3 adds no time even when asked for exactly second 3; it only shifts the
// following clip by its 2 seconds.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimelineTimesTest,
    testing::Values(TimesCase{"sourceEndIncluded", {recordingClip(10, 20, 2)}, 20, {5}}, // (20 − 10) / 2
                    TimesCase{"cutGivesTheSecondTwice", {recordingClip(0, 4), recordingClip(4, 10)}, 4, {4, 4}},
                    TimesCase{"outsideEveryClip", {recordingClip(0, 4)}, 4.5, {}},
                    TimesCase{"freezeSkipped", {freezeClip(3, 2), recordingClip(0, 10)}, 3, {5}}, // 2 + 3
                    TimesCase{"nan", {recordingClip(0, 4)}, kNaN, {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
