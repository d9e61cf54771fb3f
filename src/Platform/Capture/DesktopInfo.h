#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// A top-level window as the window manager lists it, unfiltered. Bounds are the X screen's pixels (origin at the
// top left of the screen, y downward), the window manager's decorations included.
struct DesktopWindow {
    enum class Role {
        normal,  // an application's window or dialog (or a window without a type)
        panel,   // a dock, tray or status bar
        desktop, // the desktop with its icons
        other,   // menus, tooltips, notifications, splash screens, toolbars
    };

    std::uint32_t id = 0;                 // the client window
    std::optional<std::int32_t> ownerPID; // absent when the window names no process
    QRect bounds;
    Role role = Role::normal;
    std::optional<double> opacity; // 0 to 1; absent when the window sets none
    QString ownerName;             // the window's class ("Firefox"), else its process's name; may be empty
    QString title;

    bool operator==(const DesktopWindow&) const = default;
};

// One screen (a monitor lit by a CRTC), in the X screen's pixels.
struct DesktopScreen {
    std::uint32_t displayID = 0; // the RandR output; 0 for a server without RandR
    QString name;                // the output's name ("HDMI-1"); "Display" without RandR
    QRect pixelRect;
    QRect workArea;         // pixelRect less the panels the window manager reserves space for
    double refreshRate = 0; // Hz of the current mode; 0 when unknown
    bool isPrimary = false;

    bool operator==(const DesktopScreen&) const = default;
};

// Windows and screens as the display server lists them.
// Thread: one thread at a time.
class DesktopInfo {
public:
    virtual ~DesktopInfo() = default;
    // Every shown top-level window, front to back. Empty when the server cannot be asked.
    virtual std::vector<DesktopWindow> windows() = 0;
    // The current bounds of one window (its client window's ID), as in DesktopWindow; absent when it is gone.
    virtual std::optional<QRect> frameOf(std::uint32_t windowID) = 0;
    // The primary screen first, then the others in the server's order. Never empty while the server answers.
    virtual std::vector<DesktopScreen> screens() = 0;
};

} // namespace vorlen
