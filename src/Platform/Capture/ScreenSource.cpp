#include "Platform/Capture/ScreenSource.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

QRect pixelArea(const QRectF& points, double pixelsPerPoint)
{
    return QRect(
        QPoint(int(std::floor(points.left() * pixelsPerPoint)), int(std::floor(points.top() * pixelsPerPoint))),
        QSize(std::max(2, int(points.width() * pixelsPerPoint)), std::max(2, int(points.height() * pixelsPerPoint))));
}

} // namespace vorlen
