#pragma once

#include "Base/Result.h"
#include "Platform/Capture/SessionInhibitor.h"
#include "Services/Recording/CapturePlatform.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vorlen {

class AudioCapture;
class CameraCapture;
class DesktopInfo;
class DisplayModes;
class InputSource;
class ScreenSource;
class SecureFieldProbe;

// Where the desktop sources connect; empty fields take the environment's.
struct RecordingSourceAddresses {
    QString display;          // the X display (":0")
    QString soundServer;      // PulseAudio's server address
    QString accessibilityBus; // the AT-SPI bus
    SessionBusAddresses buses;
    QString cameraFolder = QStringLiteral("/dev");
};

// Where a take's live sources come from: one maker per source, called by the recording engine as it starts the
// take, in its order. Each maker opens nothing until called and reports a device it cannot open with a sentence
// naming it. Tests swap single makers for fakes or failing ones; a Wayland desktop gets a set of its own.
// Thread: the makers are called on the engine's controlling thread.
struct RecordingSources {
    // Displays and windows now. A second one serves the event recorder's window tracking.
    std::function<Result<std::unique_ptr<DesktopInfo>>()> desktop;
    std::function<std::unique_ptr<ScreenSource>()> screen;
    // What the machine plays: all of it for "all", else the program the source names while it plays
    // (AudioDevices::openSystemAudioSource).
    std::function<Result<std::unique_ptr<AudioCapture>>(const QString& source)> systemAudio;
    // The microphone `id` stands for ("default": the default one), in stereo or mono.
    std::function<Result<std::unique_ptr<AudioCapture>>(const QString& id, bool stereo)> microphone;
    // The camera `id` stands for, in the format that best fits `resolution` ("720", "1080", "4k", "auto") and
    // `frameRate`.
    std::function<Result<std::unique_ptr<CameraCapture>>(const QString& id, const QString& resolution, int frameRate)>
        camera;
    std::function<std::unique_ptr<InputSource>()> input;
    // Null when password fields cannot be watched.
    std::function<std::unique_ptr<SecureFieldProbe>()> secureFields;
    // Null when display modes cannot be switched.
    std::function<std::shared_ptr<DisplayModes>()> displayModes;
    // Keeps the machine awake for `reason`; null when nothing could be held.
    std::function<std::unique_ptr<SessionInhibitor>(const QString& reason)> inhibitor;
    // This program's process, whose windows a display take may leave out.
    std::int32_t ownPID = 0;
    // What the desktop these sources come from can and cannot do, for the take's plan.
    CapturePlatform platform = CapturePlatform::x11();

    using Addresses = RecordingSourceAddresses;

    // An X11 desktop with PulseAudio, V4L2 cameras, AT-SPI and logind.
    static RecordingSources x11(const Addresses& addresses = {});
    // A Wayland desktop: the compositor's screens, pictures through the screen cast portal and PipeWire (the
    // portal's restore token kept in the preferences), the pointer and keys over X programs where XWayland runs;
    // the rest as on X11. `addresses.display` names the Wayland display here ("" for $WAYLAND_DISPLAY).
    static RecordingSources wayland(const Addresses& addresses = {});
    // A Wayland screen source through the portal on the session bus at `sessionBus` ("" for the session's), its
    // restore token kept in the preferences: the screen source of wayland(). Without `withCursor` the portal is
    // asked to leave the pointer out of the pictures, where it can (the source's counters say whether it did).
    static std::unique_ptr<ScreenSource> waylandScreen(const QString& sessionBus = {}, bool withCursor = true);
    // The sources of this process's desktop session (DesktopSession::current()).
    static RecordingSources current(const Addresses& addresses = {});
};

} // namespace vorlen
