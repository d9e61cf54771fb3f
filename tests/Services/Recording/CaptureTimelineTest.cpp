#include "Services/Recording/CaptureTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

// Start 100, one pause from 105 to 107 (the take's common shape).
CaptureTimeline pausedOnce(bool closed = true)
{
    CaptureTimeline timeline(100.0);
    timeline.pause(105);
    if (closed) {
        timeline.resume(107);
    }
    return timeline;
}

struct HostCase {
    const char* name;
    bool closed;
    double host;
    std::optional<double> expected;
    double expectedClamped;
};

class TimelineTimeTest : public testing::TestWithParam<HostCase> {};

TEST_P(TimelineTimeTest, MapsHostToRecordingTime)
{
    const HostCase& row = GetParam();
    const CaptureTimeline timeline = pausedOnce(row.closed);
    EXPECT_EQ(timeline.timelineTime(row.host), row.expected);
    EXPECT_DOUBLE_EQ(timeline.clampedTimelineTime(row.host), row.expectedClamped);
}

INSTANTIATE_TEST_SUITE_P(Rows, TimelineTimeTest,
                         testing::Values(HostCase{"beforeStart", true, 99, std::nullopt, 0},
                                         HostCase{"atStart", true, 100, 0.0, 0},
                                         HostCase{"beforePause", true, 104, 4.0, 4},
                                         HostCase{"atPauseStartIsPaused", true, 105, std::nullopt, 5},
                                         HostCase{"insidePause", true, 106.5, std::nullopt, 5},
                                         HostCase{"atPauseEndIsRecorded", true, 107, 5.0, 5},
                                         HostCase{"afterPause", true, 110, 8.0, 8}, // 10 s since start, 2 paused
                                         HostCase{"insideOpenPause", false, 106, std::nullopt, 5},
                                         HostCase{"longAfterOpenPause", false, 200, std::nullopt, 5},
                                         HostCase{"notANumber", true, std::nan(""), std::nullopt, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CaptureTimelineTest, WithoutStartEverythingIsEmpty)
{
    CaptureTimeline timeline;
    timeline.pause(5);
    timeline.resume(6);
    EXPECT_EQ(timeline.timelineTime(10), std::nullopt);
    EXPECT_EQ(timeline.clampedTimelineTime(10), 0);
    EXPECT_EQ(timeline.duration(10), 0);
    EXPECT_EQ(timeline.pausedDuration(10), 0);
    EXPECT_TRUE(timeline.resumeTimes().empty());
    EXPECT_TRUE(timeline.recordedSegments(0, 20, 20).empty());
}

TEST(CaptureTimelineTest, DurationsAndResumeTimes)
{
    const CaptureTimeline closed = pausedOnce();
    EXPECT_DOUBLE_EQ(closed.duration(110), 8);
    EXPECT_DOUBLE_EQ(closed.pausedDuration(106), 0);
    EXPECT_DOUBLE_EQ(closed.pausedDuration(107), 2);
    EXPECT_EQ(closed.resumeTimes(), std::vector<double>{5});
    EXPECT_FALSE(closed.isPaused());

    const CaptureTimeline open = pausedOnce(false);
    EXPECT_TRUE(open.isPaused());
    EXPECT_DOUBLE_EQ(open.duration(106), 5);
    EXPECT_DOUBLE_EQ(open.duration(300), 5);
    EXPECT_TRUE(open.resumeTimes().empty());

    // Pauses at recording 5 (2 s long) and at recording 10: host 112 is 5 + 2 + 5 past the start.
    CaptureTimeline twice = pausedOnce();
    twice.pause(112);
    twice.resume(120);
    EXPECT_EQ(twice.resumeTimes(), (std::vector<double>{5, 10}));
    EXPECT_DOUBLE_EQ(twice.duration(125), 15);
}

TEST(CaptureTimelineTest, PauseBeforeStartCountsFromStart)
{
    CaptureTimeline timeline;
    timeline.pause(95);
    timeline.resume(102);
    timeline.setStart(100);
    EXPECT_EQ(timeline.timelineTime(101), std::nullopt);
    EXPECT_EQ(timeline.timelineTime(102), 0.0);
    EXPECT_DOUBLE_EQ(timeline.duration(103), 1);
    EXPECT_TRUE(timeline.resumeTimes().empty());

    CaptureTimeline whollyBefore(100.0);
    whollyBefore.pause(90);
    whollyBefore.resume(95);
    EXPECT_EQ(whollyBefore.timelineTime(101), 1.0);
    EXPECT_TRUE(whollyBefore.resumeTimes().empty());
}

TEST(CaptureTimelineTest, RepeatedAndOutOfOrderRequests)
{
    CaptureTimeline timeline(100.0);
    timeline.setStart(50);
    EXPECT_EQ(timeline.start, 100.0);

    timeline.resume(101); // nothing open: ignored
    EXPECT_TRUE(timeline.pauses.empty());

    timeline.pause(105);
    timeline.pause(106); // a second request keeps the first pause
    ASSERT_EQ(timeline.pauses.size(), 1u);
    EXPECT_EQ(timeline.pauses[0].start, 105);

    timeline.resume(104); // earlier than the pause: closes it at its own start
    EXPECT_EQ(timeline.pauses[0].end, 105.0);
    EXPECT_EQ(timeline.timelineTime(105), 5.0);
}

struct SegmentCase {
    const char* name;
    bool closed;
    double from;
    double to;
    double stop;
    std::vector<std::pair<double, double>> expected;
};

class RecordedSegmentsTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(RecordedSegmentsTest, CutsPausesAndStop)
{
    const SegmentCase& row = GetParam();
    EXPECT_EQ(pausedOnce(row.closed).recordedSegments(row.from, row.to, row.stop), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordedSegmentsTest,
    testing::Values(SegmentCase{"acrossPauseAndStop", true, 103, 112, 110, {{103, 105}, {107, 110}}},
                    SegmentCase{"whollyInsidePause", true, 105, 107, 110, {}},
                    SegmentCase{"openPauseCutsTheRest", false, 103, 112, 110, {{103, 105}}},
                    SegmentCase{"beforeStartIsRaised", true, 90, 104, 110, {{100, 104}}},
                    SegmentCase{"afterStop", true, 111, 112, 110, {}},
                    SegmentCase{"nanosecondPieceDropped", true, 104.9999999995, 106, 110, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaptureTimelineTest, JSONRoundTripAndDamage)
{
    CaptureTimeline timeline = pausedOnce();
    timeline.pause(123.456789012345);
    EXPECT_EQ(CaptureTimeline::fromJSON(timeline.toJSON()), timeline);

    // An earlier pause left open closes at its start; a pause without a start is skipped; end before start clamps.
    const JSONValue damaged = JSONValue::object(
        {{"start", 100},
         {"pauses", JSONValue::array({JSONValue::object({{"start", 101}}), JSONValue::object({{"end", 3}}),
                                      JSONValue::object({{"start", 104}, {"end", 103}})})}});
    const CaptureTimeline read = CaptureTimeline::fromJSON(damaged);
    ASSERT_EQ(read.pauses.size(), 2u);
    EXPECT_EQ(read.pauses[0].end, 101.0);
    EXPECT_EQ(read.pauses[1].end, 104.0);
    EXPECT_FALSE(read.isPaused());
    EXPECT_EQ(CaptureTimeline::fromJSON(JSONValue("nonsense")), CaptureTimeline());
}

} // namespace
} // namespace vorlen
