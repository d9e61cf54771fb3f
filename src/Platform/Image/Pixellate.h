#pragma once

#include "Platform/Image/ImageView.h"

#include <QPointF>

namespace vorlen {

// Replaces the picture, in place, by square cells of `cellSize` pixels (at least 1; not a number counts as 1),
// each filled with the average of the pixels whose centres lie in it. Cells start at `cellOrigin` (view
// coordinates, may be fractional) and repeat outwards in every direction; cells cut by the view's edges average
// only the pixels inside. Averaging (rather than taking one sample per cell) leaves nothing of fine detail such
// as text strokes beyond the cell's mean. Premultiplied pixels are averaged as they are. Splits across the image
// threads.
void pixellate(ImageView image, double cellSize, QPointF cellOrigin = {});

} // namespace vorlen
