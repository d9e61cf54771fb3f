#pragma once

#include <QImage>
#include <QPoint>

namespace vorlen {

// A layer picture and where its top-left pixel lands on the frame, in frame pixels (origin top-left, y down).
// Layers that cover a small part of the frame (a cursor, a pill, a bubble) are drawn at their own size and
// placed, never as frame-sized pictures.
// Thread: a plain value.
struct PlacedImage {
    QImage image; // Format_ARGB32_Premultiplied
    QPoint at;
};

} // namespace vorlen
