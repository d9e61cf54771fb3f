#pragma once

#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The area picker's selection over all its displays: the rectangle and the display holding it, the window under the
// pointer, the chosen aspect, the other applications' windows, and the drag that draws, moves or resizes the
// rectangle. Knows no widgets and no preferences: the picker hands it the pointer and redraws after every call that
// reports a change. Rectangles and points are global points (origin at the bottom left of the primary display, y
// upward; QRectF's top() is the bottom edge).
//
//   none ──press on a handle (controls shown)─────▶ resizing ──release──▶ none
//     │  ──press inside the selection (controls shown)──▶ moving ──release──▶ none
//     └──any other press (the selection cleared)──▶ creating ──release──▶ none: drawn, or tooSmall (cleared)
//
// Thread: one thread at a time.
class AreaSelectionModel {
public:
    enum class DragKind { none, creating, moving, resizing };
    // What a release ended: a drawn selection of 6 x 6 points or more, one too small to keep (now cleared), or
    // anything else (a move, a resize, no drag).
    enum class DragEnd { other, drawn, tooSmall };

    // `aspect` as the picker shows it ("free" or "w:h"); `windows` front to back.
    AreaSelectionModel(std::vector<DisplayInfo> displays, std::vector<WindowInfo> windows, QString aspect);

    const std::optional<QRectF>& rect() const { return rect_; }
    const std::optional<std::uint32_t>& screenID() const { return screenID_; }
    // The display holding the selection; null without one or when no display has its ID.
    const DisplayInfo* display() const;
    const std::vector<DisplayInfo>& displays() const { return displays_; }
    // Whether commit may take the selection: 6 x 6 points or more on a display that is still there.
    bool isCommittable() const;

    // The selection is finished: its handles show and the control bar may.
    bool showsControls() const { return showsControls_; }
    void setShowsControls(bool showsControls) { showsControls_ = showsControls; }

    const QString& aspect() const { return aspect_; }
    // A ratio fits the selection to it on its display (centred, kept on the display); "free" keeps it.
    void setAspect(const QString& aspect);

    // Puts `remembered` on the first display that holds it whole, the controls shown when `showsControls`; false
    // (nothing changed) when no display does.
    bool restore(const QRectF& remembered, bool showsControls);

    const std::vector<WindowInfo>& windows() const { return windows_; }
    void setWindows(std::vector<WindowInfo> windows) { windows_ = std::move(windows); }
    // The window at `index` of windows() now has `frame`; an index past the list is ignored.
    void moveWindow(std::size_t index, const QRectF& frame);
    const std::optional<WindowInfo>& hoveredWindow() const { return hoveredWindow_; }
    // The window under `point` becomes the hovered one; true when that changed it.
    bool hover(const QPointF& point);

    DragKind dragKind() const { return dragKind_; }
    // Starts a drag on `display`; true when the selection changed (a new one is being drawn).
    bool press(const DisplayInfo& display, const QPointF& point);
    // The pointer moved with the button down; true when the selection changed.
    bool drag(const QPointF& pointer);
    DragEnd release();
    // Forgets the drag in progress without ending it (arrange mode took the pointer).
    void endDrag() { dragKind_ = DragKind::none; }

    // "w:h" as width over height; absent for "free" and for anything else that is not two numbers, the second above 0.
    static std::optional<double> ratio(const QString& aspect);
    // The eight handles TL, T, TR, R, BR, B, BL, L (10 x 10 points, global, y upward).
    static std::vector<QRectF> handleRects(const QRectF& rect);
    // The rectangle a resize by handle `handle` to `point` gives, at least 8 x 8, with the aspect held at corners.
    static QRectF resized(const QRectF& original, int handle, const QPointF& point, std::optional<double> ratio,
                          const QRectF& bounds);

private:
    const DisplayInfo* displayOf(std::uint32_t id) const;
    // Edges a selection being drawn jumps to.
    CaptureGeometry::Guides drawingGuides() const;

    // Snapping while drawing a selection, in points.
    static constexpr double kDrawingSnapDistance = 8;

    std::vector<DisplayInfo> displays_;
    std::vector<WindowInfo> windows_;
    std::optional<QRectF> rect_;
    std::optional<std::uint32_t> screenID_;
    std::optional<WindowInfo> hoveredWindow_;
    bool showsControls_ = false;
    QString aspect_;
    DragKind dragKind_ = DragKind::none;
    QPointF dragStart_;
    QRectF dragOriginal_;
    int dragHandle_ = -1;
};

} // namespace vorlen
