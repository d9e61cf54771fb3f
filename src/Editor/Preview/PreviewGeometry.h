#pragma once

#include <QSizeF>

#include <optional>

namespace vorlen {

// How the canvas sits in the preview area: the fit factor, the scale it is drawn at and its drawn size.
// Thread: pure; any thread.
struct PreviewGeometry {
    // Points per canvas pixel at which the canvas fits with 20 points spare left and right and 12 top and bottom.
    // Zero, negative or not finite when the area or the canvas is too small to hold it.
    double fitFactor = 0;
    // Points per canvas pixel: the fit factor, or the preview zoom over the backing factor.
    double displayScale = 0;
    QSizeF displayedSize;

    // `zoom` counts canvas pixels per device pixel (absent: fit); `backingFactor` device pixels per point.
    static PreviewGeometry compute(QSizeF canvas, QSizeF available, double backingFactor, std::optional<double> zoom);

    // The preview zoom at which the canvas fits (fitFactor × backingFactor), or nothing when that value is not
    // finite and above zero, so it is never stored.
    std::optional<double> fitZoom(double backingFactor) const;
    // True when the displayed size can be drawn (both sides finite and above zero).
    bool isDrawable() const;
};

} // namespace vorlen
