#pragma once

#include "Platform/Image/ImageView.h"

#include <QColor>
#include <QPoint>

namespace vorlen {

// Fills the view with squares of `squareSize` pixels (at least 1) in two colours: pixel (x, y) takes `color0`
// when ⌊(x − phase.x) ÷ size⌋ + ⌊(y − phase.y) ÷ size⌋ is even, `color1` otherwise; so the square whose top-left
// pixel is `phase` has `color0`. Hard edges. Never fails.
void fillCheckerboard(ImageView destination, int squareSize, const QColor& color0, const QColor& color1,
                      QPoint phase = {});

} // namespace vorlen
