#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorlen {

// The glyphs the canvas draws beyond the shared set: the zoom focus "scope" and the symbols of the kinds of secret
// a mask hides ("key.fill", "lock.fill", …). Any other name is drawn by Symbols.
// Thread: main thread (painting).
namespace CanvasGlyphs {

// Draws `name` centred in `box`, sized like a glyph of a `pixels` font.
void draw(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
          const QColor& color);
// True for the names drawn here rather than by Symbols.
bool isOwn(const QString& name);

} // namespace CanvasGlyphs
} // namespace vorlen
