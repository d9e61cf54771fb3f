#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace vorlen {

// The small icons the controls name by symbol text ("chevron.down", "checkmark", …), drawn from our own paths so
// they tint and scale like text. An unknown name draws a small ring, so a missing glyph shows without breaking
// the layout.
// Thread: main thread (painting).
class Symbols {
public:
    Symbols() = delete;

    // Draws `name` centred in `box`, sized like a glyph of a `pixels` font; the weight sets the stroke width.
    static void draw(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
                     const QColor& color);
    // Draws over a one-pixel rim of `rim` all round, so a mark reads on light and dark pictures alike.
    static void drawWithRim(QPainter& painter, const QString& name, const QRectF& box, double pixels,
                            QFont::Weight weight, const QColor& color, const QColor& rim);
    // The width and height the glyph takes at `pixels`.
    static QSizeF size(const QString& name, double pixels);
    static bool isKnown(const QString& name);
    // Every name with its own drawing, in a stable order.
    static QStringList names();
    // The glyph as an icon of `pixels` square, for menus.
    static QIcon icon(const QString& name, double pixels, QFont::Weight weight, const QColor& color);
};

} // namespace vorlen
