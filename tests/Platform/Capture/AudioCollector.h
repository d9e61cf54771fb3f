#pragma once

#include "Platform/Capture/AudioCapture.h"
#include "Platform/Process/HostClock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace vorlen::test {

// Keeps what a capture delivers, for tests that wait until enough has arrived.
// Thread: any, locked inside.
class AudioCollector {
public:
    AudioCaptureCallbacks callbacks()
    {
        return AudioCaptureCallbacks{
            [this](const CaptureAudioBuffer& buffer) {
                const double now = hostTimeNow();
                const std::scoped_lock lock(mutex_);
                buffers_.push_back(buffer);
                arrivals_.push_back(now);
                changed_.notify_all();
            },
            [this](float level) {
                const std::scoped_lock lock(mutex_);
                levels_.push_back(level);
            },
            [this](const QString& warning) {
                const std::scoped_lock lock(mutex_);
                warnings_.push_back(warning);
                buffersAtWarning_ = buffers_.size();
                changed_.notify_all();
            },
        };
    }

    // Waits up to 30 s until `isDone` holds for the buffers and warnings so far.
    bool waitUntil(const std::function<bool(const std::vector<CaptureAudioBuffer>&, std::size_t warnings)>& isDone)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return isDone(buffers_, warnings_.size()); });
    }
    bool waitForSeconds(double seconds)
    {
        return waitUntil([seconds](const std::vector<CaptureAudioBuffer>& buffers, std::size_t) {
            std::int64_t frames = 0;
            for (const CaptureAudioBuffer& buffer : buffers) {
                frames += buffer.frameCount();
            }
            return double(frames) / 48000 >= seconds;
        });
    }

    std::vector<CaptureAudioBuffer> buffers() const
    {
        const std::scoped_lock lock(mutex_);
        return buffers_;
    }
    // The host time each buffer reached the collector, one per buffer.
    std::vector<double> arrivals() const
    {
        const std::scoped_lock lock(mutex_);
        return arrivals_;
    }
    std::vector<float> levels() const
    {
        const std::scoped_lock lock(mutex_);
        return levels_;
    }
    std::vector<QString> warnings() const
    {
        const std::scoped_lock lock(mutex_);
        return warnings_;
    }
    std::size_t buffersAtWarning() const
    {
        const std::scoped_lock lock(mutex_);
        return buffersAtWarning_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CaptureAudioBuffer> buffers_;
    std::vector<double> arrivals_;
    std::vector<float> levels_;
    std::vector<QString> warnings_;
    std::size_t buffersAtWarning_ = 0;
};

} // namespace vorlen::test
