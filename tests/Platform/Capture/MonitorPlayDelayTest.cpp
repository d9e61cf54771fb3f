#include "Platform/Capture/MonitorPlayDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlen {
namespace {

struct PlayDelayCase {
    const char* name;
    std::vector<double> delays; // server origin less stamp origin, seconds, in arrival order
    double expected;
};

class MonitorPlayDelayTest : public testing::TestWithParam<PlayDelayCase> {};

TEST_P(MonitorPlayDelayTest, FollowsTheMedianOfTheRecentReadings)
{
    const PlayDelayCase& row = GetParam();
    MonitorPlayDelay delay;
    const double stampOrigin = 1000.0;
    for (const double reading : row.delays) {
        delay.add(stampOrigin + reading, stampOrigin);
    }
    EXPECT_NEAR(delay.seconds(), row.expected, 1e-9);
}

std::vector<double> playDelayRepeated(double value, int count)
{
    return std::vector<double>(std::size_t(count), value);
}

std::vector<double> playDelayJoined(std::vector<double> first, const std::vector<double>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MonitorPlayDelayTest,
    testing::Values(PlayDelayCase{"noReadingIsNoDelay", {}, 0.0},
                    // One rendered block of 3.3 ms, read with a block's jitter either way.
                    PlayDelayCase{"jitterAroundABlock", {0.0033, 0.0018, 0.0049, 0.0031, 0.0036}, 0.0033},
                    // A quarter second or more either way, or not a number: the server's clock while the stream
                    // settles.
                    PlayDelayCase{"unsettledReadingsAreDropped", {-0.3, 0.6, NAN, 0.25, -0.25, 0.003}, 0.003},
                    // Stamps that crept past the play time.
                    PlayDelayCase{"stampsLaterThanPlay", {-0.001, -0.0012, -0.0008}, -0.001},
                    PlayDelayCase{"onlyUnsettledReadings", {-0.5, 0.9}, 0.0},
                    // A sink whose latency grew: the old readings leave the window.
                    PlayDelayCase{"theWindowForgetsOldReadings",
                                  playDelayJoined(playDelayRepeated(0.002, 64), playDelayRepeated(0.02, 33)), 0.02},
                    PlayDelayCase{"halfTheWindowIsNotEnough",
                                  playDelayJoined(playDelayRepeated(0.002, 64), playDelayRepeated(0.02, 31)), 0.002}),
    [](const auto& row) { return std::string(row.param.name); });

// Stamps that step (a buffer came early) while the server's clock holds still: the delay takes the whole step at
// once, so the stamps it moves do not step.
TEST(MonitorPlayDelayStepTest, StampsThatStepLeaveThePlayTimesStill)
{
    MonitorPlayDelay delay;
    for (int i = 0; i < 20; ++i) {
        delay.add(50.004, 50.0);
    }
    delay.add(50.004, 49.998);
    EXPECT_NEAR(49.998 + delay.seconds(), 50.004, 1e-9);
}

TEST(MonitorPlayDelaySettleTest, SettlesAfterSixteenUsableReadings)
{
    MonitorPlayDelay delay;
    delay.add(10.5, 10.0); // the server's clock while it settles
    for (int i = 0; i < 15; ++i) {
        delay.add(10.003, 10.0);
    }
    EXPECT_FALSE(delay.isSettled());
    delay.add(10.003, 10.0);
    EXPECT_TRUE(delay.isSettled());
    delay.reset();
    EXPECT_FALSE(delay.isSettled());
}

TEST(MonitorPlayDelayResetTest, ResetForgetsEverything)
{
    MonitorPlayDelay delay;
    delay.add(10.004, 10.0);
    delay.reset();
    EXPECT_EQ(delay.seconds(), 0.0);
    delay.add(10.001, 10.0);
    EXPECT_NEAR(delay.seconds(), 0.001, 1e-9);
}

} // namespace
} // namespace vorlen
