#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// What the display server and sound server under this program can and cannot do for a take, so plans, pickers and
// permission checks say the truth instead of promising what no source delivers.
// Thread: a plain value.
struct CapturePlatform {
    // Shown in the notes about limits ("X11").
    QString name;
    // Whether the system must grant screen recording before the first take. No X client needs to: any client of
    // the display may read the screen, so there is nothing to ask and no prompt to show.
    bool screenCaptureNeedsPermission = false;
    // Whether the camera and microphone must be granted by the system. Without a sandbox they are devices any
    // program of the user may open; a device that will not open is reported when the take starts.
    bool devicesNeedPermission = false;
    // Whether a whole-display or area take, and a still, can leave chosen windows out. An X server with Composite
    // gives every window's own picture to put the screen together without them; without it, or on Wayland, what
    // is on the screen is recorded.
    bool excludesWindowsFromDisplay = false;
    // Whether a take can show this program's windows alone, without what lies under them.
    bool recordsApplicationsAlone = false;
    // Whether system audio can leave this program's own sounds out. The sound server's monitor carries everything
    // played on the output.
    bool excludesOwnAudio = false;
    // Whether the system audio of one application alone can be recorded.
    bool capturesApplicationAudio = false;
    // Whether phone and tablet screens can be recorded over a cable. No Linux source delivers them.
    bool recordsDeviceScreens = false;
    // Whether other programs' windows can be listed, picked and followed by this program. A Wayland compositor
    // shows them to no client: its screen cast portal's own dialog picks what is shared.
    bool listsWindows = true;
    // Whether a window can still be recorded where none can be listed: the desktop's own dialog picks it when the
    // take starts (the screen cast portal's window source, which not every desktop offers).
    bool recordsWindowsThroughDialog = false;
    // Whether this program sees where its own and other windows sit on the screens. Wayland tells a client neither;
    // an area is cut from the picture of the whole screen.
    bool knowsGlobalPositions = true;
    // Whether the pointer, clicks and keys can be recorded wherever they happen. Wayland gives them only to the
    // window under the pointer; what passes over X clients (XWayland) is all that can be seen.
    bool recordsGlobalInput = true;

    // Why no window can be recorded here, for the window picker and the take's plan: one sentence; nothing where
    // windows can be listed or picked through the desktop's dialog.
    std::optional<QString> whyNoWindows() const;
    // Why no window can be left out of a screen or area take or a still here, for the settings: one sentence;
    // nothing where they can.
    std::optional<QString> whyWindowsStay() const;

    // A desktop running X11 with the PulseAudio sound server (or a server speaking its protocol); `composite`: the
    // X server has the Composite extension.
    static CapturePlatform x11(bool composite = true);
    // X11 as the server at `display` (empty: $DISPLAY) offers it; one short connection.
    static CapturePlatform x11Server(const QString& display);
    // A Wayland desktop: screens through the screen cast portal and PipeWire, the sound server as on X11.
    // `portalSourceTypes` is what the portal offers (bit 1 screens, 2 windows).
    static CapturePlatform wayland(std::uint32_t portalSourceTypes = 1);
    // The platform of this process's desktop session; on Wayland asks the session's portal what it offers.
    static CapturePlatform current();
};

} // namespace vorlen
