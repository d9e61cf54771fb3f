#include "Platform/Image/Gradient.h"

#include "Platform/Image/ImageKernels.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Premultiplied channels of a colour in 0…255 units, in BGRA order.
struct Mix {
    float start[4];
    float delta[4];

    Mix(const QColor& from, const QColor& to)
    {
        const QRgb a = image::premultipliedPixel(from);
        const QRgb b = image::premultipliedPixel(to);
        const float first[4] = {float(qBlue(a)), float(qGreen(a)), float(qRed(a)), float(qAlpha(a))};
        const float last[4] = {float(qBlue(b)), float(qGreen(b)), float(qRed(b)), float(qAlpha(b))};
        for (int channel = 0; channel < 4; ++channel) {
            start[channel] = first[channel];
            delta[channel] = last[channel] - first[channel];
        }
    }

    // t in 0…1.
    void write(uchar* pixel, float t) const
    {
        for (int channel = 0; channel < 4; ++channel) {
            pixel[channel] = uchar(start[channel] + delta[channel] * t + 0.5f);
        }
    }
};

bool isFinitePoint(QPointF point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

} // namespace

void fillLinearGradient(ImageView destination, QPointF start, const QColor& startColor, QPointF end,
                        const QColor& endColor)
{
    if (destination.isEmpty()) {
        return;
    }
    const Mix mix(startColor, endColor);
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    const double lengthSquared = dx * dx + dy * dy;
    const bool degenerate = !isFinitePoint(start) || !isFinitePoint(end) || !(lengthSquared > 1e-12);
    // t(x, y) = ((x + 0.5, y + 0.5) − start) · (dx, dy) ÷ |d|², linear along each row.
    const double stepX = degenerate ? 0.0 : dx / lengthSquared;
    const double stepY = degenerate ? 0.0 : dy / lengthSquared;
    const double origin = degenerate ? 0.0 : ((0.5 - start.x()) * dx + (0.5 - start.y()) * dy) / lengthSquared;
    image::parallelRows(destination.height, destination.width, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            uchar* pixel = destination.row(y);
            const double rowStart = origin + y * stepY;
            for (int x = 0; x < destination.width; ++x, pixel += 4) {
                mix.write(pixel, float(std::clamp(rowStart + x * stepX, 0.0, 1.0)));
            }
        }
    });
}

void fillRadialGradient(ImageView destination, QPointF centre, double innerRadius, const QColor& innerColor,
                        double outerRadius, const QColor& outerColor)
{
    if (destination.isEmpty()) {
        return;
    }
    const Mix mix(innerColor, outerColor);
    const bool usable = isFinitePoint(centre) && std::isfinite(innerRadius) && std::isfinite(outerRadius);
    const double inner = usable ? std::max(innerRadius, 0.0) : 0.0;
    const double span = usable ? outerRadius - inner : 0.0;
    image::parallelRows(destination.height, destination.width, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            uchar* pixel = destination.row(y);
            const double offsetY = y + 0.5 - centre.y();
            for (int x = 0; x < destination.width; ++x, pixel += 4) {
                const double distance = usable ? std::hypot(x + 0.5 - centre.x(), offsetY) : 0.0;
                double t = 0.0;
                if (span > 1e-12) {
                    t = std::clamp((distance - inner) / span, 0.0, 1.0);
                } else if (distance > inner) {
                    t = 1.0;
                }
                mix.write(pixel, float(t));
            }
        }
    });
}

} // namespace vorlen
