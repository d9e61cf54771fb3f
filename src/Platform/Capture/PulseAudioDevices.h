#pragma once

#include "Platform/Capture/AudioDevices.h"

namespace vorlen {

// The devices of a PulseAudio server (PipeWire's Pulse server as well). Each call opens its own connection.
// Thread: any.
class PulseAudioDevices final : public AudioDevices {
public:
    // `server`: "unix:/path/native", or empty for the server the environment names (never one spawned for us).
    explicit PulseAudioDevices(QString server = {});

    [[nodiscard]] Result<AudioDeviceList> list() override;
    [[nodiscard]] Result<std::unique_ptr<AudioCapture>> openMicrophone(const QString& id, bool stereo) override;
    [[nodiscard]] Result<std::unique_ptr<AudioCapture>> openSystemAudio() override;
    [[nodiscard]] Result<std::unique_ptr<AudioCapture>> openApplicationAudio(const QString& id) override;

private:
    QString server_;
};

} // namespace vorlen
