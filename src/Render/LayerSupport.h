#pragma once

// Small checks and conversions every layer drawer shares.

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace vorlen {

// Whether a layer may draw into `frame`: not null and in the renderer's premultiplied format.
[[nodiscard]] bool isDrawable(const QImage& frame);

// (x, y) rounded to a pixel, or nothing when either is not finite or lies absurdly far away (a stored value gone
// wrong must not overflow QPoint).
[[nodiscard]] std::optional<QPoint> pixelPoint(double x, double y);

// `value` with every digit, so two cache keys differ whenever the values do.
[[nodiscard]] QString keyNumber(double value);

// Whether every coordinate of `rect` is finite.
[[nodiscard]] bool isFiniteRect(const QRectF& rect);

// Whether `rect` is finite and covers some area.
[[nodiscard]] bool hasArea(const QRectF& rect);

// A transparent frame of `size`, or a null image when one cannot be made.
[[nodiscard]] QImage newFrame(QSize size);

// Whether two rectangles cover the same area, whichever way round their sizes are given.
[[nodiscard]] bool sameRect(const QRectF& first, const QRectF& second);

} // namespace vorlen
