#pragma once

#include <QPointF>
#include <QRectF>

namespace vorlen {

// The loupe's arithmetic: how much of the screen it shows and where. Rectangles are in one coordinate space of the
// caller's (both axes treated alike).
// Thread: any; no state.
namespace MagnifierGeometry {

constexpr double kDiameter = 200;
// Room for the loupe's shadow on each side.
constexpr double kMargin = 12;
constexpr double kPanelSide = kDiameter + 2 * kMargin;
constexpr double kMinimumZoom = 1.2;
constexpr int kTicksPerSecond = 15;

// The stored zoom raised to 1.2 (NaN counts as the default 2).
double zoom(double stored);
// The side of the source square in points: the diameter over the zoom.
double side(double zoom);
// The square of `side` centred on `pointer`, pushed back inside `screen` at its edges.
QRectF sourceSquare(const QPointF& pointer, const QRectF& screen, double side);
// The captured picture's side in pixels on a screen of `scale` pixels per point.
int pixelSide(double scale);

} // namespace MagnifierGeometry

} // namespace vorlen
