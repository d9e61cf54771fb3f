#include "Platform/Capture/SystemAudioMeter.h"

#include "Platform/Capture/AudioDevices.h"
#include "Platform/Process/HostClock.h"

#include <span>

namespace vorlen {

SystemAudioMeter::SystemAudioMeter(AudioDevices& devices) : devices_(devices) {}

SystemAudioMeter::~SystemAudioMeter()
{
    if (capture_) {
        capture_->stop();
    }
}

Result<void> SystemAudioMeter::start(const QString& source, std::function<void(float)> onLevel)
{
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    onLevel_ = std::move(onLevel);
    auto capture = devices_.openSystemAudioSource(source);
    if (!capture) {
        return capture.error();
    }
    {
        const std::scoped_lock lock(mutex_);
        smoothing_.reset();
    }
    AudioCaptureCallbacks callbacks;
    callbacks.onArrival = [this](std::span<const float> samples) {
        const float rms = AudioLevel::rms(samples);
        std::optional<float> level;
        {
            const std::scoped_lock lock(mutex_);
            level = smoothing_.add(rms, hostTimeNow());
        }
        if (level && onLevel_) {
            onLevel_(*level);
        }
    };
    if (auto started = (*capture)->start(std::move(callbacks)); !started) {
        return started;
    }
    capture_ = std::move(*capture);
    return {};
}

void SystemAudioMeter::stop()
{
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    if (onLevel_) {
        onLevel_(0);
    }
}

bool SystemAudioMeter::isRunning() const
{
    return capture_ != nullptr;
}

std::int64_t SystemAudioMeter::buffers() const
{
    const std::scoped_lock lock(mutex_);
    return smoothing_.buffers();
}

float SystemAudioMeter::peakRMS() const
{
    const std::scoped_lock lock(mutex_);
    return smoothing_.peakRMS();
}

} // namespace vorlen
