#pragma once

#include "Core/Document/AudioSettings.h"
#include "Render/Audio/AudioBufferView.h"
#include "Render/Audio/AudioEnhancer.h"
#include "Render/Audio/GainEnvelope.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vorlen {

// The processing stage of one track of the audio mix: the voice enhancer when one is given (microphone track),
// then the track's gain envelope applied sample by sample at each sample's timeline time.
// Thread: one thread at a time. Construction and prepare() allocate and belong outside the audio thread;
// process() and applyGain() are real-time safe (no allocation, no lock, no wait). The envelope's points are fixed
// for the stage's life.
class AudioTrackTap {
public:
    // Frames of gain computed per pass; longer buffers are processed in several passes.
    static constexpr std::size_t kDefaultMaxFrames = 4096;

    // Prepared for 48 kHz mono.
    AudioTrackTap(const GainEnvelope& envelope, std::optional<AudioEnhancement> enhancement);

    // Sets the sample rate (a rate that is not a positive finite number counts as 48000) and prepares the enhancer
    // for `channels` (below 1 counts as 1). `maxFrames` sizes the gain scratch so process() never allocates.
    void prepare(double sampleRate, int channels, std::size_t maxFrames = kDefaultMaxFrames);

    // Processes `frames` frames of each buffer in place: the enhancer first, then the gain. `timelineStart` is the
    // timeline second of the first frame; without one (or when it is not finite) the buffer continues where the
    // previous one ended, and the first buffer starts at 0.
    void process(std::span<const AudioBufferView> buffers, std::size_t frames,
                 std::optional<double> timelineStart) noexcept;

    // Multiplies `frames` frames of each buffer in place by the envelope's gain from timeline second `t0` on.
    // Buffers whose gain is exactly 1 throughout are left untouched; buffers without data are skipped, and a
    // buffer holding fewer whole frames is processed as far as it goes.
    void applyGain(std::span<const AudioBufferView> buffers, std::size_t frames, double t0) noexcept;

    // Timeline second of the sample after the last processed buffer; nothing before the first.
    std::optional<double> nextTime() const { return nextTime_; }
    double sampleRate() const { return sampleRate_; }
    const AudioEnhancer* enhancer() const { return enhancer_ ? &*enhancer_ : nullptr; }

private:
    float gainAt(double t) noexcept;
    std::size_t segmentBefore(double t) const noexcept;

    std::vector<GainEnvelope::Point> points_;
    std::optional<AudioEnhancer> enhancer_;
    double sampleRate_ = 48000;
    std::size_t cursor_ = 0; // index of the envelope segment used last
    std::optional<double> nextTime_;
    std::vector<float> gains_; // scratch: one gain per frame of a pass
};

} // namespace vorlen
