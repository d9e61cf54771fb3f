#pragma once

#include <QImage>
#include <QRect>

namespace vorlen {

// Edge-preserving noise reduction with light sharpening, for smoothing skin in a camera picture: a small
// bilateral filter (colour differences well under `noiseLevel` × 255 are averaged away, larger ones kept),
// then an unsharp mask of strength `sharpness`.
// Returns the result inside `region` (picture pixels, clipped to the picture) as a Format_ARGB32_Premultiplied
// picture of the clipped region's size; pixels around the region take part, the picture's edges repeat. Alpha
// is kept; colours stay at most alpha. `picture` must be Format_ARGB32_Premultiplied. A null picture or an empty
// region gives a null image. Splits across the image threads; blocks the caller.
// Thread: any thread.
QImage reducedNoise(const QImage& picture, const QRect& region, double noiseLevel, double sharpness);

} // namespace vorlen
