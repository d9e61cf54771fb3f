/*
 * Runs short float buffers through AudioTrackTap and checks the samples afterwards, because the
 * tap writes its result in place. Most tests feed ones through a ramp whose gain equals the time
 * in seconds, so each output sample reads directly as the time the tap gave that frame. The tap
 * keeps its timeline position between calls, so where a test makes several calls on one tap, their
 * order matters. The other tests use flat or unity envelopes to check exact equality, buffer
 * layouts, size limits and the order of enhancer and gain.
 */
#include "Render/Audio/AudioTrackTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vorlen {
namespace {

GainEnvelope envelopeOf(std::vector<GainEnvelope::Point> points)
{
    GainEnvelope envelope;
    envelope.points = std::move(points);
    return envelope;
}

// A ramp from 0 at timeline 0 to 1 at timeline 1; at 100 samples per second frame i of a buffer starting at t0 gets
// gain t0 + i / 100.
AudioTrackTap rampTap(std::size_t maxFrames = AudioTrackTap::kDefaultMaxFrames)
{
    AudioTrackTap tap(envelopeOf({{0, 0}, {1, 1}}), std::nullopt);
    tap.prepare(100, 1, maxFrames);
    return tap;
}

std::vector<float> ones(std::size_t count)
{
    return std::vector<float>(count, 1.0f);
}

void process(AudioTrackTap& tap, std::vector<float>& samples, std::optional<double> t0, int channels = 1)
{
    // The view holds the number of floats, while process takes frames: 8 floats in 2 channels are
    // 4 frames. The view only points into the vector, so the samples change in place.
    const AudioBufferView buffer{samples.data(), channels, samples.size()};
    tap.process({&buffer, 1}, samples.size() / static_cast<std::size_t>(channels), t0);
}

void expectGains(const std::vector<float>& samples, double t0)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i], t0 + static_cast<double>(i) / 100, 1e-6) << "frame " << i;
    }
}

TEST(AudioTrackTapTest, NoPointsLeavesAudioUntouched)
{
    AudioTrackTap tap(GainEnvelope(), std::nullopt);
    std::vector<float> samples{0.1f, -0.7f, 0.3f};
    const std::vector<float> before = samples;
    process(tap, samples, 0.0);
    EXPECT_EQ(samples, before);
}

TEST(AudioTrackTapTest, OnePointScalesEverySample)
{
    AudioTrackTap tap(envelopeOf({{2, 0.5f}}), std::nullopt);
    std::vector<float> samples{0.2f, -0.4f, 1.0f};
    // Time 7 lies well past the only point at 2, so its gain must hold everywhere. Halving a float
    // is exact here, which allows EXPECT_EQ.
    process(tap, samples, 7.0);
    EXPECT_EQ(samples, (std::vector<float>{0.1f, -0.2f, 0.5f}));
}

TEST(AudioTrackTapTest, UnityStretchIsBitIdentical)
{
    // The gain is exactly 1 from 1 to 9, and the buffer starts at 4. Without a prepare call the
    // tap runs at its default rate; 480 frames stay inside the flat stretch at any rate from 96
    // per second up.
    AudioTrackTap tap(envelopeOf({{0, 0}, {1, 1}, {9, 1}, {10, 0}}), std::nullopt);
    std::vector<float> samples(480);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = std::sin(static_cast<float>(i) * 0.37f) * 1e-30f; // tiny values show any rounding
    }
    const std::vector<float> before = samples;
    process(tap, samples, 4.0);
    EXPECT_EQ(std::memcmp(samples.data(), before.data(), samples.size() * sizeof(float)), 0);
}

TEST(AudioTrackTapTest, AppliesTheRampAtEachSampleTime)
{
    AudioTrackTap tap = rampTap();
    std::vector<float> samples = ones(10);
    process(tap, samples, 0.5);
    expectGains(samples, 0.5); // 0.50, 0.51, ... 0.59
    ASSERT_TRUE(tap.nextTime().has_value());
    // Ten frames at 100 per second move the position from 0.5 to 0.6, the start of a following
    // buffer without a time.
    EXPECT_DOUBLE_EQ(*tap.nextTime(), 0.6);
}

TEST(AudioTrackTapTest, BuffersWithoutTimeContinueTheTimeline)
{
    AudioTrackTap tap = rampTap();
    std::vector<float> first = ones(10);
    std::vector<float> second = ones(10);
    std::vector<float> third = ones(10);
    process(tap, first, std::nullopt); // the first buffer without a time starts at 0
    process(tap, second, std::nullopt);
    process(tap, third, std::numeric_limits<double>::quiet_NaN()); // an invalid time counts as none
    expectGains(first, 0.0);
    expectGains(second, 0.1);
    expectGains(third, 0.2);
}

TEST(AudioTrackTapTest, SeekingBackwardsFindsTheSegmentAtOnce)
{
    AudioTrackTap tap(envelopeOf({{0, 0}, {1, 1}, {2, 1}, {3, 0}}), std::nullopt);
    tap.prepare(100, 1);
    // Single-frame buffers make each call show just the gain at its start time. Playing 2.5 before
    // 0.25 forces the step backwards, and 5.0 lies past the last point, whose gain of 0 holds.
    std::vector<float> late = ones(1);
    std::vector<float> early = ones(1);
    std::vector<float> past = ones(1);
    process(tap, late, 2.5);
    process(tap, early, 0.25);
    process(tap, past, 5.0);
    EXPECT_NEAR(late[0], 0.5, 1e-6);
    EXPECT_NEAR(early[0], 0.25, 1e-6);
    EXPECT_NEAR(past[0], 0.0, 1e-6);
}

TEST(AudioTrackTapTest, LongBufferIsProcessedInPassesOfTheScratchSize)
{
    // With room for 3 frames, 10 frames take passes of 3, 3, 3 and 1. Time must run on across
    // them: frame 3 opens the second pass and still needs 0.23.
    AudioTrackTap small = rampTap(3);
    std::vector<float> samples = ones(10);
    process(small, samples, 0.2);
    expectGains(samples, 0.2);
}

TEST(AudioTrackTapTest, InterleavedAndPlanarFramesShareTheGain)
{
    AudioTrackTap interleavedTap = rampTap();
    std::vector<float> interleaved = ones(8); // 4 stereo frames
    process(interleavedTap, interleaved, 0.1, 2);
    EXPECT_EQ(interleaved, (std::vector<float>{0.1f, 0.1f, 0.11f, 0.11f, 0.12f, 0.12f, 0.13f, 0.13f}));

    AudioTrackTap planarTap = rampTap();
    std::vector<float> left = ones(4);
    std::vector<float> right = ones(4);
    // Planar audio has one single-channel view per channel. Both must start at 0.1; if time ran on
    // from one view to the next, the right channel would begin at 0.14.
    const AudioBufferView buffers[]{{left.data(), 1, left.size()}, {right.data(), 1, right.size()}};
    planarTap.process(buffers, 4, 0.1);
    EXPECT_EQ(left, (std::vector<float>{0.1f, 0.11f, 0.12f, 0.13f}));
    EXPECT_EQ(right, left);
}

TEST(AudioTrackTapTest, ShortBufferIsProcessedOnlyAsFarAsItHoldsWholeFrames)
{
    AudioTrackTap tap = rampTap();
    // Room for 5 floats, told 4 stereo frames: only 2 whole frames are touched, the canary after them is not.
    std::vector<float> samples = ones(6);
    // Five floats hold two stereo frames and a half, so the fifth float stays 1 as well. The null
    // view claims 100 floats and must be skipped without being read.
    const AudioBufferView buffers[]{{samples.data(), 2, 5}, {nullptr, 2, 100}};
    tap.process(buffers, 4, 0.5);
    EXPECT_EQ(samples, (std::vector<float>{0.5f, 0.5f, 0.51f, 0.51f, 1.0f, 1.0f}));
}

TEST(AudioTrackTapTest, EnhancerRunsBeforeTheGain)
{
    // Enhancing first and halving after gives exactly the standalone enhancer's output halved; halving first would
    // change what the gate and compressor see.
    std::vector<float> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.1f);
    }
    std::vector<float> expected = samples;
    // A separate enhancer gets the same input in one call and serves as the reference.
    AudioEnhancer enhancer(AudioEnhancement::studio);
    const AudioBufferView expectedBuffer{expected.data(), 1, expected.size()};
    enhancer.process({&expectedBuffer, 1}, expected.size());
    for (float& sample : expected) {
        sample *= 0.5f;
    }

    // Equal points give a constant 0.5, matching the loop above. At 48000 per second the 4800
    // samples cover 1.0 to 1.1, inside the envelope.
    AudioTrackTap tap(envelopeOf({{0, 0.5f}, {10, 0.5f}}), AudioEnhancement::studio);
    tap.prepare(48000, 1);
    ASSERT_NE(tap.enhancer(), nullptr);
    process(tap, samples, 1.0);
    EXPECT_EQ(samples, expected);
}

} // namespace
} // namespace vorlen
