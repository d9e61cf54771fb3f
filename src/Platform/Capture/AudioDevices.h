#pragma once

#include "Base/Result.h"
#include "Platform/Capture/AudioCapture.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// One audio source or sink as the sound server lists it.
struct AudioDevice {
    QString id;          // the server's name of the device, stored in the preferences
    QString description; // for the user
    int channels = 0;
    int sampleRate = 0; // Hz
    // Sources only: the monitor of a sink (what it plays) rather than a microphone.
    bool isMonitor = false;
    // Sinks only: the ID of the sink's monitor source.
    QString monitorID;

    bool operator==(const AudioDevice&) const = default;
};

// What the sound server offers, microphones apart from monitors.
struct AudioDeviceList {
    std::vector<AudioDevice> microphones;
    std::vector<AudioDevice> monitors;
    std::vector<AudioDevice> sinks;
    QString defaultSourceID; // may name a monitor, or be empty
    QString defaultSinkID;

    bool operator==(const AudioDeviceList&) const = default;

    // The microphone that the ID stored in the preferences stands for: nothing for an empty ID; the default
    // input for "default" (compared exactly), or for an ID that names no connected microphone; nothing when there
    // is no microphone at all. A default source that is a monitor counts as no default: the first microphone then.
    std::optional<AudioDevice> microphone(const QString& id) const;
    // The default sink's monitor: what the machine plays. Nothing without a default sink.
    std::optional<AudioDevice> systemAudio() const;
};

// The sound server's devices and captures of them.
// Thread: any; each call is independent (and may block for a round trip to the server, at most a few seconds).
class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // Fails with a sentence when the sound server cannot be reached.
    [[nodiscard]] virtual Result<AudioDeviceList> list() = 0;
    // A capture of the microphone that `id` stands for (AudioDeviceList::microphone), not yet started; `stereo`
    // asks for two channels, else one. Fails when there is none or the server cannot be reached.
    [[nodiscard]] virtual Result<std::unique_ptr<AudioCapture>> openMicrophone(const QString& id, bool stereo) = 0;
    // A stereo capture of the default sink's monitor, not yet started.
    [[nodiscard]] virtual Result<std::unique_ptr<AudioCapture>> openSystemAudio() = 0;
};

} // namespace vorlen
