#pragma once

#include "Render/GradientLibrary.h"

#include <QImage>
#include <QPainter>

namespace vorlen {

// The plain backdrop of a styled screenshot: the still as a rounded card with a soft shadow on a gradient.
// Thread: any thread.
class ScreenshotStyler {
public:
    ScreenshotStyler() = delete;

    // `image` on the gradient `gradientID` (an unknown id gives the first preset) with a margin of 8 % of its
    // longer side; corner radius and shadow scale with `scale` (pixels per point). Null when no bitmap can be made.
    static QImage applyBackground(const QImage& image, double scale, const QString& gradientID);
    // Paints `preset` over the whole `size` (pixels) of `painter`'s device.
    static void drawGradient(const GradientPreset& preset, QPainter& painter, const QSize& size);
};

} // namespace vorlen
