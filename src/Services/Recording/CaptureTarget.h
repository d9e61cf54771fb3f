#pragma once

#include "Services/Recording/CaptureContent.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// What a take or screenshot captures and what finds it again. Rectangles are global screen points, origin at the
// bottom left of the primary screen, y upward. The pickers and the recording toolbar fill it.
// Thread: a plain value.
struct CaptureTarget {
    enum class Kind { display, window, area, device };

    Kind kind = Kind::display;
    // The display that shows the target; the main display for a device.
    std::uint32_t displayID = 0;
    // The window of a window target; 0 otherwise.
    std::uint32_t windowID = 0;
    // The display's frame, the window's frame or the chosen area; empty for a device.
    QRectF rect;
    // Shown for the target and stored with the recording.
    QString name;
    // The capture device's unique ID of a device target.
    QString deviceID;

    bool operator==(const CaptureTarget&) const = default;

    // The target of a whole display: named "Display" when fewer than two displays exist, else after the display.
    static CaptureTarget display(const DisplayInfo& display, std::size_t displayCount);
    // The target of one window, named after its application ("Window" when that is unknown), on the display under
    // the window's centre, or `mainDisplayID` when no display is.
    static CaptureTarget window(const WindowInfo& window, const std::vector<DisplayInfo>& displays,
                                std::uint32_t mainDisplayID);
    // The display now showing the target; absent when it was unplugged.
    std::optional<DisplayInfo> screen(const std::vector<DisplayInfo>& displays) const;

    // "display", "window", "area" or "device".
    static QString rawValue(Kind kind);
    // The kind of a raw value; absent for any other text.
    static std::optional<Kind> kindFromRaw(const QString& text);
};

} // namespace vorlen
