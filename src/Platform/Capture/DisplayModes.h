#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// One mode a display can be driven at. Sizes are pixels (X11 has no separate point size).
struct DisplayMode {
    std::uint32_t id = 0;
    int width = 0;
    int height = 0;
    double refresh = 0; // Hz; 0 when the mode gives no timings

    bool operator==(const DisplayMode&) const = default;
};

// The modes of the displays and switching between them. Implementations: RandR now; tests use a fake.
// Thread: any thread, locked inside (a restore may run on a signal-watching thread while the owner works).
class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    // The server the modes belong to (":0"), for a restore record that a later process acts on.
    virtual QString displayName() const = 0;
    // Absent when the display is off or unknown.
    virtual std::optional<DisplayMode> currentMode(std::uint32_t displayID) = 0;
    // Every mode the display offers, current one included, in the server's order.
    virtual std::vector<DisplayMode> modes(std::uint32_t displayID) = 0;
    // Drives the display at `modeID`, keeping its position, rotation and outputs. False when the server refuses
    // (the mode does not fit the screen, another client changed the configuration meanwhile).
    virtual bool apply(std::uint32_t displayID, std::uint32_t modeID) = 0;
};

} // namespace vorlen
