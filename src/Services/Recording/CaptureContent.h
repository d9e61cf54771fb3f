#pragma once

#include "Platform/Capture/DesktopInfo.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// A display as the screen layer reports it. Frames are global points with the origin at the bottom left of the
// primary display and y upward.
struct DisplayInfo {
    std::uint32_t id = 0;
    // The name a person knows it by: "Display 1", "Display 2" … in the desktop's order, the primary first.
    QString name;
    QRectF frame;
    // The frame less the panels that reserve space along its edges.
    QRectF visibleFrame;
    // Pixels per point; 1 on X11.
    double scale = 1.0;
    // The output's own name ("HDMI-1"), which the windowing system knows it by.
    QString outputName;

    bool operator==(const DisplayInfo&) const = default;
};

// One top-level window as the window manager lists it, before any filtering. Bounds are global points with the
// origin at the top left of the primary display and y downward, the frame drawn by the window manager included.
struct WindowEntry {
    // What the window is for, after the window manager's type hints.
    enum class Role {
        normal,  // an application's window or dialog
        panel,   // a dock, tray or status bar
        desktop, // the desktop with its icons
        other,   // menus, tooltips, notifications, splash screens
    };

    std::uint32_t id = 0;
    // Absent when the window names no process.
    std::optional<std::int32_t> ownerPID;
    QRectF bounds;
    Role role = Role::normal;
    // 0 (transparent) to 1; absent when the window sets none.
    std::optional<double> opacity;
    // The owning application's name; empty when unknown.
    QString ownerName;
    // Empty when the window has none.
    QString title;

    bool operator==(const WindowEntry&) const = default;
};

// A running application that owns windows on screen.
struct ApplicationEntry {
    std::int32_t pid = 0;
    // Its desktop entry ID ("org.gnome.TextEditor") or, without one, its window class; what the exclusion list and
    // the system-audio source name it by.
    QString applicationID;
    QString name;

    bool operator==(const ApplicationEntry&) const = default;
};

// What can be captured right now: displays, windows front to back, and their applications.
struct ShareableContent {
    std::vector<DisplayInfo> displays;
    std::vector<WindowEntry> windows;
    std::vector<ApplicationEntry> applications;

    bool operator==(const ShareableContent&) const = default;

    // The display with `id`, else the first; absent when there is none.
    std::optional<DisplayInfo> display(std::uint32_t id) const;
    const WindowEntry* window(std::uint32_t id) const;
    // The first application with that process.
    const ApplicationEntry* application(std::int32_t pid) const;
    // The first application with exactly that ID.
    const ApplicationEntry* application(const QString& applicationID) const;
};

// An ordinary application window as the pickers offer it, frame in global points (bottom left origin, y upward).
struct WindowInfo {
    std::uint32_t id = 0;
    QRectF frame;
    QString ownerName;
    std::int32_t ownerPID = 0;
    QString title;
    // Always 0 for windows listed by onScreen().
    std::int64_t layer = 0;

    bool operator==(const WindowInfo&) const = default;

    // The application windows among `entries` (front to back, kept in that order): those with a process, of the
    // normal role, more opaque than 0.01, at least 40 × 40 points, and not of this process (`ownPID`) unless
    // `includeOwn`. `primaryHeight` is the primary display's height in points, for the change of origin.
    static std::vector<WindowInfo> onScreen(const std::vector<WindowEntry>& entries, double primaryHeight,
                                            std::int32_t ownPID, bool includeOwn);
    // The first window of `windows` whose frame contains `point`.
    static std::optional<WindowInfo> topmost(const QPointF& point, const std::vector<WindowInfo>& windows);
};

// What the display server lists, as the capture code sees it: displays with their frames in global points (the
// work area as the visible frame), every window with its bounds as listed, and one application per process that
// owns a window (named, and identified, by the window's class). Pixels are points on X11.
ShareableContent shareableContent(const std::vector<DesktopScreen>& screens, const std::vector<DesktopWindow>& windows);

} // namespace vorlen
