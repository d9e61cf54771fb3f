/*
 * Draws named glyphs from a table of small vector shapes and falls back to Symbols for names the
 * table lacks. Each entry has an aspect and a function that adds to two paths, one to be stroked
 * and one to be filled, in a box one unit high with y pointing down. draw() builds the paths,
 * scales them to the wanted height and centres them in the caller's box. The icon button and the
 * glyph label at the end paint themselves through draw().
 */
#include "Editor/Preview/PreviewGlyphs.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace vorlen {

namespace {

// A glyph in a box `aspect` wide and 1 high: stroked lines and filled shapes.
struct PreviewGlyph {
    // Width over height. Shapes must be laid out in 0 to `aspect` across and 0 to 1 down, or they
    // end up off centre or outside the size that size() reports.
    double aspect = 1;
    // Adds to the paths it is given; either may stay empty.
    std::function<void(QPainterPath& stroked, QPainterPath& filled)> build;
};

// Starts a new subpath with its first point and leaves it open, so several lines can share one
// path without being joined. An empty list adds nothing.
void previewPolyline(QPainterPath& path, std::initializer_list<QPointF> points)
{
    bool first = true;
    for (const QPointF& point : points) {
        first ? path.moveTo(point) : path.lineTo(point);
        first = false;
    }
}

void previewMagnifier(QPainterPath& stroked, bool plus)
{
    // The lens has its centre at (0.39, 0.39) and a radius of 0.31. The handle starts about 0.325
    // from that centre, just outside the circle, and the stroke's width closes the gap.
    stroked.addEllipse(QRectF(0.08, 0.08, 0.62, 0.62));
    previewPolyline(stroked, {{0.62, 0.62}, {0.92, 0.92}});
    previewPolyline(stroked, {{0.24, 0.39}, {0.54, 0.39}});
    if (plus) {
        previewPolyline(stroked, {{0.39, 0.24}, {0.39, 0.54}});
    }
}

// `direction` must have length 1, as it sets the size of the head. For a tip at (0.5, 0.1)
// pointing up, (0, -1), the barbs start at (0.676, 0.32) and (0.324, 0.32): 0.22 back and 0.176 to
// each side.
void previewArrowHead(QPainterPath& stroked, QPointF tip, QPointF direction)
{
    const double length = 0.22;
    const QPointF back(-direction.x() * length, -direction.y() * length);
    const QPointF side(-direction.y() * length * 0.8, direction.x() * length * 0.8);
    previewPolyline(stroked, {tip + back + side, tip, tip + back - side});
}

void previewArrow(QPainterPath& stroked, QPointF from, QPointF to)
{
    previewPolyline(stroked, {from, to});
    const QPointF delta = to - from;
    // Brings the direction to length 1 for the head. The two points must differ, since equal ones
    // would divide by zero.
    const double length = std::hypot(delta.x(), delta.y());
    previewArrowHead(stroked, to, QPointF(delta.x() / length, delta.y() / length));
}

const std::map<QString, PreviewGlyph>& previewGlyphs()
{
    // Built once, on the first lookup, and constant from then on, so iterators and references into
    // it stay valid.
    static const std::map<QString, PreviewGlyph> glyphs = [] {
        std::map<QString, PreviewGlyph> table;
        table[QStringLiteral("plus.magnifyingglass")] = {
            1.0, [](QPainterPath& s, QPainterPath&) { previewMagnifier(s, true); }};
        table[QStringLiteral("minus.magnifyingglass")] = {
            1.0, [](QPainterPath& s, QPainterPath&) { previewMagnifier(s, false); }};
        table[QStringLiteral("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left")] = {
            1.0, [](QPainterPath& s, QPainterPath&) {
                // The four shafts start 0.1 off the centre in both axes, which leaves a gap in the
                // middle instead of a cross.
                previewArrow(s, {0.4, 0.4}, {0.08, 0.08});
                previewArrow(s, {0.6, 0.6}, {0.92, 0.92});
                previewArrow(s, {0.6, 0.4}, {0.92, 0.08});
                previewArrow(s, {0.4, 0.6}, {0.08, 0.92});
            }};
        // The aspect follows from the shape: 1.28 wide with 0.06 spare on each side makes 1.4.
        // Changing one without the other puts the glyph off centre.
        table[QStringLiteral("rectangle")] = {
            1.4, [](QPainterPath& s, QPainterPath&) { s.addRoundedRect(QRectF(0.06, 0.18, 1.28, 0.64), 0.1, 0.1); }};
        table[QStringLiteral("rectangle.dashed")] = {1.4, [](QPainterPath& s, QPainterPath&) {
                                                         // Gives five dashes along the top and bottom,
                                                         // starting at 0.06, 0.32, 0.58, 0.84 and 1.10; the
                                                         // next start, 1.36, is past the limit. The last dash
                                                         // ends at 1.24, inside the right side at 1.34.
                                                         for (double x = 0.06; x < 1.3; x += 0.26) {
                                                             previewPolyline(s, {{x, 0.18}, {x + 0.14, 0.18}});
                                                             previewPolyline(s, {{x, 0.82}, {x + 0.14, 0.82}});
                                                         }
                                                         previewPolyline(s, {{0.06, 0.36}, {0.06, 0.64}});
                                                         previewPolyline(s, {{1.34, 0.36}, {1.34, 0.64}});
                                                     }};
        table[QStringLiteral("rectangle.portrait")] = {
            0.8, [](QPainterPath& s, QPainterPath&) { s.addRoundedRect(QRectF(0.08, 0.06, 0.64, 0.88), 0.1, 0.1); }};
        table[QStringLiteral("square.dashed")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                      // One loop draws all four sides: t takes 0.1, 0.37
                                                      // and 0.64, so each side has three dashes, the last
                                                      // ending at 0.78.
                                                      for (double t = 0.1; t < 0.9; t += 0.27) {
                                                          previewPolyline(s, {{t, 0.1}, {t + 0.14, 0.1}});
                                                          previewPolyline(s, {{t, 0.9}, {t + 0.14, 0.9}});
                                                          previewPolyline(s, {{0.1, t}, {0.1, t + 0.14}});
                                                          previewPolyline(s, {{0.9, t}, {0.9, t + 0.14}});
                                                      }
                                                  }};
        table[QStringLiteral("square.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& f) { f.addRoundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.15, 0.15); }};
        table[QStringLiteral("arrow.up.and.down.square")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                                 s.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.15,
                                                                                  0.15);
                                                                 // Two arrows from the centre in opposite directions
                                                                 // make one line with a head at both ends.
                                                                 previewArrow(s, {0.5, 0.5}, {0.5, 0.22});
                                                                 previewArrow(s, {0.5, 0.5}, {0.5, 0.78});
                                                             }};
        table[QStringLiteral("arrow.left.and.right.square")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                                    s.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84),
                                                                                     0.15, 0.15);
                                                                    previewArrow(s, {0.5, 0.5}, {0.22, 0.5});
                                                                    previewArrow(s, {0.5, 0.5}, {0.78, 0.5});
                                                                }};
        table[QStringLiteral("paintbrush.pointed")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                           previewPolyline(s, {{0.92, 0.08}, {0.45, 0.55}});
                                                           // The tip is a filled polygon and the handle a
                                                           // stroked line, so only the handle grows thicker
                                                           // with the font weight.
                                                           f.moveTo(0.5, 0.42);
                                                           f.lineTo(0.6, 0.52);
                                                           f.lineTo(0.3, 0.82);
                                                           f.lineTo(0.06, 0.94);
                                                           f.lineTo(0.18, 0.7);
                                                           f.closeSubpath();
                                                       }};
        table[QStringLiteral("crop")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                             // Two L shapes, each the other's mirror image across
                                             // the diagonal, crossing at (0.25, 0.25) and (0.75,
                                             // 0.75).
                                             previewPolyline(s, {{0.25, 0.04}, {0.25, 0.75}, {0.96, 0.75}});
                                             previewPolyline(s, {{0.04, 0.25}, {0.75, 0.25}, {0.75, 0.96}});
                                         }};
        table[QStringLiteral("photo")] = {1.2, [](QPainterPath& s, QPainterPath& f) {
                                              s.addRoundedRect(QRectF(0.06, 0.12, 1.08, 0.76), 0.1, 0.1);
                                              previewPolyline(s, {{0.12, 0.8}, {0.45, 0.45}, {0.7, 0.7}});
                                              previewPolyline(s, {{0.62, 0.6}, {0.8, 0.44}, {1.08, 0.74}});
                                              f.addEllipse(QRectF(0.74, 0.22, 0.16, 0.16));
                                          }};
        table[QStringLiteral("film.stack")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                   s.addRoundedRect(QRectF(0.08, 0.3, 0.84, 0.62), 0.08, 0.08);
                                                   // The two lines above the frame get shorter upwards,
                                                   // 0.68 and then 0.48 wide, so they read as further
                                                   // sheets behind it.
                                                   previewPolyline(s, {{0.16, 0.18}, {0.84, 0.18}});
                                                   previewPolyline(s, {{0.26, 0.06}, {0.74, 0.06}});
                                                   previewPolyline(s, {{0.3, 0.3}, {0.3, 0.92}});
                                                   previewPolyline(s, {{0.7, 0.3}, {0.7, 0.92}});
                                               }};
        table[QStringLiteral("backward.end.fill")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                          previewPolyline(s, {{0.16, 0.18}, {0.16, 0.82}});
                                                          f.moveTo(0.86, 0.16);
                                                          f.lineTo(0.86, 0.84);
                                                          f.lineTo(0.26, 0.5);
                                                          f.closeSubpath();
                                                      }};
        // The mirror image of the backward glyph, each x replaced by 1 - x: the bar moves from
        // 0.16 to 0.84 and the triangle's point from 0.26 to 0.74. Keep the two in step.
        table[QStringLiteral("forward.end.fill")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                         previewPolyline(s, {{0.84, 0.18}, {0.84, 0.82}});
                                                         f.moveTo(0.14, 0.16);
                                                         f.lineTo(0.14, 0.84);
                                                         f.lineTo(0.74, 0.5);
                                                         f.closeSubpath();
                                                     }};
        table[QStringLiteral("gauge.with.dots.needle.50percent")] = {
            1.0, [](QPainterPath& s, QPainterPath& f) {
                // Moves to the arc's start first; arcTo() alone would draw a line to it from the
                // current point. Qt counts degrees counter-clockwise from three o'clock, so 200
                // with a sweep of -220 runs over the top to -20 and leaves the bottom open.
                s.arcMoveTo(QRectF(0.06, 0.14, 0.88, 0.88), 200);
                s.arcTo(QRectF(0.06, 0.14, 0.88, 0.88), 200, -220);
                previewPolyline(s, {{0.5, 0.58}, {0.5, 0.3}});
                f.addEllipse(QRectF(0.42, 0.5, 0.16, 0.16));
            }};
        table[QStringLiteral("slider.horizontal.3")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                            for (const double y : {0.2, 0.5, 0.8}) {
                                                                previewPolyline(s, {{0.06, y}, {0.94, y}});
                                                            }
                                                            // Each knob's centre lies on its own line: (0.32,
                                                            // 0.2), (0.7, 0.5) and (0.46, 0.8).
                                                            f.addEllipse(QRectF(0.22, 0.1, 0.2, 0.2));
                                                            f.addEllipse(QRectF(0.6, 0.4, 0.2, 0.2));
                                                            f.addEllipse(QRectF(0.36, 0.7, 0.2, 0.2));
                                                        }};
        // The body shared by the two speaker glyphs. They capture it by value because their
        // functions run long after this local is gone.
        const auto speaker = [](QPainterPath& f) {
            f.moveTo(0.06, 0.36);
            f.lineTo(0.26, 0.36);
            f.lineTo(0.5, 0.12);
            f.lineTo(0.5, 0.88);
            f.lineTo(0.26, 0.64);
            f.lineTo(0.06, 0.64);
            f.closeSubpath();
        };
        table[QStringLiteral("speaker.wave.2.fill")] = {1.0, [speaker](QPainterPath& s, QPainterPath& f) {
                                                            speaker(f);
                                                            // Both waves run from 60 to -60 degrees, the
                                                            // right-hand part of their ellipses, and reach x =
                                                            // 0.72 and x = 0.92.
                                                            s.arcMoveTo(QRectF(0.42, 0.3, 0.3, 0.4), 60);
                                                            s.arcTo(QRectF(0.42, 0.3, 0.3, 0.4), 60, -120);
                                                            s.arcMoveTo(QRectF(0.4, 0.14, 0.52, 0.72), 60);
                                                            s.arcTo(QRectF(0.4, 0.14, 0.52, 0.72), 60, -120);
                                                        }};
        table[QStringLiteral("speaker.slash.fill")] = {1.0, [speaker](QPainterPath& s, QPainterPath& f) {
                                                           speaker(f);
                                                           // Two crossing strokes, centred at (0.76, 0.5) to
                                                           // the right of the body.
                                                           previewPolyline(s, {{0.62, 0.36}, {0.9, 0.64}});
                                                           previewPolyline(s, {{0.9, 0.36}, {0.62, 0.64}});
                                                       }};
        const auto arrow = [](QPointF from, QPointF to) {
            // The end points are captured by value, as the entry outlives this call.
            return PreviewGlyph{1.0, [from, to](QPainterPath& s, QPainterPath&) { previewArrow(s, from, to); }};
        };
        table[QStringLiteral("arrow.up.left")] = arrow({0.82, 0.82}, {0.18, 0.18});
        table[QStringLiteral("arrow.up")] = arrow({0.5, 0.9}, {0.5, 0.1});
        table[QStringLiteral("arrow.up.right")] = arrow({0.18, 0.82}, {0.82, 0.18});
        table[QStringLiteral("arrow.left")] = arrow({0.9, 0.5}, {0.1, 0.5});
        table[QStringLiteral("arrow.right")] = arrow({0.1, 0.5}, {0.9, 0.5});
        table[QStringLiteral("arrow.down.left")] = arrow({0.82, 0.18}, {0.18, 0.82});
        table[QStringLiteral("arrow.down")] = arrow({0.5, 0.1}, {0.5, 0.9});
        table[QStringLiteral("arrow.down.right")] = arrow({0.18, 0.18}, {0.82, 0.82});
        return table;
    }();
    return glyphs;
}

double previewStrokeWidth(double pixels, QFont::Weight weight)
{
    // The heaviest weight is tested first, because Bold also passes the DemiBold test. Anything
    // below DemiBold, Medium included, gets the thinnest factor.
    const double factor = weight >= QFont::Bold ? 0.13 : weight >= QFont::DemiBold ? 0.11 : 0.09;
    // At normal weight 24 pixels give a stroke of 2.16, while 10 pixels would give 0.9 and are
    // raised to 1 so that small glyphs do not fade.
    return std::max(1.0, pixels * factor);
}

} // namespace

namespace PreviewGlyphs {

bool isKnown(const QString& name)
{
    // Checks the same two sources that size() and draw() use, so a known name is one that either
    // of them can supply.
    return previewGlyphs().contains(name) || Symbols::isKnown(name);
}

QSizeF size(const QString& name, double pixels)
{
    const auto found = previewGlyphs().find(name);
    if (found == previewGlyphs().end()) {
        return Symbols::size(name, pixels);
    }
    // `pixels` is the height and the width follows the aspect: "rectangle" at 20 is 28 × 20.
    return {pixels * found->second.aspect, pixels};
}

void draw(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
          const QColor& color)
{
    const auto found = previewGlyphs().find(name);
    if (found == previewGlyphs().end()) {
        // The table is asked first, so an entry here takes precedence over a symbol of the same
        // name in Symbols.
        Symbols::draw(painter, name, box, pixels, weight, color);
        return;
    }
    QPainterPath stroked;
    QPainterPath filled;
    found->second.build(stroked, filled);
    const QSizeF glyph = size(name, pixels);
    // The transform, pen, brush and render hint set below are undone by restore(), so the caller
    // can go on drawing with its own.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shift comes before the scale, so it is in the caller's units; after the scale it would
    // be multiplied by `pixels`. A 28 × 20 glyph in a 40 × 40 box at the origin starts at (6, 10).
    // The box only centres the glyph and does not clip it.
    painter.translate(box.center().x() - glyph.width() / 2, box.center().y() - glyph.height() / 2);
    painter.scale(pixels, pixels);
    // The scale below the pen also enlarges its width, so the width is divided by `pixels` to come
    // out as previewStrokeWidth() gave it.
    QPen pen(color, previewStrokeWidth(pixels, weight) / pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Without a brush the open lines stay lines; with one, QPainter would fill the area between
    // their ends.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroked);
    // Without a pen the filled shapes keep their exact outline instead of growing by half a stroke
    // all round.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(filled);
    painter.restore();
}

} // namespace PreviewGlyphs

PreviewIconButton::PreviewIconButton(QString symbol, double size, QString help, QWidget* parent)
    : DesignButton(parent), symbol_(std::move(symbol)), size_(size)
{
    setToolTip(help);
    setFixedSize(sizeHint());
}

void PreviewIconButton::setSymbol(QString symbol)
{
    if (symbol_ == symbol) {
        return;
    }
    symbol_ = std::move(symbol);
    // The size depends on size_ alone, so a new symbol needs a repaint but no new layout.
    update();
}

QString PreviewIconButton::accessibleControlName() const
{
    // The explicit name wins, then the tooltip, and last the raw symbol name, so the button is not
    // nameless as long as it has a symbol.
    if (!accessibleName().isEmpty()) {
        return accessibleName();
    }
    return toolTip().isEmpty() ? symbol_ : toolTip();
}

QSize PreviewIconButton::sizeHint() const
{
    const int side = int(std::lround(size_));
    return {side, side};
}

void PreviewIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    Painting::fillRounded(painter, box, Theme::smallCorner, isHovered() ? Theme::controlBG() : QColor(Qt::transparent));
    // The glyph is half the button's side high, so a button of 28 draws it at 14, centred.
    PreviewGlyphs::draw(painter, symbol_, box, size_ / 2, QFont::Medium, Theme::textSecondary());
}

PreviewGlyphLabel::PreviewGlyphLabel(QString symbol, double pixels, QSize size, QWidget* parent,
                                     std::optional<QColor> color)
    : QWidget(parent), symbol_(std::move(symbol)), pixels_(pixels), color_(std::move(color))
{
    // The widget's size is given apart from the glyph's, so labels with glyphs of different
    // aspects can take equal room in a row.
    setFixedSize(size);
}

void PreviewGlyphLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The default colour is looked up at each paint rather than stored, so only a colour given to
    // the constructor is fixed.
    PreviewGlyphs::draw(painter, symbol_, QRectF(rect()), pixels_, QFont::Normal,
                        color_.value_or(Theme::textSecondary()));
}

} // namespace vorlen
