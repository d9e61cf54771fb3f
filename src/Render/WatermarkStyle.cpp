/*
 * Builds a usable style from any stored pair; the finite test comes first because std::clamp
 * cannot repair a NaN.
 */
#include "Render/WatermarkStyle.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

WatermarkStyle WatermarkStyle::fromStored(const QString& corner, double opacity)
{
    WatermarkStyle style;
    style.corner = fromRawValue<WatermarkCorner>(corner).value_or(WatermarkCorner::bottomLeft);
    style.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.1, 1.0) : 1.0;
    return style;
}

} // namespace vorlen
