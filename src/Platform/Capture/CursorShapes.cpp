/*
 * Maps a cursor to one of the recorder's shape names, either by its theme name or, for a cursor
 * without one, by its hot spot and size. The name lookup searches a fixed table. The signature
 * lookup searches pairs the caller supplies; cursorFontShapes() lists font glyphs with the shape
 * each stands for.
 */
#include "Platform/Capture/CursorShapes.h"

#include <array>
#include <utility>

namespace vorlen {

namespace {

struct ShapeNames {
    const char* shape;
    // At most eight names fit; slots a row does not fill are null.
    std::array<const char*, 8> cursorNames; // the core font's names, then the CSS names later themes use
};

// Searched from the top, so a name entered in two rows would yield the upper row's shape.
constexpr ShapeNames kShapes[] = {
    {"arrow", {"left_ptr", "default", "arrow", "top_left_arrow", "left_arrow"}},
    {"ibeam", {"xterm", "text", "ibeam"}},
    {"pointer", {"hand2", "hand1", "hand", "pointer", "pointing_hand"}},
    {"crosshair", {"crosshair", "cross", "tcross", "cross_reverse"}},
    {"openHand", {"openhand", "grab", "hand_open"}},
    {"closedHand", {"closedhand", "grabbing", "hand_closed"}},
    {"resizeLeftRight", {"sb_h_double_arrow", "h_double_arrow", "ew-resize", "col-resize", "size_hor", "split_h"}},
    {"resizeUpDown", {"sb_v_double_arrow", "v_double_arrow", "ns-resize", "row-resize", "size_ver", "split_v"}},
    {"notAllowed", {"not-allowed", "crossed_circle", "forbidden", "no-drop", "circle"}},
    {"ibeamVertical", {"vertical-text"}},
};

} // namespace

CursorSignature CursorSignature::of(double hotX, double hotY, double width, double height)
{
    // Whole numbers make signatures comparable with ==: hot spots at 4.52 and 4.58 both give 45.
    return {int(hotX * 10), int(hotY * 10), int(width * 10), int(height * 10)};
}

std::vector<CursorFontShape> cursorFontShapes()
{
    // Glyph numbers of X11/cursorfont.h: left_ptr, xterm, hand2, crosshair, sb_h_double_arrow, sb_v_double_arrow,
    // circle.
    return {{"arrow", 68},         {"ibeam", 152},    {"pointer", 60}, {"crosshair", 34}, {"resizeLeftRight", 108},
            {"resizeUpDown", 116}, {"notAllowed", 24}};
}

std::optional<QString> cursorShapeForSignature(const CursorSignature& signature,
                                               const std::vector<std::pair<CursorSignature, QString>>& known)
{
    for (const auto& [candidate, shape] : known) {
        if (candidate == signature) {
            return shape;
        }
    }
    return std::nullopt;
}

std::optional<QString> cursorShapeForName(const QString& cursorName)
{
    // The comparison is exact and case-sensitive, so "Text" matches nothing although "text" does.
    const QByteArray name = cursorName.toLatin1();
    for (const ShapeNames& entry : kShapes) {
        for (const char* candidate : entry.cursorNames) {
            // The null test comes first because comparing with a null slot would let an empty name
            // match the unused part of a row.
            if (candidate && name == candidate) {
                return QString::fromLatin1(entry.shape);
            }
        }
    }
    return std::nullopt;
}

} // namespace vorlen
