#pragma once

#include "Platform/Capture/CaptureSamples.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vorlen {

// Host times for the buffers of a capture stream, from when they arrive. A sample cannot have been captured after
// the buffer holding it arrived, so the earliest arrival less the samples before it bounds where the stream's
// position 0 lies; the origin is kept at that bound and moves later only slowly, to follow a device clock slower
// than the host's. While a stream starts, the server hands over what it buffered in a burst and then settles its
// latency, so the bound keeps moving for a while: the buffers of the first `holdSeconds` are held back and stamped
// from the origin as it stands at the end of the hold, like everything after.
// Thread: one thread at a time.
class ArrivalStamper {
public:
    using Deliver = std::function<void(const CaptureAudioBuffer&)>;

    static constexpr double kHoldSeconds = 1.0;
    // A device clock up to 500 ppm slower than the host's is followed; a faster one is followed at once by the
    // arrivals themselves.
    static constexpr double kCreepPerSecond = 0.0005;

    // `sampleRate` > 0 Hz, `channels` ≥ 1 interleaved; `holdSeconds` 0 delivers every buffer at once.
    ArrivalStamper(int sampleRate, int channels, double holdSeconds = kHoldSeconds);

    // A buffer of interleaved samples read at host time `now` (seconds, CLOCK_MONOTONIC). Calls `deliver` for every
    // buffer that is due, in stream order: none while holding, all held ones when the hold ends. An empty `deliver`
    // only moves the origin (a meter that wants no samples); nothing is held or copied then.
    void arrive(double now, std::span<const float> samples, const Deliver& deliver);
    // `frames` the stream skipped (a hole): they take stream time but bound nothing.
    void skip(std::int64_t frames);
    // Delivers the held buffers at once, from the origin as it stands (the stream stops or its source is lost).
    void flush(const Deliver& deliver);
    // The server dropped samples: the next arrival sets the origin afresh instead of bounding it.
    void forgetOrigin();
    // The host time of the stream's read position (the sample after the last one read); NaN before the first buffer.
    double positionHostTime() const;
    // The host time of the stream's position 0 as the arrivals bound it now; NaN before the first buffer.
    double originHostTime() const;
    // Back to the state before the first buffer; held buffers are dropped.
    void reset();

private:
    struct Held {
        std::int64_t position;
        std::shared_ptr<const std::vector<float>> samples;
    };

    void deliverHeld(const Deliver& deliver);

    int sampleRate_;
    int channels_;
    std::int64_t holdFrames_;
    double originHost_ = 0;
    bool hasOrigin_ = false;
    bool isOriginLoose_ = true;
    double lastArrival_ = 0;
    std::int64_t framesRead_ = 0;
    bool isHolding_ = true;
    std::vector<Held> held_;
};

} // namespace vorlen
