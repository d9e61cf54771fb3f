#pragma once

#include "Base/Coding.h"
#include "Core/Document/TextPlacement.h"

#include <array>
#include <utility>

// How pressed keys are shown on the canvas.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class KeystrokeStyle { flat, glass };

enum class KeystrokeMode { shortcuts, allKeys };

template <> struct RawValues<KeystrokeStyle> {
    static constexpr std::array<std::pair<KeystrokeStyle, const char*>, 2> table{{
        {KeystrokeStyle::flat, "Flat"},
        {KeystrokeStyle::glass, "Glass"},
    }};
};

template <> struct RawValues<KeystrokeMode> {
    static constexpr std::array<std::pair<KeystrokeMode, const char*>, 2> table{{
        {KeystrokeMode::shortcuts, "Shortcuts"},
        {KeystrokeMode::allKeys, "All Keys"},
    }};
};

struct KeystrokeSettings {
    bool show = true;
    KeystrokeStyle style = KeystrokeStyle::glass;
    KeystrokeMode mode = KeystrokeMode::shortcuts;
    double duration = 1.5; // seconds each key stays visible
    double size = 68;      // points at 1080
    double padding = 32;   // distance from the canvas edge, points at 1080
    double opacity = 0.35; // of the label background
    VerticalPosition position = VerticalPosition::bottom;
    HorizontalAlign align = HorizontalAlign::center;

    bool operator==(const KeystrokeSettings&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required.
    static KeystrokeSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
