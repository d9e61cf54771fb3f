#pragma once

#include "Base/Result.h"
#include "Platform/Capture/AudioLevel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vorlen {

class AudioCapture;
class AudioDevices;

// How loud the system audio is while no take runs, for the recording toolbar's meter: the default sink's monitor,
// or one program's sound, measured buffer by buffer, the needle rising at once and falling by at most 0.04 per
// buffer, sent at most every 50 ms. Counts buffers and keeps the peak RMS since the last start for the self-tests.
// Thread: start and stop from the owner's thread; onLevel runs on the capture thread (owners hop to theirs);
// the counters may be read from any thread.
class SystemAudioMeter {
public:
    explicit SystemAudioMeter(AudioDevices& devices);
    // Stops.
    ~SystemAudioMeter();
    SystemAudioMeter(const SystemAudioMeter&) = delete;
    SystemAudioMeter& operator=(const SystemAudioMeter&) = delete;

    // Starts measuring `source` ("all", or the ID of one program, as AudioDevices::openSystemAudioSource takes
    // it), restarting the counters and the needle; a running meter is stopped first. Fails with the sound server's
    // sentence when there is nothing to measure; the meter then stays idle.
    [[nodiscard]] Result<void> start(const QString& source, std::function<void(float)> onLevel);
    // Stops and sends a final 0 (also when it was not running and onLevel was set before).
    void stop();

    bool isRunning() const;
    std::int64_t buffers() const;
    float peakRMS() const;

private:
    AudioDevices& devices_;
    std::unique_ptr<AudioCapture> capture_;
    std::function<void(float)> onLevel_;
    mutable std::mutex mutex_;
    MeterSmoothing smoothing_; // guarded by mutex_
};

} // namespace vorlen
