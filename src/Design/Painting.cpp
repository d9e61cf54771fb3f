#include "Design/Painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlen::Painting {

QPainterPath rounded(const QRectF& rect, double radius)
{
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    if (color.alpha() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(rounded(rect, radius));
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width)
{
    if (color.alpha() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    const double half = width / 2;
    painter.drawPath(rounded(rect.adjusted(half, half, -half, -half), radius - half));
    painter.restore();
}

void shadowedRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& shadow,
                     double blur, double offsetY)
{
    // A few widening layers stand in for a Gaussian shadow; the shape is small, so it stays cheap.
    constexpr int kShadowLayers = 3;
    QColor layer = shadow;
    layer.setAlphaF(float(shadow.alphaF() / kShadowLayers));
    for (int i = kShadowLayers; i >= 1; --i) {
        const double grow = blur * i / kShadowLayers;
        fillRounded(painter, rect.translated(0, offsetY).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                    radius + grow / 2, layer);
    }
    fillRounded(painter, rect, radius, fill);
}

double textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

void text(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
          Qt::Alignment alignment, bool elide)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = elide ? QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width()) : text;
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace vorlen::Painting
