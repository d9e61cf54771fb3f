#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The recorder's shape name (see InputSource::cursorShape) of a cursor named as in X cursor themes ("left_ptr",
// "xterm", "hand2", "ew-resize"); absent when the name is none of the ten shapes.
// Thread: any.
std::optional<QString> cursorShapeForName(const QString& cursorName);

// A pointer image told apart by its hot spot and size, each in tenths of a pixel cut toward zero: a 16 x 16 image
// whose hot spot is at (4.5, 4) reads (45, 40, 160, 160). Cursors that carry no name are recognised by it.
struct CursorSignature {
    int hotX10 = 0;
    int hotY10 = 0;
    int width10 = 0;
    int height10 = 0;

    bool operator==(const CursorSignature&) const = default;
    static CursorSignature of(double hotX, double hotY, double width, double height);
};

// One shape and the core cursor font's glyph drawing it (its mask is the next glyph).
struct CursorFontShape {
    const char* shape;
    int glyph;
};
// The shapes the core cursor font draws, in the order of the recorder's shape names; openHand, closedHand and
// ibeamVertical have no glyph there.
std::vector<CursorFontShape> cursorFontShapes();

// The shape whose signature in `known` equals `signature`; with equal signatures the earlier entry wins. Absent when
// none does.
std::optional<QString> cursorShapeForSignature(const CursorSignature& signature,
                                               const std::vector<std::pair<CursorSignature, QString>>& known);

} // namespace vorlen
