#pragma once

#include "Base/Result.h"
#include "Platform/Capture/AudioCapture.h"

#include <QString>

#include <cstdint>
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
    // Monitors only: the one playback stream (the server's index of it) recorded alone instead of all the sink plays.
    std::optional<std::uint32_t> stream;

    bool operator==(const AudioDevice&) const = default;
};

// A program playing sound: the playback streams one program of the sound server's clients has open.
struct AudioApplication {
    // One of the program's playback streams.
    struct Stream {
        std::uint32_t index = 0; // the server's
        QString monitorID;       // the monitor source of the sink it plays on
        bool isPaused = false;   // corked

        bool operator==(const Stream&) const = default;
    };

    // What names the program in the preferences: its application ID, else its sandbox's app ID, else its
    // application name, else its executable's name.
    QString id;
    // For the user: its application name, else the ID.
    QString name;
    QString iconName;            // the icon theme's name, may be empty
    std::int32_t pid = 0;        // 0 when the program does not tell
    std::vector<Stream> streams; // in the server's order

    bool operator==(const AudioApplication&) const = default;
};

// What the sound server offers, microphones apart from monitors.
struct AudioDeviceList {
    std::vector<AudioDevice> microphones;
    std::vector<AudioDevice> monitors;
    std::vector<AudioDevice> sinks;
    QString defaultSourceID; // may name a monitor, or be empty
    QString defaultSinkID;
    // The programs playing sound now (streams of the server's own modules left out), one each, in the order of
    // their first streams.
    std::vector<AudioApplication> applications;

    bool operator==(const AudioDeviceList&) const = default;

    // The microphone that the ID stored in the preferences stands for: nothing for an empty ID; the default
    // input for "default" (compared exactly), or for an ID that names no connected microphone; nothing when there
    // is no microphone at all. A default source that is a monitor counts as no default: the first microphone then.
    std::optional<AudioDevice> microphone(const QString& id) const;
    // The default sink's monitor: what the machine plays. Nothing without a default sink.
    std::optional<AudioDevice> systemAudio() const;
    // The sound of program `id` alone: the monitor of the sink its first unpaused stream (else its first stream)
    // plays on, set to record that stream only and named after the program. Nothing when it plays nothing.
    std::optional<AudioDevice> applicationAudio(const QString& id) const;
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
    // A stereo capture of program `id`'s sound alone (AudioDeviceList::applicationAudio), not yet started. Nothing
    // is re-routed: the program plays on where it did. Fails when the program plays nothing now.
    [[nodiscard]] virtual Result<std::unique_ptr<AudioCapture>> openApplicationAudio(const QString& id) = 0;

    // The capture a system-audio source of the preferences stands for: "all", all the system audio; a program's
    // ID, that program alone, failing as openApplicationAudio() does when it plays nothing now.
    [[nodiscard]] Result<std::unique_ptr<AudioCapture>> openSystemAudioSource(const QString& source);
};

} // namespace vorlen
