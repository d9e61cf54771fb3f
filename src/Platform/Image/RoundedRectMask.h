#pragma once

#include <QImage>
#include <QPoint>
#include <QRectF>

namespace vorlen {

// The anti-aliased coverage of a rounded rectangle: an 8-bit mask (QImage::Format_Alpha8) covering the whole
// pixels the rectangle touches, and where its top-left pixel lies. Coverage is 255 for pixels wholly inside,
// 0 for pixels wholly outside, and the covered fraction of the pixel along straight edges (exact) and round
// corners (the arc taken as straight across each pixel: within a few levels of 255 of the true area).
// Thread: a plain value; the QImage is shared read-only between copies.
struct RoundedRectMask {
    QImage coverage;
    QPoint origin;

    bool isEmpty() const { return coverage.isNull(); }
};

// The mask of `rect` (pixels, top-left origin, fractional positions and sizes allowed) with corner radius
// `radius` in pixels, clamped to 0…half the shorter side. An empty or non-finite rectangle, or one whose mask
// would exceed the frame size limits (Frame.h), gives an empty mask. Slow-ish for large rectangles
// (proportional to their area); RoundedRectMaskCache keeps the results.
RoundedRectMask roundedRectMask(const QRectF& rect, double radius);

} // namespace vorlen
