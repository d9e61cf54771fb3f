#include "Render/LayerSupport.h"

#include "Platform/Image/Frame.h"

#include <cmath>

namespace vorlen {

bool isDrawable(const QImage& frame)
{
    return !frame.isNull() && frame.format() == QImage::Format_ARGB32_Premultiplied;
}

std::optional<QPoint> pixelPoint(double x, double y)
{
    constexpr double kFar = 1e9;
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kFar || std::abs(y) > kFar) {
        return std::nullopt;
    }
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

QString keyNumber(double value)
{
    return QString::number(value, 'g', 17);
}

bool isFiniteRect(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

bool hasArea(const QRectF& rect)
{
    return isFiniteRect(rect) && rect.width() > 0 && rect.height() > 0;
}

QImage newFrame(QSize size)
{
    Result<QImage> frame = makeFrame(size);
    return frame ? std::move(frame).value() : QImage();
}

bool sameRect(const QRectF& first, const QRectF& second)
{
    const QRectF a = first.normalized();
    const QRectF b = second.normalized();
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace vorlen
