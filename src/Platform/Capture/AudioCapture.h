#pragma once

#include "Base/Result.h"
#include "Platform/Capture/CaptureSamples.h"

#include <QString>

#include <functional>
#include <span>

namespace vorlen {

// What a running audio capture reports. Every callback runs on the capture's own thread, one at a time, and must
// return quickly without calling back into the capture (stop() from a callback deadlocks); the one exception is
// onSample, which stop() may also call on its caller's thread for the buffers still held back.
struct AudioCaptureCallbacks {
    // Every buffer: 48 kHz interleaved float, stamped with the host time at which its first sample reached the
    // device (the capture's latency already taken off). The buffers of about the first second are held back until
    // their stamps are known and then come at once, in order; a device loss or stop() hands them over at once.
    // After a device loss, buffers of silence continue the stamps in real time.
    std::function<void(const CaptureAudioBuffer&)> onSample;
    // Meter level 0…1 (AudioLevel::meterLevel) of one buffer, at most every 50 ms.
    std::function<void(float)> onLevel;
    // A sentence for the user when the device went away mid-take; called once.
    std::function<void(const QString&)> onWarning;
    // Every buffer's samples (as onSample's) the moment they arrive, unstamped, for meters; valid during the call.
    std::function<void(std::span<const float>)> onArrival;
};

// One audio device being captured (a microphone, or the system audio from a sink's monitor). A capture that loses
// its device is never moved to another: it goes on delivering silence and warns once.
// Thread: start and stop from one owner thread; callbacks as AudioCaptureCallbacks says.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;

    // Starts delivering to `callbacks`. Blocks until the device runs (a few milliseconds). Fails with a sentence
    // naming the device when it cannot be opened; fails when already running.
    [[nodiscard]] virtual Result<void> start(AudioCaptureCallbacks callbacks) = 0;
    // Stops; no callback runs once it returns. Does nothing when not running.
    virtual void stop() = 0;

    // The device's name for the user, and its ID.
    virtual QString description() const = 0;
    virtual QString deviceID() const = 0;
    virtual int channels() const = 0;
    // The latency last measured between the device and the capture's buffers, seconds; 0 before the first.
    virtual double latencySeconds() const = 0;
    // The part of that latency the buffers' host times do not already take off (0 when the stamps are corrected);
    // negative when the sound is heard after its stamps (a sink's monitor gets samples before they play).
    virtual double unstampedLatencySeconds() const = 0;
};

} // namespace vorlen
