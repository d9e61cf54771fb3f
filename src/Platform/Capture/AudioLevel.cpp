/*
 * Turns captured samples into an amplitude, the amplitude into a meter position, and limits how
 * often a position is passed on. MeterSmoothing::add() takes an RMS the caller has measured and
 * maps it with meterLevel() before smoothing. LevelThrottle applies the same interval but keeps
 * its own last time, so the two do not affect each other.
 */
#include "Platform/Capture/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kLevelInterval = 0.05;
constexpr float kFloorDb = 55;
constexpr float kFallPerBuffer = 0.04f;

} // namespace

float AudioLevel::rms(std::span<const float> samples)
{
    if (samples.empty()) {
        return 0;
    }
    double sum = 0;
    for (const float sample : samples) {
        sum += double(sample) * double(sample);
    }
    return float(std::sqrt(sum / double(samples.size())));
}

float AudioLevel::rms(std::span<const std::int16_t> samples)
{
    if (samples.empty()) {
        return 0;
    }
    double sum = 0;
    for (const std::int16_t sample : samples) {
        // Maps −32,768 to exactly −1 and 32,767 to just under 1, so both overloads share one
        // scale.
        const double value = double(sample) / 32768.0;
        sum += value * value;
    }
    return float(std::sqrt(sum / double(samples.size())));
}

float AudioLevel::meterLevel(float rms)
{
    // Written as a negation so that NaN, for which each comparison is false, also reads 0.
    if (!(rms > 0)) {
        return 0;
    }
    // An RMS of 0.1 is −20 dB, which gives (−20 + 55) / 55, about 0.64.
    const float decibels = 20 * std::log10(rms);
    return std::clamp((decibels + kFloorDb) / kFloorDb, 0.0f, 1.0f);
}

bool LevelThrottle::isDue(double hostSeconds)
{
    if (hostSeconds - lastLevelTime_ > kLevelInterval) {
        lastLevelTime_ = hostSeconds;
        return true;
    }
    return false;
}

std::optional<float> MeterSmoothing::add(float rms, double hostSeconds)
{
    const float level = AudioLevel::meterLevel(rms);
    ++buffers_;
    peakRMS_ = std::max(peakRMS_, rms);
    // The fall stops at the new level: from 0.50 with a level of 0.43, the needle goes to 0.46 and
    // then to 0.43, not 0.42.
    smoothed_ = level > smoothed_ ? level : std::max(smoothed_ - kFallPerBuffer, level);
    // The needle, peak and count above are updated even when nothing is sent, so a skipped buffer
    // still shows in the next level.
    if (hostSeconds - lastSent_ > kLevelInterval) {
        lastSent_ = hostSeconds;
        return smoothed_;
    }
    return std::nullopt;
}

void MeterSmoothing::reset()
{
    smoothed_ = 0;
    peakRMS_ = 0;
    buffers_ = 0;
}

} // namespace vorlen
