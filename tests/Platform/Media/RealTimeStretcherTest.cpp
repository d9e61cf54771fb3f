/*
 * Checks that changing the speed of a tone alters its length but not its pitch, for three pairs of
 * speed and engine. The test feeds a sine in blocks of the size the stretcher asks for and drains
 * the output after each one. What remains past the start delay is measured for length and
 * frequency. Samples are interleaved stereo, so frame counts are doubled to index a vector.
 */
#include "Platform/Media/RealTimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorlen {
namespace {

// Rising zero crossings per second of the left channel.
double stretcherFrequency(const std::vector<float>& interleaved)
{
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 2; i < interleaved.size(); i += 2) {
        if (interleaved[i - 2] < 0 && interleaved[i] >= 0) {
            first = crossings == 0 ? i / 2 : first;
            last = i / 2;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: crossings at frames 109, 218 and 327 give 2 * 48000 /
    // 218, about 440.4 Hz. With fewer than two, last equals first and the division would be by
    // zero.
    return crossings < 2 ? 0 : double(crossings - 1) * 48000 / double(last - first);
}

struct StretchCase {
    const char* name;
    double speed;
    RealTimeStretcher::Engine engine;
};

class RealTimeStretcherTest : public testing::TestWithParam<StretchCase> {};

// Two seconds of a 440 Hz tone go in block by block; what comes out lasts 2 / speed seconds (less the stretcher's
// start delay) and still sounds at 440 Hz.
TEST_P(RealTimeStretcherTest, KeepsThePitchAtAnotherSpeed)
{
    RealTimeStretcher stretcher(GetParam().speed, GetParam().engine);
    std::vector<float> output;
    std::vector<float> block;
    std::int64_t fed = 0;
    std::vector<float> chunk(4096 * 2);
    while (fed < 96000) {
        const std::int64_t need = stretcher.samplesRequired();
        block.resize(std::size_t(need) * 2);
        for (std::int64_t i = 0; i < need; ++i) {
            // The phase runs on from fed; restarting it per block would put a jump in the tone at
            // the block edges.
            const auto value = float(0.5 * std::sin(2 * M_PI * 440 * double(fed + i) / 48000));
            block[std::size_t(2 * i)] = value;
            block[std::size_t(2 * i + 1)] = value;
        }
        stretcher.process(block.data(), need);
        fed += need;
        while (stretcher.available() > 0) {
            const std::int64_t got = stretcher.retrieve(chunk.data(), 4096);
            output.insert(output.end(), chunk.begin(), chunk.begin() + got * 2);
        }
    }
    const auto delay = std::size_t(stretcher.startDelay());
    // Must stop the test here: with less output than the delay, the begin iterator below would lie
    // past the end.
    ASSERT_GT(output.size() / 2, delay + 4800);
    const std::vector<float> heard(output.begin() + std::ptrdiff_t(delay * 2), output.end());
    // Speed 2.0 expects 48000 frames and accepts 7200 either way.
    const double expectedFrames = 96000 / GetParam().speed;
    EXPECT_NEAR(double(heard.size() / 2), expectedFrames, expectedFrames * 0.15);
    EXPECT_NEAR(stretcherFrequency(heard), 440, 440 * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Rows, RealTimeStretcherTest,
                         testing::Values(StretchCase{"twiceFiner", 2.0, RealTimeStretcher::Engine::finer},
                                         StretchCase{"halfFiner", 0.5, RealTimeStretcher::Engine::finer},
                                         StretchCase{"oneAndHalfFaster", 1.5, RealTimeStretcher::Engine::faster}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
