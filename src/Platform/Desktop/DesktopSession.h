#pragma once

#include <QString>

namespace vorlen {

// Which display server the desktop session runs, which decides where screen pictures come from: the X server
// itself, or the screen cast portal on Wayland (where X clients see only what runs through XWayland).
// Thread: any.
struct DesktopSession {
    enum class Kind { x11, wayland };

    // From the session's variables: XDG_SESSION_TYPE when it says "wayland" or "x11", else whether a Wayland
    // display is named.
    static Kind kind(const QString& sessionType, const QString& waylandDisplay);
    // This process's session, from its environment.
    static Kind current();
};

} // namespace vorlen
