/*
 * Checks that float samples become 16-bit integers by scaling with 32768 and clamping to the
 * integer range, and that two channel buffers are interleaved only as far as all the buffers
 * reach.
 */
#include "Render/Audio/SampleConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

struct ConversionCase {
    const char* name;
    float sample;
    std::int16_t expected;
};

class SampleToInt16Test : public testing::TestWithParam<ConversionCase> {};

TEST_P(SampleToInt16Test, SaturatesInsteadOfWrapping)
{
    EXPECT_EQ(sampleToInt16(GetParam().sample), GetParam().expected);
}

// Infinities clamp like any other overload, while NaN, which compares false with both limits, must
// give 0. The row names become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Rows, SampleToInt16Test,
    testing::Values(ConversionCase{"zero", 0.0f, 0}, ConversionCase{"half", 0.5f, 16384},
                    ConversionCase{"negativeHalf", -0.5f, -16384},
                    ConversionCase{"fullScale", 1.0f, 32767}, // 32768 does not fit and saturates
                    ConversionCase{"negativeFullScale", -1.0f, -32768},
                    // The limiter's peak 1/0.95 and a gain of 4 would wrap to large negative values.
                    ConversionCase{"limiterPeak", 1.0f / 0.95f, 32767}, ConversionCase{"gainFour", 4.0f, 32767},
                    ConversionCase{"negativeOverload", -3.5f, -32768},
                    ConversionCase{"infinity", std::numeric_limits<float>::infinity(), 32767},
                    ConversionCase{"negativeInfinity", -std::numeric_limits<float>::infinity(), -32768},
                    ConversionCase{"nan", std::numeric_limits<float>::quiet_NaN(), 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SampleConversionTest, InterleavesAsManyFramesAsFit)
{
    const std::vector<float> left{0.5f, 2.0f, 0.0f};
    const std::vector<float> right{-0.5f, -2.0f};
    // The sevens mark untouched slots. Left and out have room for three frames but right has two,
    // so two frames are written and the last two slots keep their 7.
    std::vector<std::int16_t> out(6, 7);
    EXPECT_EQ(interleaveToInt16(left, right, out), 2u);
    EXPECT_EQ(out, (std::vector<std::int16_t>{16384, -16384, 32767, -32768, 7, 7}));
}

} // namespace
} // namespace vorlen
