#pragma once

#include "Core/Document/AudioSettings.h"
#include "Render/Audio/AudioBufferView.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace vorlen {

// The voice enhancer of the microphone track: per channel a high-pass filter (and, in studio mode, a three-band
// voice equaliser), then a level follower with an adaptive noise floor driving a soft noise gate, a compressor and
// a tanh limiter with makeup gain. Output stays within ±1/0.95.
// Thread: one thread at a time. prepare() allocates and belongs before playback or on a format change;
// process() is real-time safe (no allocation, no lock, no wait) and may run on the audio thread.
class AudioEnhancer {
public:
    // One second-order section in transposed direct form II; coefficients normalised by a0.
    struct Biquad {
        float b0 = 1;
        float b1 = 0;
        float b2 = 0;
        float a1 = 0;
        float a2 = 0;
        float z1 = 0;
        float z2 = 0;

        float process(float x)
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }

        // Frequencies in hertz, gains in decibels; coefficients are computed in double precision.
        static Biquad highPass(double frequency, double sampleRate);
        // `qDivisor` divides sin w0 to give alpha (2 for Q 1).
        static Biquad peaking(double frequency, double qDivisor, double gainDB, double sampleRate);
        // Shelf slope 1.
        static Biquad highShelf(double frequency, double gainDB, double sampleRate);

        bool operator==(const Biquad&) const = default;
    };

    static constexpr std::size_t kMaxSections = 4;

    // Prepared for 48 kHz mono.
    explicit AudioEnhancer(AudioEnhancement mode);

    // Rebuilds the filter chains and per-channel levels for the format (a channel count below 1 counts as 1; a
    // sample rate that is not a positive finite number counts as 48000). Keeps the noise floor estimate.
    // Equaliser sections at or above the Nyquist frequency are left out, as they would not be stable.
    void prepare(double sampleRate, int channels);

    // Enhances `frames` frames of each buffer in place. Buffer b's interleaved channel k uses the prepared channel
    // min(channels − 1, min(channels − 1, b) + k), so planar and interleaved stereo both use channels 0 and 1 and
    // further channels share the last prepared one. Buffers without data or channels are skipped; a buffer holding
    // fewer than `frames` whole frames is processed as far as it goes. Non-finite samples count as silence.
    void process(std::span<const AudioBufferView> buffers, std::size_t frames) noexcept;

    AudioEnhancement mode() const { return mode_; }
    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    float noiseFloor() const { return noiseFloor_; }
    // The smoothed gate gain of a prepared channel.
    float gateGain(int channel) const { return gainEnv_.at(static_cast<std::size_t>(channel)); }

private:
    struct Chain {
        std::array<Biquad, kMaxSections> sections{};
        std::size_t count = 0;
    };

    void processChannel(float* samples, std::size_t stride, std::size_t count, std::size_t channel) noexcept;

    AudioEnhancement mode_;
    double sampleRate_ = 48000;
    int channels_ = 1;
    std::vector<Chain> chains_;
    std::vector<float> env_;
    std::vector<float> gainEnv_;
    float noiseFloor_ = 0.003f;

    // One-pole smoothing coefficients of the prepared rate.
    float levelAttack_ = 0;
    float levelRelease_ = 0;
    float gateOpening_ = 0;
    float gateClosing_ = 0;
    // Mode constants.
    float drive_ = 1;
    float threshold_ = 1;
    float exponent_ = 0;
};

} // namespace vorlen
