#pragma once

#include "Core/Document/GridPosition.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

// The arithmetic of dragging the camera bubble: anchors are fractions of the bubble's free travel inside the canvas
// margins ((0, 0) top-left, (1, 1) bottom-right, 0.5 centred on the canvas).
// Thread: pure functions; any thread.
namespace vorlen::CameraDrag {

// One axis: v = start + translation ÷ span, held to 0…1 (not a number gives 0); then it settles on 0, 0.5 or 1,
// tried in that order, when it lies closer than `snap` to it (span × distance < snap; equal does not snap). All
// lengths in canvas pixels.
double axis(double start, double translation, double span, double snap);

// Both axes of axis(): `translation` and `span` in canvas pixels.
QPointF anchor(const QPointF& from, const QSizeF& translation, const QSizeF& span, double snap);

// The grid cell nearest to an anchor: column = 2x rounded half away from zero, held to 0…2; row likewise from y.
GridPosition nearestCell(const QPointF& anchor);

// nearestCell() when both coordinates are exactly 0, 0.5 or 1; otherwise none.
std::optional<GridPosition> exactCell(const QPointF& anchor);

} // namespace vorlen::CameraDrag
