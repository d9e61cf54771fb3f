#include "Recorder/PickerOverlay.h"

#include "Platform/Process/SnapshotMode.h"
#include "Recorder/ChromeGeometry.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace vorlen {

PickerOverlay::PickerOverlay(const DisplayInfo& display, Hooks hooks)
    : CapturePanel(Level::overlay, true), display_(display), hooks_(std::move(hooks))
{
    setAccessibleName(QStringLiteral("Picker on ") + display.name);
    setWindowTitle(accessibleName());
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    const QRect geometry = ChromeGeometry::toScreen(display.frame).toAlignedRect();
    setGeometry(geometry);
    // A snapshot scene gives the overlay a stand-in desktop; the screen of the machine it runs on must not show.
    if (QScreen* screen = SnapshotMode::isOn() ? nullptr : QGuiApplication::screenAt(geometry.center())) {
        const QRect screenGeometry = screen->geometry();
        background_ = screen
                          ->grabWindow(0, geometry.x() - screenGeometry.x(), geometry.y() - screenGeometry.y(),
                                       geometry.width(), geometry.height())
                          .toImage();
    }
}

QRectF PickerOverlay::toLocal(const QRectF& global) const
{
    return ChromeGeometry::toScreen(global).translated(-QPointF(geometry().topLeft()));
}

QPointF PickerOverlay::toLocal(const QPointF& global) const
{
    return ChromeGeometry::toScreen(global) - QPointF(geometry().topLeft());
}

QPointF PickerOverlay::toGlobal(const QPointF& local) const
{
    return ChromeGeometry::fromScreen(local + QPointF(geometry().topLeft()));
}

void PickerOverlay::setBackground(const QImage& background)
{
    background_ = background;
    update();
}

void PickerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!background_.isNull()) {
        painter.drawImage(rect(), background_);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (hooks_.paint) {
        hooks_.paint(painter, *this);
    }
}

void PickerOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hooks_.press) {
        hooks_.press(*this, toGlobal(event->position()));
    }
}

void PickerOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (hooks_.move) {
        hooks_.move(*this, toGlobal(event->position()), event->buttons().testFlag(Qt::LeftButton));
    }
}

void PickerOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hooks_.release) {
        hooks_.release(*this, toGlobal(event->position()));
    }
}

void PickerOverlay::keyPressEvent(QKeyEvent* event)
{
    if (hooks_.key && hooks_.key(*this, *event)) {
        return;
    }
    CapturePanel::keyPressEvent(event);
}

} // namespace vorlen
