#pragma once

#include <QColor>
#include <QString>

namespace vorlen {

// Red, green, blue and alpha, each 0…1.
struct RGBA {
    double red = 1;
    double green = 1;
    double blue = 1;
    double alpha = 1;

    bool operator==(const RGBA&) const = default;
};

// The one reader of hex colour texts for views and drawing code. White space and line breaks around the text and
// one leading "#" are dropped; the rest is read as a hexadecimal number ("0x" optional, up to the first character
// that is not a digit, 0 when none). Exactly 8 characters left read RRGGBBAA, exactly 6 read RRGGBB (opaque); any
// other count is opaque white. Never fails. Thread: pure; any thread.
RGBA rgbaFromHex(const QString& hex);
// The same as an sRGB colour.
QColor colorFromHex(const QString& hex);

// The "#RRGGBB" text the project stores for a colour: each sRGB component, held to 0…1, times 255 and cut toward
// zero (0.5 gives 7F; only 1 gives FF). Opacity is dropped; an invalid colour gives "#000000". Thread: pure; any
// thread.
QString hexString(const QColor& color);

// A fraction as a whole percentage: 0.125 reads "13%", -0.005 "-1%" (halves away from zero). NaN reads "0%";
// percentages beyond ±9e18 are held there. Thread: pure; any thread.
QString percentText(double fraction);

} // namespace vorlen
