#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorlen {

// The look shared by the capture chrome: its colours, the card its controls sit on, soft shadows blurred once and
// reused, and the glyphs it names beyond the controls' common set.
// Thread: main thread (painting); the blur itself is reentrant.
namespace ChromeStyle {

QColor surface();    // "#222323", card surface
QColor label();      // "#9B9C9C", secondary labels and icons
QColor deviceText(); // "#ABABAB", device titles, text buttons
QColor red();        // "#FF453A", record
QColor stroke();     // white at 10 %, card border
QColor meterTrack(); // "#383939", track of level bars
QColor orange();     // the paused dot

// A Gaussian blur of a premultiplied image with edge pixels extended outward; the image keeps its size.
QImage gaussianBlur(const QImage& image, double sigmaPixels);

// A black rounded rectangle of `size` and corner `radius` at `opacity`, blurred with `sigma`, reaching 3 sigma
// beyond each edge; made once per set of values and kept. Device pixel ratio 2.
QImage softShadow(const QSizeF& size, double radius, double sigma, double opacity);

// The capture card behind chrome content: its soft shadow (when a compositor shows it), the fill and a 0.5-point
// border of white at 10 %. A capsule when `capsule`.
void drawCard(QPainter& painter, const QRectF& rect, double radius, bool capsule, const QColor& fill);

// Draws the symbol `name` centred in `box` at about `pixels` high.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
                const QColor& color);

// `text` in white on a dark pill centred on `centre`, in the medium system font at `pixels`: hints and size labels
// over a picker's overlay.
void drawTextPill(QPainter& painter, const QPointF& centre, const QString& text, double pixels);

// The system font at `pixels`, with digits of one width for counters.
QFont font(double pixels, QFont::Weight weight, bool tabularDigits = false);

} // namespace ChromeStyle

} // namespace vorlen
