#pragma once

#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// An ordinary application window on screen. `frame` is in global points with the origin at the bottom left of
// the primary screen and y upward, and includes the window manager's decorations.
struct WindowInfo {
    std::uint32_t id = 0; // the client window
    QRectF frame;
    QString ownerName;         // the application's class name, else its process name; may be empty
    std::int32_t ownerPID = 0; // 0 when the window does not say (a client on another machine)
    QString title;
    std::int64_t layer = 0;

    bool operator==(const WindowInfo&) const = default;
};

// One screen (a monitor lit by a CRTC).
struct ScreenInfo {
    std::uint32_t displayID = 0; // the RandR output; 0 for a server without RandR
    QString name;                // the output's name ("HDMI-1"); "Display" without RandR
    QRect pixelRect;             // in the X screen's coordinates, origin top left, y downward
    QRectF frame;                // in global points, origin at the bottom left of the primary screen, y upward
    double refreshRate = 0;      // Hz of the current mode; 0 when unknown
    bool isPrimary = false;

    bool operator==(const ScreenInfo&) const = default;
};

// Windows and screens as the display server lists them.
// Thread: one thread at a time.
class DesktopInfo {
public:
    virtual ~DesktopInfo() = default;
    // Front to back: normal and dialog windows that are shown, at least 40 x 40 points with their decorations;
    // without `includeOwn`, those of this process are left out. Empty when the server cannot be asked.
    virtual std::vector<WindowInfo> windows(bool includeOwn) = 0;
    // The current frame of one window (the client window's ID), as in WindowInfo; absent when it is gone.
    virtual std::optional<QRectF> frameOf(std::uint32_t windowID) = 0;
    // The primary screen first, then the others in the server's order. Never empty while the server answers.
    virtual std::vector<ScreenInfo> screens() = 0;
};

// Converts a rectangle from the X screen's coordinates (top left, y down) to global points (bottom left of the
// primary screen's pixel rectangle, y up).
QRectF globalFrame(const QRect& pixelRect, const QRect& primaryPixelRect);

} // namespace vorlen
