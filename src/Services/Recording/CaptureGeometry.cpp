#include "Services/Recording/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorlen::CaptureGeometry {

namespace {

// Rectangles are used with x, y, width and height only: QRectF's top() and bottom() assume y downward.
double maxX(const QRectF& rect)
{
    return rect.x() + rect.width();
}

double maxY(const QRectF& rect)
{
    return rect.y() + rect.height();
}

double snapped(double value, const std::vector<double>& guides, double distance)
{
    double best = distance + 1;
    double result = value;
    for (const double guide : guides) {
        const double gap = std::abs(guide - value);
        if (gap <= distance && gap < best) {
            best = gap;
            result = guide;
        }
    }
    return result;
}

int evenAtLeastTwo(double pixels)
{
    const int even = 2 * static_cast<int>(std::floor(pixels / 2));
    return std::max(even, 2);
}

} // namespace

int maxLongEdge(const QString& codec)
{
    return codec == QStringLiteral("h264") ? 4096 : 5120;
}

QSize pixelSize(const QSizeF& points, double scale, int maxLongEdge)
{
    double width = points.width() * scale;
    double height = points.height() * scale;
    const double longEdge = std::max(width, height);
    if (longEdge > maxLongEdge && longEdge > 0) {
        width *= maxLongEdge / longEdge;
        height *= maxLongEdge / longEdge;
    }
    return QSize(evenAtLeastTwo(width), evenAtLeastTwo(height));
}

QRectF flippedRect(const QRectF& rect, double mainScreenHeight)
{
    return QRectF(rect.x(), mainScreenHeight - maxY(rect), rect.width(), rect.height());
}

QRectF displayLocalRect(const QRectF& rect, const QRectF& screenFrame)
{
    return QRectF(rect.x() - screenFrame.x(), maxY(screenFrame) - maxY(rect), rect.width(), rect.height());
}

QRectF snap(const QRectF& rect, const Guides& guides, double distance)
{
    if (distance <= 0) {
        return rect;
    }
    const double x0 = snapped(rect.x(), guides.xs, distance);
    const double x1 = snapped(maxX(rect), guides.xs, distance);
    const double y0 = snapped(rect.y(), guides.ys, distance);
    const double y1 = snapped(maxY(rect), guides.ys, distance);
    if (x1 - x0 > 4 && y1 - y0 > 4) {
        return QRectF(x0, y0, x1 - x0, y1 - y0);
    }
    return rect;
}

QRectF fit(const QRectF& rect, double aspect, const QRectF& bounds)
{
    if (aspect <= 0) {
        return rect;
    }
    double width = rect.width();
    double height = width / aspect;
    if (bounds.height() < height) {
        height = bounds.height();
        width = aspect * height;
    }
    if (bounds.width() < width) {
        width = bounds.width();
        height = width / aspect;
    }
    double x = rect.x() + rect.width() / 2 - width / 2;
    double y = rect.y() + rect.height() / 2 - height / 2;
    if (x < bounds.x()) {
        x = bounds.x();
    }
    if (x + width > maxX(bounds)) {
        x = maxX(bounds) - width;
    }
    if (y < bounds.y()) {
        y = bounds.y();
    }
    if (y + height > maxY(bounds)) {
        y = maxY(bounds) - height;
    }
    const double left = std::floor(x);
    const double top = std::floor(y);
    return QRectF(left, top, std::ceil(x + width) - left, std::ceil(y + height) - top);
}

QRect letterboxRect(QSize picture, QSize frame)
{
    const QRect whole(QPoint(0, 0), frame);
    if (picture.isEmpty() || frame.isEmpty()) {
        return whole;
    }
    const double scale =
        std::min(double(frame.width()) / double(picture.width()), double(frame.height()) / double(picture.height()));
    const int width = std::clamp(int(std::lround(picture.width() * scale)), 1, frame.width());
    const int height = std::clamp(int(std::lround(picture.height() * scale)), 1, frame.height());
    if (frame.width() - width <= 1 && frame.height() - height <= 1) {
        return whole;
    }
    return QRect((frame.width() - width) / 2, (frame.height() - height) / 2, width, height);
}

} // namespace vorlen::CaptureGeometry
