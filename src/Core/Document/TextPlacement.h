#pragma once

#include "Base/Coding.h"

#include <array>
#include <utility>

// Placement of a line of text on the canvas, shared by the captions and the keystroke overlay.
namespace vorlen {

enum class VerticalPosition { top, bottom };

enum class HorizontalAlign { leading, center, trailing };

template <> struct RawValues<VerticalPosition> {
    static constexpr std::array<std::pair<VerticalPosition, const char*>, 2> table{{
        {VerticalPosition::top, "Top"},
        {VerticalPosition::bottom, "Bottom"},
    }};
};

template <> struct RawValues<HorizontalAlign> {
    static constexpr std::array<std::pair<HorizontalAlign, const char*>, 3> table{{
        {HorizontalAlign::leading, "leading"},
        {HorizontalAlign::center, "center"},
        {HorizontalAlign::trailing, "trailing"},
    }};
};

} // namespace vorlen
