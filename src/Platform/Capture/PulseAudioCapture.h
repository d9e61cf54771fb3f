#pragma once

#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/AudioDevices.h"

#include <memory>

namespace vorlen {

// A capture of one PulseAudio source at 48 kHz float on a thread of its own. Host times advance with the sample
// count from the earliest the arrivals allow: everything buffered between the server and us is taken off, the
// device's own latency is left to unstampedLatencySeconds(); the first second's buffers wait until that bound has
// settled (ArrivalStamper). The stream never follows its source elsewhere: when the source goes away (unplugged,
// module unloaded, server gone) the capture warns once and delivers silence in real time until stop. A monitor
// set to one playback stream (AudioDevice::stream) records that stream alone, and is lost when the stream ends.
// Thread: as AudioCapture.
class PulseAudioCapture final : public AudioCapture {
public:
    // `server` as PulseAudioDevices takes it; `channels` 1 or 2 (the server mixes to it).
    PulseAudioCapture(QString server, AudioDevice device, int channels);
    // Stops.
    ~PulseAudioCapture() override;
    PulseAudioCapture(const PulseAudioCapture&) = delete;
    PulseAudioCapture& operator=(const PulseAudioCapture&) = delete;

    [[nodiscard]] Result<void> start(AudioCaptureCallbacks callbacks) override;
    void stop() override;

    QString description() const override;
    QString deviceID() const override;
    int channels() const override;
    // The stream's latency (pa_stream_get_latency).
    double latencySeconds() const override;
    // A microphone's own latency from the server's timing report, 0 when not within 0 to 0.25 s. For a monitor,
    // minus the time its samples play after their stamps (MonitorPlayDelay): a sink renders ahead of playing. A
    // monitor's first buffers are held back until that time is known (at most 0.25 s of them).
    double unstampedLatencySeconds() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
