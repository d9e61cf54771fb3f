#pragma once

#include <QRectF>

#include <vector>

namespace vorlen {

// The arithmetic of dragging other applications' windows into place in the area picker: the edges a dragged window
// aligns to and the snap of its frame to them. Rectangles are global points (origin at the bottom left of the
// primary screen, y upward; QRectF's top() is the bottom edge). Moving the real window is the X11 window mover's.
// Thread: any; no state.
namespace WindowArranger {

// An alignment line drawn while a window is dragged.
struct Guide {
    // True for a vertical line (found by snapping horizontally).
    bool vertical = false;
    // The line's x when vertical, else its y.
    double position = 0;

    bool operator==(const Guide&) const = default;
};

struct Edges {
    std::vector<double> xs;
    std::vector<double> ys;
};

struct Snapped {
    QRectF frame;
    // Zero, one or two guides, a vertical one first.
    std::vector<Guide> guides;
};

// A bottom-left-based rectangle in top-left-based coordinates of a screen `height` high: x and size unchanged, y is
// the height less the rectangle's top edge.
QRectF topLeftBased(const QRectF& rect, double height);

// xs: the visible frame's left edge, centre and right edge; ys: its bottom, centre and top, then the screen's top;
// then the selection's three of each when given; then each window's left and right, bottom and top.
Edges guideEdges(const QRectF& screen, const QRectF& visible, const QRectF* selection,
                 const std::vector<QRectF>& windows);

// Moves `frame` horizontally so that its left edge, centre or right edge (in that order) lies on the nearest x of
// `edges` within `distance`, ties keeping the earlier; then likewise vertically with its bottom, centre and top
// against the ys. The size never changes.
Snapped snap(const QRectF& frame, const Edges& edges, double distance);

} // namespace WindowArranger

} // namespace vorlen
