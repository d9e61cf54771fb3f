#pragma once

#include <QImage>
#include <QSize>

namespace vorlen::test {

// A made-up camera frame: a presenter drawn as head and shoulders (skin, hair, face, a shirt, soft shading) in
// front of a textured room wall, or the wall alone. `centreX` is the figure's centre as a fraction of the width.
// Deterministic: equal arguments give equal pixels.
QImage personFrame(QSize size, double centreX, bool withPerson = true);

// The figure's own pixels in personFrame(size, centreX): Format_Grayscale8, 255 inside the drawn figure.
QImage personFigureMask(QSize size, double centreX);

// Intersection over union of two masks of equal size, counting values ≥ 128 as inside.
double maskOverlap(const QImage& a, const QImage& b);

} // namespace vorlen::test
