#pragma once

#include "Platform/Image/ImageView.h"

#include <QColor>

namespace vorlen {

// Colour adjustments on one colour, as a colour-controls filter applies them to each pixel: saturation mixes
// the colour with its luma (weights 0.2125, 0.7154, 0.0721; 1 = unchanged, 0 = grey), brightness is added to
// red, green and blue (in 0…1 units). The two commute. Results are clamped to 0…1; alpha is kept.
struct ColorControls {
    double brightness = 0.0;
    double saturation = 1.0;

    bool operator==(const ColorControls&) const = default;
};

// The mean of all pixels of the view, averaged on premultiplied values (transparent pixels pull the mean
// towards transparent) and returned un-premultiplied. An empty view gives transparent black. Splits across the
// image threads.
QColor averageColor(ConstImageView image);

// `color` with `controls` applied to its un-premultiplied red, green and blue.
QColor adjustedColor(const QColor& color, const ColorControls& controls);

} // namespace vorlen
