#pragma once

#include "Platform/Image/ImageView.h"

#include <QPointF>

namespace vorlen {

// Radial (zoom) blur, in place: each pixel becomes the average of the picture along the straight line from that
// pixel towards `centre` (view coordinates, may be fractional), over a length that grows with the distance from
// the centre: `amount` pixels at the view's corner farthest from the centre, none at the centre itself. The
// samples lie at the pixel scaled about the centre by a^j, j = 0 … N − 1, with N the power of two at or above
// amount + 1 and a^(N−1) = 1 − amount ÷ (distance to that farthest corner); the picture's edges repeat outwards
// should a sample fall outside. Built from log2 N passes that each average the picture with a scaled copy of
// itself (bilinear), so each pass may move a byte by 0.5 in rounding. `amount` ≤ 0.01 (or not a number) leaves
// the picture unchanged; it is capped at that corner distance. Premultiplied pixels are averaged as they are.
// Allocates one frame-sized buffer; splits across the image threads; blocks the caller.
void zoomBlur(ImageView image, QPointF centre, double amount);

} // namespace vorlen
