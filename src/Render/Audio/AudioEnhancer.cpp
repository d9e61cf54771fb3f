/*
 * Cleans up and levels voice samples in place, one channel at a time. Preparing builds the filter
 * chain and smoothing coefficients for a sample rate; processing then runs each sample through the
 * filters, follows its level, and derives the gate and compressor gains from that level before
 * limiting. Filter memory, level and gate gain are kept per channel and carried from one buffer to
 * the next. The noise floor is a single estimate shared by the channels, so the order in which
 * they are processed affects it.
 */
#include "Render/Audio/AudioEnhancer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlen {

namespace {

constexpr double kEnhancerDefaultRate = 48000;

// Keep and follow add up to 1, making the floor a slow running average with a time constant of
// about 20000 samples, roughly 0.4 s at 48 kHz. It is counted in samples and does not adapt to the
// rate.
constexpr float kNoiseFloorKeep = 0.99995f;
constexpr float kNoiseFloorFollow = 5e-5f;
constexpr float kNoiseFloorReach = 4;  // the floor follows only levels below this multiple of it
constexpr float kGateThreshold = 3.2f; // × noise floor
// A closed gate still passes 8 % of the signal, so pauses grow quiet without dropping to silence.
constexpr float kGateFloor = 0.08f;
constexpr float kLimiterKnee = 0.95f;

// The share of the old value kept per sample, so that a step decays to 1/e after `seconds`. For
// 0.005 s at 48000 Hz that is 240 samples and exp(-1/240), about 0.9958.
float onePole(double sampleRate, float seconds)
{
    return std::exp(-1.0f / (static_cast<float>(sampleRate) * seconds));
}

// Dividing by a0 here spares the per-sample code a division. The delay state stays at zero.
AudioEnhancer::Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    AudioEnhancer::Biquad biquad;
    biquad.b0 = static_cast<float>(b0 / a0);
    biquad.b1 = static_cast<float>(b1 / a0);
    biquad.b2 = static_cast<float>(b2 / a0);
    biquad.a1 = static_cast<float>(a1 / a0);
    biquad.a2 = static_cast<float>(a2 / a0);
    return biquad;
}

double angularFrequency(double frequency, double sampleRate)
{
    return 2 * std::numbers::pi * frequency / sampleRate;
}

} // namespace

AudioEnhancer::Biquad AudioEnhancer::Biquad::highPass(double frequency, double sampleRate)
{
    const double w0 = angularFrequency(frequency, sampleRate);
    const double cosW = std::cos(w0);
    // Alpha is sin w0 / 2Q, so 1.414 means Q of about 0.707, the flattest passband without a
    // resonant bump.
    const double alpha = std::sin(w0) / 1.414;
    return normalised((1 + cosW) / 2, -(1 + cosW), (1 + cosW) / 2, 1 + alpha, -2 * cosW, 1 - alpha);
}

AudioEnhancer::Biquad AudioEnhancer::Biquad::peaking(double frequency, double qDivisor, double gainDB,
                                                     double sampleRate)
{
    const double w0 = angularFrequency(frequency, sampleRate);
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / qDivisor;
    // Divided by 40, not 20, because `a` enters both numerator and denominator and so counts twice
    // at the centre frequency: 3 dB gives 1.189, whose square is the amplitude gain 1.413.
    const double a = std::pow(10.0, gainDB / 40);
    return normalised(1 + alpha * a, -2 * cosW, 1 - alpha * a, 1 + alpha / a, -2 * cosW, 1 - alpha / a);
}

AudioEnhancer::Biquad AudioEnhancer::Biquad::highShelf(double frequency, double gainDB, double sampleRate)
{
    const double w0 = angularFrequency(frequency, sampleRate);
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / 2 * std::numbers::sqrt2;
    const double a = std::pow(10.0, gainDB / 40);
    const double rootA = std::sqrt(a);
    return normalised(a * ((a + 1) + (a - 1) * cosW + 2 * rootA * alpha), -2 * a * ((a - 1) + (a + 1) * cosW),
                      a * ((a + 1) + (a - 1) * cosW - 2 * rootA * alpha), (a + 1) - (a - 1) * cosW + 2 * rootA * alpha,
                      2 * ((a - 1) - (a + 1) * cosW), (a + 1) - (a - 1) * cosW - 2 * rootA * alpha);
}

AudioEnhancer::AudioEnhancer(AudioEnhancement mode) : mode_(mode)
{
    const bool studio = mode == AudioEnhancement::studio;
    drive_ = studio ? 1.9f : 1.5f;
    threshold_ = studio ? 0.12f : 0.18f;
    exponent_ = studio ? 0.7142857f : 0.6f;
    prepare(kEnhancerDefaultRate, 1);
}

void AudioEnhancer::prepare(double sampleRate, int channels)
{
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 0 ? sampleRate : kEnhancerDefaultRate;
    channels_ = std::max(channels, 1);
    const auto count = static_cast<std::size_t>(channels_);
    env_.assign(count, 0.0f);
    // The gate starts open, so the first words are not faded in.
    gainEnv_.assign(count, 1.0f);

    Chain chain;
    const auto append = [&](double frequency, const Biquad& section) {
        // At 8000 Hz, for example, the limit is 4000: the 3200 Hz section stays and the 7500 Hz
        // shelf is dropped. At most four sections are appended, which is what the array holds.
        if (frequency < sampleRate_ / 2) {
            chain.sections[chain.count++] = section;
        }
    };
    append(80, Biquad::highPass(80, sampleRate_));
    if (mode_ == AudioEnhancement::studio) {
        append(300, Biquad::peaking(300, 2, -2.5, sampleRate_));
        append(3200, Biquad::peaking(3200, 1.8, 3, sampleRate_));
        append(7500, Biquad::highShelf(7500, -2, sampleRate_));
    }
    // Each channel gets its own copy with zeroed delay state, so filter memory from before the
    // call is discarded.
    chains_.assign(count, chain);

    levelAttack_ = onePole(sampleRate_, 0.005f);
    levelRelease_ = onePole(sampleRate_, 0.12f);
    gateOpening_ = onePole(sampleRate_, 0.01f);
    gateClosing_ = onePole(sampleRate_, 0.15f);
}

void AudioEnhancer::process(std::span<const AudioBufferView> buffers, std::size_t frames) noexcept
{
    const std::size_t lastChannel = static_cast<std::size_t>(channels_) - 1;
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        const AudioBufferView& buffer = buffers[b];
        if (buffer.data == nullptr || buffer.channelCount <= 0) {
            continue;
        }
        const auto stride = static_cast<std::size_t>(buffer.channelCount);
        // The integer division drops a partial last frame: 7 floats at stride 2 are 3 frames.
        const std::size_t count = std::min(buffer.sampleCapacity / stride, frames);
        for (std::size_t k = 0; k < stride; ++k) {
            // With two prepared channels, planar buffer 1 and interleaved channel 1 both map to 1,
            // and a third planar buffer is held at 1 too.
            const std::size_t channel = std::min(lastChannel, std::min(lastChannel, b) + k);
            processChannel(buffer.data + k, stride, count, channel);
        }
    }
}

void AudioEnhancer::processChannel(float* samples, std::size_t stride, std::size_t count, std::size_t channel) noexcept
{
    // State is worked on in locals and must be written back after the loop, or the next buffer
    // would start with a jump.
    Chain chain = chains_[channel];
    float env = env_[channel];
    float gate = gainEnv_[channel];
    float noiseFloor = noiseFloor_;
    for (std::size_t i = 0; i < count; ++i) {
        float& sample = samples[i * stride];
        // Replaced before the filters, since a single NaN would stay in their recursive state and
        // spoil every later sample.
        float y = std::isfinite(sample) ? sample : 0.0f;
        for (std::size_t s = 0; s < chain.count; ++s) {
            y = chain.sections[s].process(y);
        }

        const float a = std::abs(y);
        const float levelCoefficient = env < a ? levelAttack_ : levelRelease_;
        env = (1 - levelCoefficient) * a + levelCoefficient * env;
        const float e = env;

        // Only quiet passages move the floor. From the initial 0.003, levels of 0.012 and above
        // leave it alone, so speech does not pass for noise.
        if (e < kNoiseFloorReach * noiseFloor) {
            noiseFloor = noiseFloor * kNoiseFloorKeep + e * kNoiseFloorFollow;
        }
        const float gateThreshold = kGateThreshold * noiseFloor;
        // Long digital silence drives the floor towards 0 (to exactly 0 where denormals are flushed); 0 / 0 would
        // make the gate NaN for good.
        const float ratio = gateThreshold > 0 ? e / gateThreshold : 0.0f;
        // Below the threshold the gate closes in proportion. With a floor of 0.003 the threshold
        // is 0.0096, and a level of 0.0048 gives a target of 0.5.
        const float target = e > gateThreshold ? 1.0f : std::max(ratio, kGateFloor);
        const float gateCoefficient = gate < target ? gateOpening_ : gateClosing_;
        gate = (1 - gateCoefficient) * target + gateCoefficient * gate;

        // Above the threshold the level grows only as e^(1 - exponent). With threshold 0.18 and
        // exponent 0.6, a level of 0.36 gets a gain of 0.5^0.6, about 0.66.
        const float compression = e > threshold_ ? std::pow(threshold_ / e, exponent_) : 1.0f;
        // For small signals the knee factor cancels and the gain is simply the drive; large ones
        // bend towards the limit.
        sample = std::tanh(drive_ * (y * gate * compression) * kLimiterKnee) / kLimiterKnee;
    }
    chains_[channel] = chain;
    env_[channel] = env;
    gainEnv_[channel] = gate;
    noiseFloor_ = noiseFloor;
}

} // namespace vorlen
