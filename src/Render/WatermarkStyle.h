#pragma once

#include "Base/Coding.h"

#include <QString>

#include <array>
#include <utility>

namespace vorlen {

// The badge corner, stored in the preferences as its raw value.
enum class WatermarkCorner { topLeft, topRight, bottomLeft, bottomRight };

template <> struct RawValues<WatermarkCorner> {
    static constexpr std::array<std::pair<WatermarkCorner, const char*>, 4> table{{
        {WatermarkCorner::topLeft, "topLeft"},
        {WatermarkCorner::topRight, "topRight"},
        {WatermarkCorner::bottomLeft, "bottomLeft"},
        {WatermarkCorner::bottomRight, "bottomRight"},
    }};
};

// The four corners in the order the settings list them.
inline constexpr std::array<WatermarkCorner, 4> allWatermarkCorners{
    WatermarkCorner::topLeft, WatermarkCorner::topRight, WatermarkCorner::bottomLeft, WatermarkCorner::bottomRight};

// Where the watermark badge sits and how strongly it shows, as values: read from the preferences once by whoever
// starts a render or an export and carried in the render state, so every frame of one export is drawn alike and
// no drawing thread reads the preferences.
// Thread: a plain value.
struct WatermarkStyle {
    WatermarkCorner corner = WatermarkCorner::bottomLeft;
    double opacity = 1; // 0.1 … 1

    bool operator==(const WatermarkStyle&) const = default;

    // From the stored preference values: a corner that is not one of the four raw values (case-sensitive) reads as
    // bottomLeft; the opacity is held to 0.1 … 1, and a value that is not a number reads as 1.
    static WatermarkStyle fromStored(const QString& corner, double opacity);
};

} // namespace vorlen
