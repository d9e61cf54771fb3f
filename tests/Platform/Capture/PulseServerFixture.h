#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace vorlen::test {

// A private PulseAudio daemon for one test binary's suites, on a runtime folder of its own:
//   sink "speakers" (48 kHz stereo, the default) playing a 1,000 Hz sine (module-sine), its monitor
//     "speakers.monitor" is the system audio;
//   source "mic" (the default source, "Test Microphone"): a remap of the monitor of the null sink "micbus", which
//     plays a 440 Hz sine;
//   source "usbmic" ("USB_Microphone"): the same over the null sink "usbbus", which plays a 660 Hz sine.
// Each monitor is read by a loopback into the null sink "sinkhole", which keeps the null sinks rendering in small
// blocks, as a sound card's periods: kBlockMs unless asked for less. (module-sine-source is no stand-in for a
// microphone: it hands out its first seconds at once.)
// Losing a microphone is unloadModuleOf("mic").
class PulseServer {
public:
    static constexpr double kMicrophoneHz = 440;
    static constexpr double kSpeakersHz = 1000;
    static constexpr double kUSBMicrophoneHz = 660;

    // The null sinks' blocks. Each block is a wake-up of the daemon: at 10 ms it keeps a tenth of a core busy, at
    // 50 ms under a twentieth, which matters with a daemon per test program side by side on two cores.
    static constexpr int kBlockMs = 50;
    // Blocks for tests that time a capture's start against a picture to the hundredth of a second (the A/V sync
    // check pairs clicks heard by the microphone with flashes seen).
    static constexpr int kPromptBlockMs = 10;

    // Starts the daemon and waits (up to 30 s) until it answers; empty with the reason in `failure` otherwise.
    static std::unique_ptr<PulseServer> start(QString* failure, int blockMs = kBlockMs);
    ~PulseServer();

    // The server address for PulseAudioDevices: "unix:<folder>/native".
    QString address() const;
    // Runs pactl against this server; true on exit status 0.
    bool pactl(const QStringList& arguments, QString* output = nullptr) const;
    // Unloads the module that made source `sourceName`.
    bool unloadModuleOf(const QString& sourceName) const;
    // Loads "mic" again after unloadModuleOf("mic") and makes it the default.
    bool restoreMicrophone() const;
    // A program called `clientName` playing a sine of `frequencyHz` at 0.3 of full scale on "speakers" for `seconds`
    // (paplay of a WAV file written here); not started when the file could not be written. The caller kills it.
    std::unique_ptr<QProcess> playTone(const QString& clientName, double frequencyHz, double seconds) const;

private:
    PulseServer() = default;
    // The environment of pactl and parecord run against this server.
    QProcessEnvironment clientEnvironment() const;
    // Reads from `source` until some audio came (up to 30 s).
    bool readsFrom(const QString& source) const;

    QTemporaryDir folder_;
    std::unique_ptr<QProcess> daemon_;
};

} // namespace vorlen::test
