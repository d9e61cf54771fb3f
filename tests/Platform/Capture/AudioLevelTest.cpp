#include "Platform/Capture/AudioLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorlen {
namespace {

struct LevelCase {
    const char* name;
    std::vector<float> samples;
    float expectedRMS;
    float expectedLevel;
};

class AudioLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(AudioLevelTest, MeasuresRMSAndMeterLevel)
{
    const float rms = AudioLevel::rms(GetParam().samples);
    EXPECT_NEAR(rms, GetParam().expectedRMS, 1e-6);
    EXPECT_NEAR(AudioLevel::meterLevel(rms), GetParam().expectedLevel, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioLevelTest,
                         testing::Values(LevelCase{"fullScaleSquare", {1, -1, 1, -1}, 1, 1},
                                         LevelCase{"silence", {0, 0, 0, 0}, 0, 0}, LevelCase{"empty", {}, 0, 0},
                                         // −40 dBFS: (−40 + 55) / 55
                                         LevelCase{"minus40dB", {0.01f, -0.01f}, 0.01f, 15.0f / 55},
                                         // −60 dBFS is below the floor of −55
                                         LevelCase{"minus60dB", {0.001f, -0.001f}, 0.001f, 0},
                                         // −27.5 dBFS reads half way: 10^(−27.5/20) = 0.0421697
                                         LevelCase{"halfWay", {0.0421697f}, 0.0421697f, 0.5f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AudioLevelSixteenBitTest, ConstantHalfScale)
{
    // 16384 / 32768 = 0.5, −6.02 dBFS: (−6.0206 + 55) / 55 = 0.89054
    const std::vector<std::int16_t> samples(480, 16384);
    EXPECT_FLOAT_EQ(AudioLevel::rms(samples), 0.5f);
    EXPECT_NEAR(AudioLevel::meterLevel(0.5f), 0.8905f, 1e-4);
}

TEST(LevelThrottleTest, BuffersEveryTenMillisecondsGiveALevelEverySixty)
{
    LevelThrottle throttle;
    std::vector<int> due;
    for (int tick = 0; tick <= 25; ++tick) {
        // 100 s: a host clock well past the initial last time of 0.
        if (throttle.isDue(100.0 + tick * 0.01)) {
            due.push_back(tick);
        }
    }
    // 50 ms after a level is not enough: it needs strictly more.
    EXPECT_EQ(due, (std::vector<int>{0, 6, 12, 18, 24}));
}

TEST(MeterSmoothingTest, RisesAtOnceAndFallsByFourHundredthsPerBuffer)
{
    MeterSmoothing meter;
    // 0.8 of the meter is −11 dBFS: 10^(−11/20)
    const float loud = std::pow(10.0f, -11.0f / 20);
    ASSERT_TRUE(meter.add(loud, 100.0));
    EXPECT_NEAR(meter.smoothed(), 0.8f, 1e-5);
    // Silence: the needle falls 0.04 per buffer, sends only after more than 50 ms.
    EXPECT_FALSE(meter.add(0, 100.01));
    EXPECT_NEAR(meter.smoothed(), 0.76f, 1e-5);
    EXPECT_FALSE(meter.add(0, 100.02));
    EXPECT_NEAR(meter.smoothed(), 0.72f, 1e-5);
    // A level within 0.04 below the needle is taken exactly: 0.70 is −16.5 dBFS.
    EXPECT_FALSE(meter.add(std::pow(10.0f, -16.5f / 20), 100.03));
    EXPECT_NEAR(meter.smoothed(), 0.70f, 1e-5);
    const auto sent = meter.add(0, 100.06);
    ASSERT_TRUE(sent);
    EXPECT_NEAR(*sent, 0.66f, 1e-5);
    EXPECT_EQ(meter.buffers(), 5);
    EXPECT_FLOAT_EQ(meter.peakRMS(), loud);
    meter.reset();
    EXPECT_EQ(meter.buffers(), 0);
    EXPECT_EQ(meter.smoothed(), 0);
    // The last send time survives a reset.
    EXPECT_FALSE(meter.add(loud, 100.07));
}

} // namespace
} // namespace vorlen
