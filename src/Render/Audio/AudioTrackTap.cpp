/*
 * Runs one track's buffers through the optional voice enhancer and then through the gain envelope.
 * Each call settles the timeline time of its first frame and records where the next buffer should
 * continue. Gains are computed in passes into a scratch array and then applied to every buffer, so
 * the channels of a frame share one gain. A cursor into the envelope is kept between samples,
 * which makes steady playback cheap and leaves the binary search for jumps.
 */
#include "Render/Audio/AudioTrackTap.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kTapDefaultRate = 48000;

} // namespace

AudioTrackTap::AudioTrackTap(const GainEnvelope& envelope, std::optional<AudioEnhancement> enhancement)
    : points_(envelope.points), gains_(kDefaultMaxFrames, 1.0f)
{
    if (enhancement) {
        enhancer_.emplace(*enhancement);
    }
}

void AudioTrackTap::prepare(double sampleRate, int channels, std::size_t maxFrames)
{
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 0 ? sampleRate : kTapDefaultRate;
    if (enhancer_) {
        enhancer_->prepare(sampleRate_, channels);
    }
    // At least one entry, because applyGain() advances by this size and would never finish with
    // zero.
    gains_.assign(std::max<std::size_t>(maxFrames, 1), 1.0f);
}

void AudioTrackTap::process(std::span<const AudioBufferView> buffers, std::size_t frames,
                            std::optional<double> timelineStart) noexcept
{
    double t0 = 0;
    if (timelineStart && std::isfinite(*timelineStart)) {
        t0 = *timelineStart;
    } else if (nextTime_) {
        t0 = *nextTime_;
    }
    // Counts the requested frames, even if a buffer holds fewer: 480 frames from second 2 at 48000
    // Hz continue at 2.01.
    nextTime_ = t0 + static_cast<double>(frames) / sampleRate_;
    // Runs before the gain, so that fades in the envelope do not disturb the level and noise floor
    // it measures.
    if (enhancer_) {
        enhancer_->process(buffers, frames);
    }
    applyGain(buffers, frames, t0);
}

void AudioTrackTap::applyGain(std::span<const AudioBufferView> buffers, std::size_t frames, double t0) noexcept
{
    if (frames == 0 || points_.empty()) {
        return;
    }
    // With a scratch of 4096, 10000 frames take passes of 4096, 4096 and 1808.
    for (std::size_t first = 0; first < frames; first += gains_.size()) {
        const std::size_t passFrames = std::min(gains_.size(), frames - first);
        bool unity = true;
        for (std::size_t i = 0; i < passFrames; ++i) {
            const double t = t0 + static_cast<double>(first + i) / sampleRate_;
            gains_[i] = gainAt(t);
            unity = unity && gains_[i] == 1.0f;
        }
        if (unity) {
            continue;
        }
        for (const AudioBufferView& buffer : buffers) {
            if (buffer.data == nullptr) {
                continue;
            }
            const auto stride = static_cast<std::size_t>(std::max(buffer.channelCount, 1));
            const std::size_t wholeFrames = std::min(buffer.sampleCapacity / stride, frames);
            // Also protects the unsigned subtraction below, which would wrap round for a buffer
            // that ends before this pass.
            if (wholeFrames <= first) {
                continue;
            }
            const std::size_t count = std::min(passFrames, wholeFrames - first);
            float* samples = buffer.data + first * stride;
            for (std::size_t i = 0; i < count; ++i) {
                for (std::size_t k = 0; k < stride; ++k) {
                    samples[i * stride + k] *= gains_[i];
                }
            }
        }
    }
}

// Needs at least one point, which applyGain() checks. Times before the first point get the first
// gain, and times after the last get the last.
float AudioTrackTap::gainAt(double t) noexcept
{
    if (points_.size() < 2) {
        return points_.front().g;
    }
    const std::size_t last = points_.size() - 1;
    // The cursor is reused only while t has not moved back before its point; otherwise the segment
    // is searched afresh.
    if (!(cursor_ < last && t >= points_[cursor_].t)) {
        cursor_ = segmentBefore(t);
    }
    // Where several points share a time, this stops at the last of them, so a step takes its later
    // value at that instant.
    while (cursor_ < last && points_[cursor_ + 1].t <= t) {
        ++cursor_;
    }
    if (cursor_ >= last) {
        return points_[last].g;
    }
    const GainEnvelope::Point& p = points_[cursor_];
    if (!(t > p.t)) {
        return p.g;
    }
    const GainEnvelope::Point& q = points_[cursor_ + 1];
    // Points (1 s, gain 0) and (3 s, gain 1) give 0.25 at 1.5 s. The lower bound keeps the divisor
    // above zero.
    const auto fraction = static_cast<float>((t - p.t) / std::max(q.t - p.t, 1e-9));
    return p.g + (q.g - p.g) * fraction;
}

// The last point at or before t, or 0 when t precedes every point.
std::size_t AudioTrackTap::segmentBefore(double t) const noexcept
{
    const auto after = std::upper_bound(points_.begin(), points_.end(), t,
                                        [](double time, const GainEnvelope::Point& p) { return time < p.t; });
    return after == points_.begin() ? 0 : static_cast<std::size_t>(after - points_.begin()) - 1;
}

} // namespace vorlen
