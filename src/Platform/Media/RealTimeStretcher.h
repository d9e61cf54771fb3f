#pragma once

#include <cstdint>
#include <memory>

namespace vorlen {

// Changes the speed of a live stream of 48 kHz interleaved float stereo with its pitch kept (Rubber Band in its
// real-time mode): input goes in as it comes, output comes out speed times shorter.
// Thread: one thread at a time; move it, don't share it. Construction allocates; process() and retrieve() do not,
// once input blocks keep to samplesRequired().
class RealTimeStretcher {
public:
    enum class Engine { finer, faster };

    // `speed` above 1 plays faster; it must be positive and finite.
    RealTimeStretcher(double speed, Engine engine);
    RealTimeStretcher(RealTimeStretcher&&) noexcept;
    RealTimeStretcher& operator=(RealTimeStretcher&&) noexcept;
    ~RealTimeStretcher();

    // Input frames the stretcher wants before it can give more output (at least 1).
    std::int64_t samplesRequired() const;
    void process(const float* interleaved, std::int64_t frameCount);
    // Output frames ready to be retrieved.
    std::int64_t available() const;
    // Copies up to `frameCount` ready frames into `interleaved`; returns how many.
    std::int64_t retrieve(float* interleaved, std::int64_t frameCount);
    // Output frames at the start that stand before the first input frame: drop them to stay in step.
    std::int64_t startDelay() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
