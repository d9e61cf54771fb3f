/*
 * Converts a rectangle from X pixels, y downward, to coordinates with y upward from the primary
 * screen's bottom left corner.
 */
#include "Platform/Capture/DesktopInfo.h"

namespace vorlen {

QRectF globalFrame(const QRect& pixelRect, const QRect& primaryPixelRect)
{
    const double bottom = primaryPixelRect.y() + primaryPixelRect.height();
    // On a 1920 x 1080 primary screen at (0, 0), a 300 x 200 rectangle at (100, 50) gets y = 1080
    // − 250 = 830.
    return QRectF(pixelRect.x() - primaryPixelRect.x(), bottom - (pixelRect.y() + pixelRect.height()),
                  pixelRect.width(), pixelRect.height());
}

} // namespace vorlen
