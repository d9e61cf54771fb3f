#pragma once

#include "Platform/Image/ImageView.h"

#include <QRect>
#include <QRectF>
#include <QSize>

namespace vorlen {

enum class ResampleQuality {
    // Preview: box averaging by the whole part of a reduction of two or more, then bilinear. Cheap; fine
    // patterns reduced by a fractional amount may show moiré.
    fast,
    // Export: along a reduced axis each output pixel is the exact area average of its footprint in the source
    // (partly covered pixels weighted by the covered fraction); along an enlarged axis Catmull-Rom bicubic.
    high,
};

// Draws the part of `source` inside `sourceWindow` stretched onto the whole of `destination` (replacing its
// pixels). The window is in source pixels with the origin at the source's top-left corner, pixel (i, j)
// covering [i, i + 1) × [j, j + 1); it may be fractional, of any aspect, and may reach beyond the source, whose
// edge pixels then repeat outwards. Destination pixel (x, y) shows the source around
// (window.x + (x + 0.5) × window.width ÷ destination.width, likewise y).
//
// Premultiplied pixels are filtered as they are; colour bytes are clamped to alpha (bicubic overshoots).
// Reductions by a whole number of pixels with a whole-pixel window (3840×2160 onto 1920×1080) are
// exact box averages. An empty or non-finite window leaves `destination` transparent. `destination` must not
// overlap `source`. Splits across the image threads; blocks the caller; see bench/README.md for timings.
void resample(ConstImageView source, const QRectF& sourceWindow, ImageView destination, ResampleQuality quality);

// The pixels `part` of what resample(source, sourceWindow, <a destination of `size`>, quality) draws, drawn onto
// `destination` (of part's size, `part` inside `size`): byte for byte those pixels of the whole, so a caller can
// leave out pixels it covers anyway. Done for the bilinear enlargements and plain copies of the fast quality;
// false, with `destination` untouched, for anything else (reductions, high quality, a mismatched part): then
// resample the whole. Splits across the image threads; blocks the caller.
bool resamplePart(ConstImageView source, const QRectF& sourceWindow, QSize size, const QRect& part,
                  ImageView destination, ResampleQuality quality);

} // namespace vorlen
