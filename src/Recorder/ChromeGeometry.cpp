#include "Recorder/ChromeGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vorlen::ChromeGeometry {

double primaryBottom()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0;
    }
    const QRect geometry = screen->geometry();
    return double(geometry.y()) + double(geometry.height());
}

QRectF toScreen(const QRectF& global)
{
    return QRectF(global.x(), primaryBottom() - global.y() - global.height(), global.width(), global.height());
}

QRectF fromScreen(const QRectF& screen)
{
    // The flip is its own inverse.
    return toScreen(screen);
}

QPointF toScreen(const QPointF& global)
{
    return QPointF(global.x(), primaryBottom() - global.y());
}

QPointF fromScreen(const QPointF& screen)
{
    return toScreen(screen);
}

QPoint panelPosition(const QPointF& origin, double height)
{
    const QPointF topLeft = toScreen(QPointF(origin.x(), origin.y() + height));
    return QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
}

} // namespace vorlen::ChromeGeometry
