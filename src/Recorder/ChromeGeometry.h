#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace vorlen {

// The one conversion between the recorder's global points (origin at the bottom left of the primary screen,
// y upward; CaptureTarget's space) and Qt's screen coordinates (origin at the top left of the X screen, y
// downward), through the bottom edge of the primary screen. Points are Qt's device-independent pixels.
// Thread: main thread (reads the screens).
namespace ChromeGeometry {

// The bottom edge of the primary screen in Qt's coordinates; 0 without a screen.
double primaryBottom();

QRectF toScreen(const QRectF& global);
QRectF fromScreen(const QRectF& screen);
QPointF toScreen(const QPointF& global);
QPointF fromScreen(const QPointF& screen);
// A panel's top-left corner in Qt's coordinates for its bottom-left `origin` in global points and its height.
QPoint panelPosition(const QPointF& origin, double height);

} // namespace ChromeGeometry

} // namespace vorlen
