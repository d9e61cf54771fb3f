#pragma once

#include "Base/Coding.h"

#include <QString>

#include <array>
#include <utility>

// Options of the automatic zooms and of how the zoom camera moves.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class ZoomMotion { stable, fluid, bouncy };

template <> struct RawValues<ZoomMotion> {
    static constexpr std::array<std::pair<ZoomMotion, const char*>, 3> table{{
        {ZoomMotion::stable, "stable"},
        {ZoomMotion::fluid, "fluid"},
        {ZoomMotion::bouncy, "bouncy"},
    }};
};

// Display name ("Stable").
QString title(ZoomMotion motion);
// One line describing the motion, shown by the zoom inspector.
QString summary(ZoomMotion motion);

struct AutoZoomSettings {
    bool enabled = false;
    double intensity = 1.5;    // zoom factor of generated zooms
    double cameraScale = 1;    // camera bubble size factor while zoomed in
    bool keepZoomedIn = false; // pan between nearby clicks instead of zooming out and back in
    ZoomMotion motion = ZoomMotion::stable;
    double snapToEdge = 0.25; // share of the zoomed view's size within which it sits on the edge

    bool operator==(const AutoZoomSettings&) const = default;

    JSONValue toJSON() const;
    // Tolerant: a missing or null key keeps its default; a wrong kind fails, except for "motion", where any
    // unreadable value reads as stable.
    static AutoZoomSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
