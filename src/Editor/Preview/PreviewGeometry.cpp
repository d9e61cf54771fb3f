/*
 * Works out the canvas's scale and size for an area, without drawing or rejecting anything;
 * fitZoom() and isDrawable() tell whether the numbers can be used.
 */
#include "Editor/Preview/PreviewGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

PreviewGeometry PreviewGeometry::compute(QSizeF canvas, QSizeF available, double backingFactor,
                                         std::optional<double> zoom)
{
    PreviewGeometry geometry;
    // The tighter side wins: a 1920 × 1080 canvas in 1000 × 700 gives min(676 / 1080, 960 / 1920)
    // = 0.5.
    geometry.fitFactor =
        std::min((available.height() - 24) / canvas.height(), (available.width() - 40) / canvas.width());
    // A zoom of 1 at backing factor 2 is 0.5 points per canvas pixel.
    geometry.displayScale = zoom ? *zoom / backingFactor : geometry.fitFactor;
    geometry.displayedSize = QSizeF(canvas.width() * geometry.displayScale, canvas.height() * geometry.displayScale);
    return geometry;
}

std::optional<double> PreviewGeometry::fitZoom(double backingFactor) const
{
    const double value = fitFactor * backingFactor;
    if (!std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

bool PreviewGeometry::isDrawable() const
{
    const double w = displayedSize.width();
    const double h = displayedSize.height();
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

} // namespace vorlen
