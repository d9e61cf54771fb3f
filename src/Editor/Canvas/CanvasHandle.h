#pragma once

#include "Design/AccessibleControl.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace vorlen {

// One part of the canvas overlay that takes the pointer (a corner or resize handle, an editor's frame, the camera
// bubble). It is placed on a rectangle of its parent's points and paints through `paint`. A press followed by
// `minimumDistance` points of movement starts a drag: every move then reports the total translation since the
// press (points; the same in every unscaled space, so the handle may move under the pointer) and the release
// ends it. A press without that movement does nothing. Hiding the handle during a drag ends the drag.
// Thread: main thread only.
class CanvasHandle final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    CanvasHandle(QAccessible::Role role, const QString& name, QWidget* parent);

    double minimumDistance = 10;
    Qt::CursorShape idleCursor = Qt::ArrowCursor;
    Qt::CursorShape dragCursor = Qt::ArrowCursor;
    // Each may be empty.
    std::function<void(const QSizeF& translation)> onDrag;
    std::function<void()> onDragEnd;
    std::function<void(bool isOver)> onHover;
    // A double click with the left button.
    std::function<void()> onDoubleClick;
    // Paints the handle; `rect` is the placed rectangle in the handle's own coordinates.
    std::function<void(QPainter& painter, const QRectF& rect)> paint;

    // Puts the handle on `rect` (parent points) and takes `outset` more points on every side for the pointer, so
    // a stroke drawn on the edge is inside the widget.
    void place(const QRectF& rect, double outset = 0);
    // The placed rectangle in the handle's own coordinates.
    QRectF placedRect() const { return placed_.translated(-QPointF(pos())); }
    bool isDragging() const { return dragging_; }

    QAccessible::Role accessibleRole() const override { return role_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void finishDrag();

    const QAccessible::Role role_;
    QRectF placed_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressScene_;
};

} // namespace vorlen
