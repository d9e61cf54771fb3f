#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vorlen {

// Loudness of captured audio for meters, shared by the microphone and system-audio meters.
// Thread: stateless; any.
namespace AudioLevel {

// Root mean square of all samples (interleaved channels count alike), full scale 1; 0 for no samples.
float rms(std::span<const float> samples);
// The same for signed 16-bit samples, full scale 32,768.
float rms(std::span<const std::int16_t> samples);

// Meter position 0…1 of an RMS amplitude: 0 at or below −55 dBFS (and for r ≤ 0), 1 at full scale, linear in dB
// between (−27.5 dBFS reads 0.5).
float meterLevel(float rms);

} // namespace AudioLevel

// Lets through at most one level per 50 ms: a level is due only when strictly more than 0.05 s have passed since the
// last one (buffers every 10 ms give one level every 60 ms).
// Thread: one thread at a time.
class LevelThrottle {
public:
    // True, remembering `hostSeconds`, when a level is due at that host time.
    bool isDue(double hostSeconds);

private:
    double lastLevelTime_ = 0;
};

// The system-audio meter's needle: rises at once, falls by at most 0.04 per buffer, and is sent at most every
// 50 ms. Counts buffers and keeps the peak RMS since the last reset.
// Thread: one thread at a time (the owner locks).
class MeterSmoothing {
public:
    // Measures one buffer's RMS at `hostSeconds`; returns the smoothed level when one is due to be sent.
    std::optional<float> add(float rms, double hostSeconds);
    // Counters and the needle back to 0; the time of the last send is kept.
    void reset();

    float smoothed() const { return smoothed_; }
    float peakRMS() const { return peakRMS_; }
    std::int64_t buffers() const { return buffers_; }

private:
    float smoothed_ = 0;
    double lastSent_ = 0;
    float peakRMS_ = 0;
    std::int64_t buffers_ = 0;
};

} // namespace vorlen
