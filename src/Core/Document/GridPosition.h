#pragma once

#include "Base/Coding.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <utility>

// Grid cells and shadow strengths shared by the canvas, the screen style and the camera bubble. Both are stored
// as JSON integers.
namespace vorlen {

// A cell of a 3 x 3 grid, counted row by row from the top-left.
enum class GridPosition {
    topLeft = 0,
    top = 1,
    topRight = 2,
    left = 3,
    center = 4,
    right = 5,
    bottomLeft = 6,
    bottom = 7,
    bottomRight = 8,
};

enum class ShadowLevel { none = 0, soft = 1, medium = 2, strong = 3 };

template <> struct RawValues<GridPosition> {
    static constexpr std::array<std::pair<GridPosition, std::int64_t>, 9> table{{
        {GridPosition::topLeft, 0},
        {GridPosition::top, 1},
        {GridPosition::topRight, 2},
        {GridPosition::left, 3},
        {GridPosition::center, 4},
        {GridPosition::right, 5},
        {GridPosition::bottomLeft, 6},
        {GridPosition::bottom, 7},
        {GridPosition::bottomRight, 8},
    }};
};

template <> struct RawValues<ShadowLevel> {
    static constexpr std::array<std::pair<ShadowLevel, std::int64_t>, 4> table{{
        {ShadowLevel::none, 0},
        {ShadowLevel::soft, 1},
        {ShadowLevel::medium, 2},
        {ShadowLevel::strong, 3},
    }};
};

// The cell as a unit point, origin top-left: topLeft (0, 0), center (0.5, 0.5), bottomRight (1, 1).
constexpr QPointF anchor(GridPosition position)
{
    const int raw = static_cast<int>(position);
    return QPointF((raw % 3) * 0.5, (raw / 3) * 0.5);
}

} // namespace vorlen
