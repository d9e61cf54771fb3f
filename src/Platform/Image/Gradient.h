#pragma once

#include "Platform/Image/ImageView.h"

#include <QColor>
#include <QPointF>

namespace vorlen {

// Gradient fills, replacing the pixels of the view. Points and radii are in view pixels (top-left origin,
// pixel (x, y) sampled at its centre (x + 0.5, y + 0.5)). Colours are sRGB QColors; they are mixed as
// premultiplied values, so a colour fading to the same colour at alpha 0 keeps its hue. Beyond either end the
// end colour continues. Never fail; split across the image threads.

// Colour `startColor` at `start`, `endColor` at `end`, varying along the line through them and constant across
// it. Coinciding points give `startColor` everywhere.
void fillLinearGradient(ImageView destination, QPointF start, const QColor& startColor, QPointF end,
                        const QColor& endColor);

// Colour `innerColor` within `innerRadius` of `centre`, `outerColor` from `outerRadius` on, mixed by distance in
// between. An outer radius at or inside the inner one gives a hard edge at the inner radius.
void fillRadialGradient(ImageView destination, QPointF centre, double innerRadius, const QColor& innerColor,
                        double outerRadius, const QColor& outerColor);

} // namespace vorlen
