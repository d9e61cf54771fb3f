#include "Recorder/ChromeButton.h"

#include <QPainter>

namespace vorlen {

ChromeButton::ChromeButton(const QString& accessibleName, Painter painter, QWidget* parent)
    : QAbstractButton(parent), painter_(std::move(painter))
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void ChromeButton::setPainter(Painter painter)
{
    painter_ = std::move(painter);
    update();
}

void ChromeButton::paintEvent(QPaintEvent*)
{
    if (!painter_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter_(painter, QRectF(rect()), Face{isHovered_, isDown()});
}

void ChromeButton::enterEvent(QEnterEvent* event)
{
    isHovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChromeButton::leaveEvent(QEvent* event)
{
    isHovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool ChromeButton::hitButton(const QPoint& position) const
{
    if (!isRound_) {
        return rect().contains(position);
    }
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    const QPointF offset = QPointF(position) + QPointF(0.5, 0.5) - centre;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

} // namespace vorlen
