#include "Platform/Capture/MonitorPlayDelay.h"

#include "Platform/Capture/ArrivalStamper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

struct PlayDelayCase {
    const char* name;
    std::vector<double> delays; // server origin less stamp origin, seconds, one every 10 ms
    double expected;
};

class MonitorPlayDelayTest : public testing::TestWithParam<PlayDelayCase> {};

TEST_P(MonitorPlayDelayTest, FollowsTheMedianOfTheRecentReadings)
{
    const PlayDelayCase& row = GetParam();
    MonitorPlayDelay delay;
    const double stampOrigin = 1000.0;
    double readingHost = 1010.0;
    for (const double reading : row.delays) {
        delay.add(stampOrigin + reading, stampOrigin, readingHost);
        readingHost += 0.01;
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
                    // A sink whose latency grew: readings older than a second leave the window (the last 100).
                    PlayDelayCase{"theWindowForgetsOldReadings",
                                  playDelayJoined(playDelayRepeated(0.002, 100), playDelayRepeated(0.02, 51)), 0.02},
                    PlayDelayCase{"halfTheWindowIsNotEnough",
                                  playDelayJoined(playDelayRepeated(0.002, 100), playDelayRepeated(0.02, 49)), 0.002}),
    [](const auto& row) { return std::string(row.param.name); });

// Stamps that step (a buffer came early) while the server's clock holds still: the delay takes the whole step at
// once, so the stamps it moves do not step.
TEST(MonitorPlayDelayStepTest, StampsThatStepLeaveThePlayTimesStill)
{
    MonitorPlayDelay delay;
    for (int i = 0; i < 20; ++i) {
        delay.add(50.004, 50.0, 60.0 + i * 0.01);
    }
    delay.add(50.004, 49.998, 60.2);
    EXPECT_NEAR(49.998 + delay.seconds(), 50.004, 1e-9);
}

TEST(MonitorPlayDelaySettleTest, SettlesAfterSixteenUsableReadings)
{
    MonitorPlayDelay delay;
    delay.add(10.5, 10.0, 11.0); // the server's clock while it settles
    for (int i = 0; i < 15; ++i) {
        delay.add(10.003, 10.0, 11.0 + i * 0.01);
    }
    EXPECT_FALSE(delay.isSettled());
    delay.add(10.003, 10.0, 11.2);
    EXPECT_TRUE(delay.isSettled());
    delay.reset();
    EXPECT_FALSE(delay.isSettled());
}

TEST(MonitorPlayDelayResetTest, ResetForgetsEverything)
{
    MonitorPlayDelay delay;
    delay.add(10.004, 10.0, 11.0);
    delay.reset();
    EXPECT_EQ(delay.seconds(), 0.0);
    delay.add(10.001, 10.0, 11.01);
    EXPECT_NEAR(delay.seconds(), 0.001, 1e-9);
}

// A monitor whose device clock runs 350 ppm apart from the host's, read through its timing reports and stamped by
// its arrivals: the stamps moved by the delay put every sample where the device plays it, the same for a minute (the
// second of readings behind the median holds them a constant 0.18 ms behind such a clock). A clock that counted the
// device's samples at the host's rate would leave them ramping by 21 ms over the minute.
TEST(MonitorPlayDelayDriftTest, StampsFollowADeviceClockThatRunsApart)
{
    constexpr int kRate = 48000;
    constexpr std::int64_t kBlock = 160;     // the sink renders and hands over 3.3 ms at a time
    constexpr double kSinkLatency = 0.00333; // and plays a block that long after rendering it
    for (const double ppm : {350.0, -350.0}) {
        SCOPED_TRACE(ppm);
        // The device's sample n is rendered at playOrigin − kSinkLatency + n · devicePeriod and plays kSinkLatency
        // later.
        const double devicePeriod = 1.0 / (kRate * (1 + ppm * 1e-6));
        const double playOrigin = 500.0;
        ArrivalStamper stamper(kRate, 1, 0);
        MonitorPlayDelay delay;
        const std::vector<float> samples(std::size_t(kBlock), 0.0f);
        double lowest = 1;
        double highest = -1;
        for (std::int64_t block = 0; block < 60 * kRate / kBlock; ++block) {
            const std::int64_t end = (block + 1) * kBlock;
            const double rendered = playOrigin - kSinkLatency + double(end) * devicePeriod;
            // 0.2 ms to 1.2 ms of scheduling delay before the buffer reaches us.
            const double arrival = rendered + 0.0002 + double((block * 7) % 11) * 0.0001;
            std::optional<double> stamp;
            stamper.arrive(arrival, samples, [&](const CaptureAudioBuffer& buffer) { stamp = buffer.hostTime; });
            ASSERT_TRUE(stamp);
            // A report taken somewhere within the block: the source holds what the device rendered since.
            const double reportHost = arrival + 0.0005;
            const double sourceSeconds = (reportHost - rendered) * (1 + ppm * 1e-6);
            const MonitorTimingReport report{reportHost, end, sourceSeconds, kSinkLatency};
            delay.add(report.playOriginHost(kRate), stamper.originHostTime(), reportHost);
            if (block * kBlock >= kRate) { // past the first second
                const double plays = playOrigin + double(block * kBlock) * devicePeriod;
                const double error = *stamp + delay.seconds() - plays;
                lowest = std::min(lowest, error);
                highest = std::max(highest, error);
            }
        }
        EXPECT_LT(highest - lowest, 0.00005);
        EXPECT_LT(std::max(std::abs(lowest), std::abs(highest)), 0.00025);
    }
}

} // namespace
} // namespace vorlen
