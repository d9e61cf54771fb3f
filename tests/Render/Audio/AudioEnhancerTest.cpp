#include "Render/Audio/AudioEnhancer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace vorlen {
namespace {

constexpr double kRate = 48000;

std::vector<float> tone(double frequency, float amplitude, std::size_t count, double rate = kRate)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / rate));
    }
    return samples;
}

// Deterministic white noise in [-amplitude, amplitude).
std::vector<float> noise(float amplitude, std::size_t count)
{
    std::vector<float> samples(count);
    std::uint32_t state = 12345;
    for (float& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return samples;
}

void processMono(AudioEnhancer& enhancer, std::vector<float>& samples)
{
    const AudioBufferView buffer{samples.data(), 1, samples.size()};
    enhancer.process({&buffer, 1}, samples.size());
}

double rms(const std::vector<float>& samples, std::size_t from)
{
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

// Magnitude of a section's response at `frequency`.
double response(const AudioEnhancer::Biquad& s, double frequency, double rate = kRate)
{
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    return std::abs((double(s.b0) + double(s.b1) * z + double(s.b2) * z * z) /
                    (1.0 + double(s.a1) * z + double(s.a2) * z * z));
}

struct SectionCase {
    const char* name;
    AudioEnhancer::Biquad section;
    double frequency;
    double expectedGain;
};

class BiquadResponseTest : public testing::TestWithParam<SectionCase> {};

TEST_P(BiquadResponseTest, HasTheCookbookResponse)
{
    EXPECT_NEAR(response(GetParam().section, GetParam().frequency), GetParam().expectedGain, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BiquadResponseTest,
    testing::Values(
        // Butterworth high-pass: −3 dB at its corner, nothing at DC, unity far above.
        SectionCase{"highPassCorner", AudioEnhancer::Biquad::highPass(80, kRate), 80, std::sqrt(0.5)},
        SectionCase{"highPassDC", AudioEnhancer::Biquad::highPass(80, kRate), 0, 0},
        SectionCase{"highPassVoice", AudioEnhancer::Biquad::highPass(80, kRate), 2000, 1},
        // Peaking sections reach their gain at the centre: 10^(−2.5/20) and 10^(3/20).
        SectionCase{"cutAt300", AudioEnhancer::Biquad::peaking(300, 2, -2.5, kRate), 300, 0.749894},
        SectionCase{"boostAt3200", AudioEnhancer::Biquad::peaking(3200, 1.8, 3, kRate), 3200, 1.412538},
        // The shelf leaves low frequencies alone and lowers the top by 2 dB (10^(−2/20) at Nyquist).
        SectionCase{"shelfLow", AudioEnhancer::Biquad::highShelf(7500, -2, kRate), 100, 1},
        SectionCase{"shelfTop", AudioEnhancer::Biquad::highShelf(7500, -2, kRate), 24000, 0.794328}),
    [](const auto& row) { return std::string(row.param.name); });

class AudioEnhancerModeTest : public testing::TestWithParam<AudioEnhancement> {};

TEST_P(AudioEnhancerModeTest, SilenceStaysSilentAndTheGateSettlesAtItsFloor)
{
    // Two seconds: the gate closes from 1 with a 0.15 s time constant, 0.92 × e^(−2/0.15) ≈ 1.5e-6 above 0.08;
    // in 32-bit arithmetic the last steps round away once they are below half a unit, about 2e-5 short.
    AudioEnhancer enhancer(GetParam());
    std::vector<float> samples(96000, 0.0f);
    processMono(enhancer, samples);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; }));
    EXPECT_NEAR(enhancer.gateGain(0), 0.08f, 5e-5);
}

TEST_P(AudioEnhancerModeTest, LoudNoiseStaysFiniteAndWithinTheLimiter)
{
    AudioEnhancer enhancer(GetParam());
    std::vector<float> samples = noise(20.0f, 48000);
    samples[100] = std::numeric_limits<float>::infinity();
    samples[200] = std::numeric_limits<float>::quiet_NaN();
    processMono(enhancer, samples);
    for (const float sample : samples) {
        ASSERT_TRUE(std::isfinite(sample));
        ASSERT_LE(std::abs(sample), 1 / 0.95f);
    }
}

TEST_P(AudioEnhancerModeTest, LowSampleRatesStayStable)
{
    // The studio shelf at 7500 Hz lies above Nyquist at 8 and 11.025 kHz, where it would ring up to infinity.
    for (const double rate : {8000.0, 11025.0, 16000.0}) {
        AudioEnhancer enhancer(GetParam());
        enhancer.prepare(rate, 1);
        std::vector<float> samples = noise(0.5f, 16000);
        processMono(enhancer, samples);
        for (const float sample : samples) {
            ASSERT_TRUE(std::isfinite(sample)) << rate;
        }
        EXPECT_GT(rms(samples, 8000), 0.01) << rate;
    }
}

TEST_P(AudioEnhancerModeTest, SpeechAfterLongSilenceComesThrough)
{
    // Two minutes of digital silence let the noise floor decay to almost nothing; the tone afterwards must still
    // pass at the drive gain, finite.
    AudioEnhancer enhancer(GetParam());
    std::vector<float> silence(48000 * 120, 0.0f);
    processMono(enhancer, silence);
    EXPECT_LT(enhancer.noiseFloor(), 1e-30f);
    std::vector<float> speech = tone(1000, 0.05f, 48000);
    const double inputLevel = rms(speech, 24000);
    processMono(enhancer, speech);
    for (const float sample : speech) {
        ASSERT_TRUE(std::isfinite(sample));
    }
    EXPECT_GT(rms(speech, 24000) / inputLevel, 1.3);
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioEnhancerModeTest,
                         testing::Values(AudioEnhancement::noiseReduction, AudioEnhancement::studio),
                         [](const auto& row) {
                             return row.param == AudioEnhancement::studio ? std::string("studio")
                                                                          : std::string("noiseReduction");
                         });

TEST(AudioEnhancerTest, SteadyVoiceLevelToneGetsTheMakeupGain)
{
    // 1 kHz at 0.05: well above 3.2 × the noise floor (0.0096) and below the compressor threshold (0.18), so the
    // gate opens fully and the tone leaves at tanh(1.5 × 0.05 × 0.95) / 0.95 ≈ 0.07488, a gain of about 1.4975.
    AudioEnhancer enhancer(AudioEnhancement::noiseReduction);
    std::vector<float> samples = tone(1000, 0.05f, 48000);
    const double inputLevel = rms(samples, 24000);
    processMono(enhancer, samples);
    EXPECT_NEAR(rms(samples, 24000) / inputLevel, 1.4975, 0.01);
    EXPECT_NEAR(enhancer.gateGain(0), 1.0f, 1e-3);
}

TEST(AudioEnhancerTest, LoudToneIsCompressed)
{
    // At 0.5 the level (about 0.32) is above the studio threshold 0.12: the output gain is far below the drive.
    AudioEnhancer enhancer(AudioEnhancement::studio);
    std::vector<float> samples = tone(1000, 0.5f, 48000);
    const double inputLevel = rms(samples, 24000);
    processMono(enhancer, samples);
    EXPECT_LT(rms(samples, 24000) / inputLevel, 1.3);
}

TEST(AudioEnhancerTest, NoiseReductionIsTheHighPassAloneWhileTheGateIsOpen)
{
    // DC is removed by the 80 Hz high-pass; studio mode adds the equaliser, so the two modes differ on a
    // 5 kHz tone while noise reduction passes it like a 1 kHz tone.
    AudioEnhancer reduction(AudioEnhancement::noiseReduction);
    AudioEnhancer studio(AudioEnhancement::studio);
    std::vector<float> dc(48000, 0.05f);
    processMono(reduction, dc);
    EXPECT_LT(std::abs(dc.back()), 1e-4);

    AudioEnhancer reductionHigh(AudioEnhancement::noiseReduction);
    std::vector<float> high = tone(5000, 0.05f, 48000);
    std::vector<float> highStudio = high;
    const double inputLevel = rms(high, 24000);
    processMono(reductionHigh, high);
    processMono(studio, highStudio);
    EXPECT_NEAR(rms(high, 24000) / inputLevel, 1.4975, 0.01);
    EXPECT_GT(std::abs(rms(highStudio, 24000) - rms(high, 24000)) / inputLevel, 0.05);
}

TEST(AudioEnhancerTest, PlanarAndInterleavedStereoUseTheSameChannels)
{
    const std::vector<float> left = tone(440, 0.3f, 4800);
    const std::vector<float> right = noise(0.02f, 4800);

    AudioEnhancer planar(AudioEnhancement::studio);
    planar.prepare(kRate, 2);
    std::vector<float> planarLeft = left;
    std::vector<float> planarRight = right;
    const AudioBufferView planarBuffers[]{{planarLeft.data(), 1, planarLeft.size()},
                                          {planarRight.data(), 1, planarRight.size()}};
    planar.process(planarBuffers, 4800);

    AudioEnhancer interleaved(AudioEnhancement::studio);
    interleaved.prepare(kRate, 2);
    std::vector<float> frames(9600);
    for (std::size_t i = 0; i < 4800; ++i) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    const AudioBufferView interleavedBuffer{frames.data(), 2, frames.size()};
    interleaved.process({&interleavedBuffer, 1}, 4800);

    for (std::size_t i = 0; i < 4800; ++i) {
        ASSERT_EQ(frames[2 * i], planarLeft[i]) << i;
        ASSERT_EQ(frames[2 * i + 1], planarRight[i]) << i;
    }
}

TEST(AudioEnhancerTest, ExtraChannelsShareTheLastPreparedChannel)
{
    // Prepared for one channel, a stereo buffer runs both of its channels through channel 0 in turn: the right
    // channel sees the filter state the left left behind, so identical inputs come out differently.
    AudioEnhancer enhancer(AudioEnhancement::noiseReduction);
    const std::vector<float> signal = tone(300, 0.2f, 480);
    std::vector<float> frames(960);
    for (std::size_t i = 0; i < 480; ++i) {
        frames[2 * i] = signal[i];
        frames[2 * i + 1] = signal[i];
    }
    const AudioBufferView buffer{frames.data(), 2, frames.size()};
    enhancer.process({&buffer, 1}, 480);
    EXPECT_EQ(enhancer.channels(), 1);
    EXPECT_NE(frames[2 * 10], frames[2 * 10 + 1]);
}

TEST(AudioEnhancerTest, PrepareKeepsTheNoiseFloorAndSanitisesTheFormat)
{
    AudioEnhancer enhancer(AudioEnhancement::noiseReduction);
    std::vector<float> quiet = noise(0.004f, 96000);
    processMono(enhancer, quiet);
    const float floorBefore = enhancer.noiseFloor();
    EXPECT_NE(floorBefore, 0.003f);
    enhancer.prepare(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(enhancer.noiseFloor(), floorBefore);
    EXPECT_EQ(enhancer.sampleRate(), 48000);
    EXPECT_EQ(enhancer.channels(), 1);
}

} // namespace
} // namespace vorlen
