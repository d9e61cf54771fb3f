#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace vorlen {

// The zoom camera at one instant: how far the canvas is magnified and which canvas point is shown at the middle
// of the output. Canvas coordinates: pixels, origin top-left, y downward.
// Thread: a plain value.
struct CameraState {
    double scale = 1; // magnification; 1 is no zoom
    QPointF center;   // canvas point shown at the centre of the output
    // (segment scale − 1) × the change of `amount` over the next 1/60 s; drives the zoom motion blur.
    double velocity = 0;
    // Eased weight of the zoom in use: 0 not zoomed, 1 fully at the segment's scale.
    double amount = 0;

    // No zoom: scale 1 centred on the canvas, still.
    static CameraState resting(const QSizeF& canvas)
    {
        return CameraState{1, QPointF(canvas.width() / 2, canvas.height() / 2), 0, 0};
    }

    // Maps a canvas point p to scale × p − scale × center + canvas ÷ 2: `center` lands at the middle of the canvas
    // and everything is magnified by `scale`. Nothing is clamped; the state's maker keeps the view on the canvas.
    // The resting camera gives the identity.
    QTransform transform(const QSizeF& canvas) const
    {
        const double translateX = -(center.x() - canvas.width() / (2 * scale));
        const double translateY = -(center.y() - canvas.height() / (2 * scale));
        return QTransform(scale, 0, 0, scale, scale * translateX, scale * translateY);
    }

    // Exact comparison of all five numbers (QPointF's own == is fuzzy); the export base cache keys on it.
    bool operator==(const CameraState& other) const
    {
        return scale == other.scale && center.x() == other.center.x() && center.y() == other.center.y() &&
               velocity == other.velocity && amount == other.amount;
    }
};

} // namespace vorlen
