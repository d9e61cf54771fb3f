#pragma once

#include "Platform/Image/ImageView.h"

#include <QRect>

namespace vorlen {

// An axis-aligned map from destination pixels to source positions, in OpenCV's pixel-centre convention:
// destination pixel (x, y) reads the source at (offsetX + x × scaleX, offsetY + y × scaleY), where source pixel
// (i, j) has its centre at (i, j).
struct BilinearMap {
    double scaleX = 1;
    double offsetX = 0;
    double scaleY = 1;
    double offsetY = 0;
};

// The pixels `part` of the bilinear resampling of `source` through `map` onto a destination of any size
// containing `part`, drawn onto `destination` (of part's size). Positions are taken to 1/32 pixel exactly as
// cv::warpAffine (INTER_LINEAR, BORDER_REPLICATE) takes them for this map, from terms fixed by a pixel's place
// in the whole, so a part is byte for byte those pixels of the whole; each pixel is then the exact weighted sum of
// its four neighbours (edge pixels repeat outwards), rounded half up, which is at most one level from what
// warpAffine gives. Premultiplied pixels stay valid. Same bytes with and without the 256-bit forms and on any
// number of image threads. `destination` must not overlap `source`. Splits across the image threads; blocks.
void scaleBilinear(ConstImageView source, const BilinearMap& map, const QRect& part, ImageView destination);

} // namespace vorlen
