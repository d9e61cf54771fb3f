#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QPainterPath;

namespace vorlen {

// Drawing helpers shared by the controls. Thread: main thread (painting).
namespace Painting {

// A rounded rectangle; the radius is held to half the shorter side, so a large one gives a capsule.
QPainterPath rounded(const QRectF& rect, double radius);
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A border of `width` drawn wholly inside the rounded rectangle.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width = 1);
// A soft shadow (`color`, `blur` radius, `offsetY` down) under a rounded shape, then the shape in `fill`.
void shadowedRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& shadow,
                     double blur, double offsetY);
// Advance width of `text` in `font`, in pixels.
double textWidth(const QFont& font, const QString& text);
// Draws `text` in `color`, vertically centred in `rect` and aligned by `alignment`; elided in the middle when
// `elide` and it does not fit.
void text(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool elide = false);

} // namespace Painting

} // namespace vorlen
