#include "Platform/Capture/ArrivalStamper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

namespace vorlen {
namespace {

constexpr int kStamperRate = 48000;
constexpr std::int64_t kStamperBufferFrames = 480;
// Where the stream's position 0 really lies, and the least delay from a buffer's last sample to its arrival.
constexpr double kStamperOrigin = 100.0;
constexpr double kStamperLeastDelay = 0.002;

struct StamperDelivery {
    double arrival;
    CaptureAudioBuffer buffer;
};

struct ArrivalRun {
    std::vector<StamperDelivery> delivered;
    std::int64_t arrivedFrames = 0;
};

// Buffer k (10 ms each) ends at the origin plus its length and arrives `delay(k)` later; its samples are its index.
ArrivalRun runArrivals(ArrivalStamper& stamper, int buffers, const std::function<double(int)>& delay,
                       bool flushAtEnd = false)
{
    ArrivalRun run;
    double arrival = 0;
    const auto collect = [&](const CaptureAudioBuffer& buffer) { run.delivered.push_back({arrival, buffer}); };
    for (int k = 0; k < buffers; ++k) {
        const double end = kStamperOrigin + double((k + 1) * kStamperBufferFrames) / kStamperRate;
        // Arrivals never go back in time, whatever the delays.
        arrival = std::max(arrival, end + delay(k));
        const std::vector<float> samples(std::size_t(kStamperBufferFrames) * 2, float(k));
        stamper.arrive(arrival, samples, collect);
        run.arrivedFrames += kStamperBufferFrames;
    }
    if (flushAtEnd) {
        stamper.flush(collect);
    }
    return run;
}

// 0 to 3 ms of scheduling jitter, the least of it every fourth buffer.
double stamperJitter(int k)
{
    return double((k * 7) % 4) * 0.001;
}

struct ArrivalCase {
    const char* name;
    std::function<double(int)> delay;

    friend void PrintTo(const ArrivalCase& row, std::ostream* out) { *out << row.name; }
};

class ArrivalStamperTest : public testing::TestWithParam<ArrivalCase> {};

// However the first arrivals come, every buffer (the first ones too) is stamped from the origin the arrivals settle
// on, in stream order, nothing lost; none comes out before the hold ends.
TEST_P(ArrivalStamperTest, FirstBuffersLandOnTheSettledOrigin)
{
    ArrivalStamper stamper(kStamperRate, 2);
    const ArrivalRun run = runArrivals(stamper, 300, GetParam().delay);

    ASSERT_EQ(run.delivered.size(), 300u);
    const double holdEnd = kStamperOrigin + ArrivalStamper::kHoldSeconds;
    EXPECT_GE(run.delivered.front().arrival, holdEnd);
    double largestError = 0;
    for (std::size_t k = 0; k < run.delivered.size(); ++k) {
        const CaptureAudioBuffer& buffer = run.delivered[k].buffer;
        ASSERT_EQ(buffer.frameCount(), kStamperBufferFrames);
        EXPECT_EQ(buffer.sampleRate, kStamperRate);
        EXPECT_EQ(buffer.channels, 2);
        EXPECT_EQ(buffer.samples->front(), float(k)) << "out of order at " << k;
        const double truth =
            kStamperOrigin + kStamperLeastDelay + double(std::int64_t(k) * kStamperBufferFrames) / kStamperRate;
        largestError = std::max(largestError, std::abs(buffer.hostTime - truth));
    }
    // Between arrivals of the least delay the origin creeps by 500 ppm of 40 ms.
    EXPECT_LT(largestError, 0.00005);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ArrivalStamperTest,
    testing::Values(
        // The server hands over the first 80 ms at once, then latency falls from 30 ms to the least over 0.4 s.
        ArrivalCase{"burstThenSettling",
                    [](int k) {
                        if (k < 8) {
                            return 0.08 - double(k + 1) * 0.01 + 0.03;
                        }
                        const double settling = std::max(0.0, 0.028 * (1 - double(k - 8) / 40));
                        return kStamperLeastDelay + settling + stamperJitter(k);
                    }},
        // Latency settles slowly, the least delay first reached 0.9 s in.
        ArrivalCase{"slowSettling",
                    [](int k) {
                        const double settling = std::max(0.0, 0.02 * (1 - double(k) / 90));
                        return kStamperLeastDelay + settling + stamperJitter(k);
                    }},
        ArrivalCase{"steady", [](int k) { return kStamperLeastDelay + stamperJitter(k); }}),
    [](const auto& row) { return std::string(row.param.name); });

// A stream shorter than the hold still delivers all of it, contiguous, when flushed (a short take's stop); after a
// flush buffers go out as they come.
TEST(ArrivalStamperHoldTest, FlushDeliversAShortStreamWhole)
{
    ArrivalStamper stamper(kStamperRate, 2);
    ArrivalRun run = runArrivals(
        stamper, 30, [](int k) { return kStamperLeastDelay + stamperJitter(k); }, true);
    ASSERT_EQ(run.delivered.size(), 30u);
    for (std::size_t k = 1; k < run.delivered.size(); ++k) {
        EXPECT_NEAR(run.delivered[k].buffer.hostTime - run.delivered[k - 1].buffer.hostTime,
                    double(kStamperBufferFrames) / kStamperRate, 1e-9);
    }
    EXPECT_NEAR(run.delivered.front().buffer.hostTime, kStamperOrigin + kStamperLeastDelay, 0.00005);

    std::vector<CaptureAudioBuffer> after;
    const std::vector<float> samples(std::size_t(kStamperBufferFrames) * 2, 0.0f);
    stamper.arrive(kStamperOrigin + 0.312, samples, [&](const CaptureAudioBuffer& buffer) { after.push_back(buffer); });
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0].hostTime, kStamperOrigin + kStamperLeastDelay + 0.3, 0.00005);
}

// A hole takes stream time; a dropped-samples report lets the next arrival set a later origin; a meter that takes
// no samples still moves the origin, and the read position's host time follows.
TEST(ArrivalStamperHoldTest, HolesOverflowsAndMeters)
{
    ArrivalStamper stamper(kStamperRate, 1, 0);
    EXPECT_TRUE(std::isnan(stamper.positionHostTime()));
    const std::vector<float> samples(std::size_t(kStamperBufferFrames), 0.5f);
    std::vector<double> stamps;
    const auto collect = [&](const CaptureAudioBuffer& buffer) { stamps.push_back(buffer.hostTime); };

    stamper.arrive(10.01, samples, collect);
    stamper.skip(kStamperBufferFrames);
    stamper.arrive(10.03, samples, collect);
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_DOUBLE_EQ(stamps[0], 10.0);
    EXPECT_NEAR(stamps[1], 10.02, 1e-6);

    // 50 ms of samples lost: the stream's next buffer arrives that much later than its position says.
    stamper.forgetOrigin();
    stamper.arrive(10.09, samples, collect);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamps[2], 10.08, 1e-6);

    stamper.arrive(10.095, samples, {});
    EXPECT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamper.positionHostTime(), 10.095, 1e-6);
    stamper.reset();
    EXPECT_TRUE(std::isnan(stamper.positionHostTime()));
}

// A device clock 300 ppm slower than the host's: arrivals come later and later, and the stamps follow them.
TEST(ArrivalStamperHoldTest, FollowsASlowDeviceClock)
{
    ArrivalStamper stamper(kStamperRate, 1);
    constexpr double kSlower = 1.0003;
    std::vector<CaptureAudioBuffer> delivered;
    const std::vector<float> samples(std::size_t(kStamperBufferFrames), 0.0f);
    double lastArrival = 0;
    for (int k = 0; k < 6000; ++k) {
        lastArrival = kStamperOrigin + double(k + 1) * 0.01 * kSlower + kStamperLeastDelay + stamperJitter(k);
        stamper.arrive(lastArrival, samples, [&](const CaptureAudioBuffer& buffer) { delivered.push_back(buffer); });
    }
    ASSERT_EQ(delivered.size(), 6000u);
    const double lastEnd = delivered.back().hostTime + 0.01;
    // 60 s at 300 ppm is 18 ms; the stamps keep within a millisecond of the least delay behind the arrivals.
    EXPECT_NEAR(lastEnd, kStamperOrigin + 60 * kSlower + kStamperLeastDelay, 0.001);
}

} // namespace
} // namespace vorlen
