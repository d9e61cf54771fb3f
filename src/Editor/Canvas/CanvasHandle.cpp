/*
 * Turns left-button events on a small widget into drag callbacks with two flags: pressed_ holds
 * from the press to the release, dragging_ once the pointer has moved far enough. Release and
 * hiding both end in finishDrag(), which alone reports the end.
 */
#include "Editor/Canvas/CanvasHandle.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vorlen {

CanvasHandle::CanvasHandle(QAccessible::Role role, const QString& name, QWidget* parent) : QWidget(parent), role_(role)
{
    setAccessibleName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
}

void CanvasHandle::place(const QRectF& rect, double outset)
{
    placed_ = rect;
    // toAlignedRect() rounds outward to whole pixels, while placed_ keeps the fractions for
    // painting.
    const QRect area = rect.adjusted(-outset, -outset, outset, outset).toAlignedRect();
    if (area != geometry()) {
        setGeometry(area);
    }
    update();
}

void CanvasHandle::paintEvent(QPaintEvent*)
{
    if (!paint) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, placedRect());
}

void CanvasHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressScene_ = event->scenePosition();
    event->accept();
}

void CanvasHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) {
        return;
    }
    const QPointF moved = event->scenePosition() - pressScene_;
    if (!dragging_) {
        if (std::hypot(moved.x(), moved.y()) < minimumDistance) {
            return;
        }
        dragging_ = true;
        setCursor(dragCursor);
        update();
    }
    if (onDrag) {
        onDrag(QSizeF(moved.x(), moved.y()));
    }
}

void CanvasHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    finishDrag();
}

void CanvasHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !onDoubleClick) {
        // Qt sends a double click in place of the second press, so without a handler it has to
        // count as a press, or a drag begun with it would be lost.
        mousePressEvent(event);
        return;
    }
    event->accept();
    onDoubleClick();
}

void CanvasHandle::enterEvent(QEnterEvent*)
{
    setCursor(dragging_ ? dragCursor : idleCursor);
    if (onHover) {
        onHover(true);
    }
}

void CanvasHandle::leaveEvent(QEvent*)
{
    if (onHover) {
        onHover(false);
    }
}

void CanvasHandle::hideEvent(QHideEvent*)
{
    // The release may not reach a hidden widget, and the flags would then still be set when it
    // shows again.
    if (pressed_) {
        finishDrag();
    }
}

void CanvasHandle::finishDrag()
{
    // Remembered because the flags are cleared before onDragEnd runs; a callback that hides the
    // handle thus does not end the drag twice.
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    setCursor(idleCursor);
    update();
    if (wasDragging && onDragEnd) {
        onDragEnd();
    }
}

} // namespace vorlen
