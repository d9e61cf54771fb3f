/*
 * Turns a drag of the bubble into a settled anchor and maps an anchor to one of nine grid cells;
 * axis() returns its snapped values as literals, which is what lets exactCell() compare with ==.
 */
#include "Editor/Canvas/CameraDrag.h"

#include <algorithm>
#include <cmath>

namespace vorlen::CameraDrag {

namespace {

int cameraDragCellIndex(double value)
{
    const double rounded = std::round(2 * (std::isfinite(value) ? value : 0));
    return static_cast<int>(std::clamp(rounded, 0.0, 2.0));
}

bool isCellCoordinate(double value)
{
    return value == 0 || value == 0.5 || value == 1;
}

} // namespace

double axis(double start, double translation, double span, double snap)
{
    double v = start + translation / span;
    // A zero span without movement gives 0 ÷ 0, and clamp would pass the NaN on; with movement the
    // quotient is infinite and clamps to an end.
    v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
    if (span * std::abs(v) < snap) {
        return 0;
    }
    if (span * std::abs(v - 0.5) < snap) {
        return 0.5;
    }
    if (span * std::abs(v - 1) < snap) {
        return 1;
    }
    return v;
}

QPointF anchor(const QPointF& from, const QSizeF& translation, const QSizeF& span, double snap)
{
    return QPointF(axis(from.x(), translation.width(), span.width(), snap),
                   axis(from.y(), translation.height(), span.height(), snap));
}

GridPosition nearestCell(const QPointF& anchor)
{
    // Row by row: anchor (1, 0.5) is row 1, column 2, so value 5.
    return static_cast<GridPosition>(cameraDragCellIndex(anchor.y()) * 3 + cameraDragCellIndex(anchor.x()));
}

std::optional<GridPosition> exactCell(const QPointF& anchor)
{
    if (isCellCoordinate(anchor.x()) && isCellCoordinate(anchor.y())) {
        return nearestCell(anchor);
    }
    return std::nullopt;
}

} // namespace vorlen::CameraDrag
