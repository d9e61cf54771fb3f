#pragma once

#include "Platform/Image/ImageView.h"

#include <QColor>
#include <QPoint>

namespace vorlen {

// Compositing and fills on premultiplied frames. "Over" is source-over: result = source + destination ×
// (1 − source alpha), per byte, rounded to nearest; results never exceed their alpha. `at` places the top-left
// pixel of the source (or mask) in destination pixels; the parts that fall outside the destination are left out.
// `opacity` (0…1, clamped; not a number counts as 0) scales the source's four bytes, which is how a layer fades.
// Colours are QColors in sRGB, not premultiplied; they are premultiplied here.
// None of these fail or allocate; large areas split across the image threads. Source and destination must not
// overlap.

void compositeOver(ImageView destination, ConstImageView source, QPoint at = {}, double opacity = 1.0);

// The source additionally scaled, pixel by pixel, by the coverage of `mask` (the source's size, same placement).
void compositeOverMasked(ImageView destination, ConstImageView source, ConstMaskView mask, QPoint at = {},
                         double opacity = 1.0);

// `color` painted over the destination through `mask` placed at `at`: a shadow kept as coverage, a dimming
// layer, a filled rounded rectangle.
void fillOver(ImageView destination, const QColor& color, ConstMaskView mask, QPoint at = {}, double opacity = 1.0);

// `color` painted over the whole destination.
void fillOver(ImageView destination, const QColor& color, double opacity = 1.0);

// Every pixel replaced by `color`.
void fill(ImageView destination, const QColor& color);

// Keeps the picture only where `mask` (placed at `at`) covers it: each pixel is scaled by its coverage, and
// pixels outside the mask's placement become transparent (an alpha-mask blend over nothing).
void multiplyByMask(ImageView image, ConstMaskView mask, QPoint at = {});

// Every pixel scaled by `opacity`: the layer faded.
void fade(ImageView image, double opacity);

// outer × (1 − inner) for coverage masks, `inner` placed at `at` in `outer`: the ring between two rounded
// rectangles, or a frame-sized dimming mask with a hole.
void subtractMask(MaskView outer, ConstMaskView inner, QPoint at = {});

// Whether every pixel of `image` has alpha 255 (true for an empty view). Reads up to the first pixel that does
// not; a 1080p frame is about a millisecond on one core.
bool isOpaque(ConstImageView image);

} // namespace vorlen
