#pragma once

#include <QColor>
#include <QString>

namespace vorlen {

// The one reader of the colour texts that look settings and overlays store ("#RRGGBB", "#RRGGBBAA").
// Thread: any thread.
class HexColor {
public:
    HexColor() = delete;

    // The sRGB colour of `text`; never fails. Spaces and tabs around the text are trimmed (line breaks are not)
    // and one leading "#" is dropped; the rest is read as one hexadecimal number: an optional "0x" prefix is
    // accepted, reading stops at the first character that is not a hexadecimal digit, and nothing readable
    // gives 0 (a number too large saturates). When the text left after the "#" has exactly 8 characters the
    // number is RRGGBBAA; any other length reads RRGGBB from its lowest 24 bits with alpha 1, so there is no
    // three-digit shorthand ("fff" is red 0, green 15, blue 255). Unreadable text gives opaque black, or
    // transparent black when it has 8 characters.
    static QColor color(const QString& text);
};

} // namespace vorlen
