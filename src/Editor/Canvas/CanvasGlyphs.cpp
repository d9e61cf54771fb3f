/*
 * Maps symbol names to functions that build a glyph's paths in a box from 0 to 1, and paints a
 * glyph by scaling that box to the font size; a name not in the table goes to Symbols. A builder
 * puts lines in one path and solid shapes in another, since draw() paints the first with a pen and
 * the second with a brush. The table is filled on first use and stays unchanged after that.
 */
#include "Editor/Canvas/CanvasGlyphs.h"

#include "Design/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <map>

namespace vorlen::CanvasGlyphs {

namespace {

// A glyph in a unit box: lines stroked at the weight's width and shapes filled, both in the glyph's colour.
using CanvasGlyphBuilder = std::function<void(QPainterPath& stroked, QPainterPath& filled)>;

const std::map<QString, CanvasGlyphBuilder>& canvasGlyphTable()
{
    // Filled by the lambda on the first call; an entry added there is known to isOwn() and draw()
    // alike.
    static const std::map<QString, CanvasGlyphBuilder> table = [] {
        std::map<QString, CanvasGlyphBuilder> glyphs;
        glyphs[QStringLiteral("scope")] = [](QPainterPath& stroked, QPainterPath& filled) {
            stroked.addEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
            // Four ticks run from the box's edge 0.3 inward, leaving a gap around the centre dot;
            // each crosses the circle, whose line lies 0.14 from the edge.
            for (const auto& [from, to] :
                 {std::pair{QPointF(0.5, 0.0), QPointF(0.5, 0.3)}, std::pair{QPointF(0.5, 0.7), QPointF(0.5, 1.0)},
                  std::pair{QPointF(0.0, 0.5), QPointF(0.3, 0.5)}, std::pair{QPointF(0.7, 0.5), QPointF(1.0, 0.5)}}) {
                stroked.moveTo(from);
                stroked.lineTo(to);
            }
            filled.addEllipse(QPointF(0.5, 0.5), 0.07, 0.07);
        };
        glyphs[QStringLiteral("key.fill")] = [](QPainterPath&, QPainterPath& filled) {
            QPainterPath ring;
            ring.addEllipse(QPointF(0.3, 0.5), 0.22, 0.22);
            ring.addRect(QRectF(0.45, 0.44, 0.5, 0.12));
            ring.addRect(QRectF(0.78, 0.44, 0.08, 0.26));
            ring.addRect(QRectF(0.64, 0.44, 0.08, 0.2));
            // The pieces overlap, and under QPainterPath's default odd-even fill the overlaps
            // would turn into holes; simplified() merges them into one outline. The real hole is
            // cut only after that.
            filled.addPath(ring.simplified());
            QPainterPath hole;
            hole.addEllipse(QPointF(0.26, 0.5), 0.07, 0.07);
            filled = filled.subtracted(hole);
        };
        glyphs[QStringLiteral("terminal.fill")] = [](QPainterPath&, QPainterPath& filled) {
            QPainterPath body;
            body.addRoundedRect(QRectF(0.05, 0.15, 0.9, 0.7), 0.12, 0.12);
            QPainterPath prompt;
            prompt.moveTo(0.2, 0.35);
            prompt.lineTo(0.38, 0.5);
            prompt.lineTo(0.2, 0.65);
            prompt.lineTo(0.2, 0.57);
            prompt.lineTo(0.29, 0.5);
            prompt.lineTo(0.2, 0.43);
            prompt.closeSubpath();
            prompt.addRect(QRectF(0.44, 0.6, 0.3, 0.07));
            filled = body.subtracted(prompt);
        };
        glyphs[QStringLiteral("envelope.fill")] = [](QPainterPath& stroked, QPainterPath& filled) {
            filled.addRoundedRect(QRectF(0.05, 0.2, 0.9, 0.6), 0.08, 0.08);
            Q_UNUSED(stroked);
            // A V-shaped band 0.06 high: the upper edge runs right and the lower edge runs back,
            // so closing the path encloses just the band.
            QPainterPath flap;
            flap.moveTo(0.08, 0.26);
            flap.lineTo(0.5, 0.56);
            flap.lineTo(0.92, 0.26);
            flap.lineTo(0.92, 0.32);
            flap.lineTo(0.5, 0.62);
            flap.lineTo(0.08, 0.32);
            flap.closeSubpath();
            filled = filled.subtracted(flap);
        };
        glyphs[QStringLiteral("creditcard.fill")] = [](QPainterPath&, QPainterPath& filled) {
            QPainterPath card;
            card.addRoundedRect(QRectF(0.05, 0.2, 0.9, 0.6), 0.08, 0.08);
            QPainterPath stripe;
            stripe.addRect(QRectF(0.05, 0.32, 0.9, 0.1));
            stripe.addRect(QRectF(0.15, 0.6, 0.22, 0.07));
            filled = card.subtracted(stripe);
        };
        glyphs[QStringLiteral("building.columns.fill")] = [](QPainterPath&, QPainterPath& filled) {
            QPainterPath roof;
            roof.moveTo(0.5, 0.05);
            roof.lineTo(0.95, 0.3);
            roof.lineTo(0.05, 0.3);
            roof.closeSubpath();
            filled.addPath(roof);
            // Gaps of 0.06 below the roof and 0.04 above the base keep the parts apart; as none
            // overlap, they can share one path without merging.
            for (double x : {0.14, 0.34, 0.56, 0.76}) {
                filled.addRect(QRectF(x, 0.36, 0.1, 0.42));
            }
            filled.addRect(QRectF(0.05, 0.82, 0.9, 0.12));
        };
        glyphs[QStringLiteral("phone.fill")] = [](QPainterPath&, QPainterPath& filled) {
            QPainterPath handset;
            handset.moveTo(0.15, 0.1);
            handset.lineTo(0.35, 0.1);
            handset.lineTo(0.42, 0.32);
            handset.lineTo(0.3, 0.42);
            handset.quadTo(0.42, 0.62, 0.58, 0.7);
            handset.lineTo(0.68, 0.58);
            handset.lineTo(0.9, 0.65);
            handset.lineTo(0.9, 0.85);
            handset.quadTo(0.8, 0.95, 0.65, 0.9);
            handset.quadTo(0.2, 0.72, 0.1, 0.3);
            handset.quadTo(0.08, 0.15, 0.15, 0.1);
            handset.closeSubpath();
            filled.addPath(handset);
        };
        glyphs[QStringLiteral("number")] = [](QPainterPath& stroked, QPainterPath&) {
            stroked.moveTo(0.4, 0.1);
            stroked.lineTo(0.3, 0.9);
            stroked.moveTo(0.7, 0.1);
            stroked.lineTo(0.6, 0.9);
            stroked.moveTo(0.12, 0.35);
            stroked.lineTo(0.9, 0.35);
            stroked.moveTo(0.1, 0.65);
            stroked.lineTo(0.88, 0.65);
        };
        glyphs[QStringLiteral("lock.fill")] = [](QPainterPath& stroked, QPainterPath& filled) {
            filled.addRoundedRect(QRectF(0.18, 0.45, 0.64, 0.5), 0.08, 0.08);
            stroked.moveTo(0.32, 0.45);
            stroked.lineTo(0.32, 0.32);
            // arcTo() takes degrees counter-clockwise from three o'clock, so 180 with a sweep of
            // -180 runs from the left over the top to the right. The middle of its box is y =
            // 0.32, where the left line ended, so the arc continues that line without a connecting
            // segment.
            stroked.arcTo(QRectF(0.32, 0.1, 0.36, 0.44), 180, -180);
            stroked.lineTo(0.68, 0.45);
        };
        glyphs[QStringLiteral("rectangle.dashed")] = [](QPainterPath& stroked, QPainterPath&) {
            const QRectF box(0.08, 0.2, 0.84, 0.6);
            const double dash = 0.12;
            // Stepping by two dashes makes gaps as long as dashes, and min() cuts a dash at the
            // edge. Dashes start at 0.08, 0.32, 0.56 and 0.80, the last reaching 0.92.
            for (double x = box.left(); x < box.right(); x += 2 * dash) {
                stroked.moveTo(x, box.top());
                stroked.lineTo(std::min(x + dash, box.right()), box.top());
                stroked.moveTo(x, box.bottom());
                stroked.lineTo(std::min(x + dash, box.right()), box.bottom());
            }
            // Starts one dash down, leaving the corners to the horizontal dashes: y is 0.32, then
            // 0.56. Stopping half a dash early keeps rounding error from adding an empty dash at
            // the bottom edge, 0.80.
            for (double y = box.top() + dash; y < box.bottom() - dash / 2; y += 2 * dash) {
                stroked.moveTo(box.left(), y);
                stroked.lineTo(box.left(), std::min(y + dash, box.bottom()));
                stroked.moveTo(box.right(), y);
                stroked.lineTo(box.right(), std::min(y + dash, box.bottom()));
            }
        };
        return glyphs;
    }();
    return table;
}

double canvasGlyphStroke(QFont::Weight weight)
{
    // Shares of the glyph's size, because draw() scales the pen along with the painter: at 20
    // pixels a DemiBold line is 2.2 wide.
    return weight >= QFont::Bold ? 0.13 : weight >= QFont::DemiBold ? 0.11 : 0.09;
}

} // namespace

bool isOwn(const QString& name)
{
    return canvasGlyphTable().contains(name);
}

void draw(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
          const QColor& color)
{
    const auto found = canvasGlyphTable().find(name);
    if (found == canvasGlyphTable().end()) {
        Symbols::draw(painter, name, box, pixels, weight, color);
        return;
    }
    QPainterPath stroked;
    QPainterPath filled;
    found->second(stroked, filled);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The translation has to precede the scaling, since its offset is in the painter's unscaled
    // units. A box centred on 50 with 20 pixels puts the unit box at 40 to 60.
    painter.translate(box.center().x() - pixels / 2, box.center().y() - pixels / 2);
    painter.scale(pixels, pixels);
    painter.setPen(QPen(color, canvasGlyphStroke(weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroked);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(filled);
    painter.restore();
}

} // namespace vorlen::CanvasGlyphs
