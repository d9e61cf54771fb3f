#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <vector>

// Rectangle arithmetic around capture. Global screen space has its origin at the bottom left of the primary screen
// and y growing upward (screens, the pointer, capture areas); the window list uses the top left with y downward.
// Pure functions; no failure.
// Thread: any.
namespace vorlen::CaptureGeometry {

// Guide lines an edge may snap to, in points.
struct Guides {
    std::vector<double> xs;
    std::vector<double> ys;
};

// The longest edge in pixels a screen movie of `codec` may have: 4096 for "h264", 5120 for any other codec.
int maxLongEdge(const QString& codec);

// The screen movie's pixel size for `points` at `scale` pixels per point, scaled down so the longer edge is at most
// `maxLongEdge`, each side rounded down to even and at least 2.
QSize pixelSize(const QSizeF& points, double scale, int maxLongEdge);

// A rectangle of the top-down global space in the bottom-up one (x, H − maxY, w, h); the same formula converts
// back. H is the primary screen's height in points.
QRectF flippedRect(const QRectF& rect, double mainScreenHeight);

// A bottom-up global rectangle relative to the display whose frame is `screenFrame`, with the origin at that
// display's top left, in points.
QRectF displayLocalRect(const QRectF& rect, const QRectF& screenFrame);

// Each edge snapped on its own to the nearest guide within `distance` (the earlier guide on a tie). When the
// snapped rectangle would be 4 points or less wide or high, `rect` comes back unchanged; so it does for a
// distance of 0 or less.
QRectF snap(const QRectF& rect, const Guides& guides, double distance);

// A rectangle of aspect `aspect` (width over height) as wide as `rect` (narrower when `bounds` is too small),
// centred on `rect`, moved inside `bounds` (right and top corrections win) and widened to whole points. `rect`
// unchanged for an aspect of 0 or less.
QRectF fit(const QRectF& rect, double aspect, const QRectF& bounds);

// Where a picture of `picture` pixels lands in a frame of `frame` pixels when scaled whole with its aspect kept and
// centred: bars fill the rest. A picture within a pixel of the frame's shape fills it all (no bar thinner than a
// pixel); so does an empty one.
QRect letterboxRect(QSize picture, QSize frame);

} // namespace vorlen::CaptureGeometry
