#include "Services/Recorder/MagnifierGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorlen::MagnifierGeometry {

double zoom(double stored)
{
    if (std::isnan(stored)) {
        return 2.0;
    }
    return std::max(stored, kMinimumZoom);
}

double side(double zoom)
{
    return kDiameter / zoom;
}

QRectF sourceSquare(const QPointF& pointer, const QRectF& screen, double side)
{
    const double x = std::min(std::max(pointer.x() - side / 2, screen.left()), screen.right() - side);
    const double y = std::min(std::max(pointer.y() - side / 2, screen.top()), screen.bottom() - side);
    return QRectF(x, y, side, side);
}

int pixelSide(double scale)
{
    return int(scale * kDiameter);
}

} // namespace vorlen::MagnifierGeometry
