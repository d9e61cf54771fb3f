#pragma once

#include "Base/CGRectCodable.h"
#include "Base/Coding.h"
#include "Core/Document/Redaction.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>

namespace vorlen {

// A box laid over the finished frame for a stretch of the timeline, or, when it carries a redaction, a mask over
// the recording (drawn as a mask, never as an overlay). Overlays are drawn in array order, later over earlier.
// Times are timeline seconds; the box is in fractions of the output canvas, origin top left. Nothing is enforced.
// Thread: a plain value.
struct Overlay {
    // What the box shows, and the fields each kind uses besides start, end and rect:
    //   text: text, fontSize, colorHex, backgroundHex;  blur: blurRadius;  highlight: none;  image: imagePath.
    enum class Kind { text, blur, highlight, image };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::text;
    double start = 0;
    double end = 0;
    CGRectCodable rect;
    QString text = QStringLiteral("Text");
    double fontSize = 64; // points at 1080
    QString colorHex = QStringLiteral("#FFFFFF");
    // The pill behind a text; absent for none.
    std::optional<QString> backgroundHex = QStringLiteral("#000000AA");
    double blurRadius = 24; // points at 1080
    // Relative to the bundle folder, or absolute when it begins with "/"; resolved when drawn.
    std::optional<QString> imagePath;
    std::optional<Redaction> redaction;

    Overlay() = default;
    // A fresh id and every other field at its default.
    Overlay(Kind kind, double start, double end, const QRectF& rect);

    // start ≤ time < end.
    bool isVisible(double time) const { return start <= time && time < end; }
    // Carries a redaction: drawn as a mask on the recording.
    bool isMask() const { return redaction.has_value(); }

    bool operator==(const Overlay&) const = default;

    JSONValue toJSON() const;
    // "backgroundHex", "imagePath" and "redaction" may be missing or null (absent); every other key is required.
    static Overlay fromJSON(const DecodeNode& node);
};

template <> struct RawValues<Overlay::Kind> {
    static constexpr std::array<std::pair<Overlay::Kind, const char*>, 4> table{{
        {Overlay::Kind::text, "text"},
        {Overlay::Kind::blur, "blur"},
        {Overlay::Kind::highlight, "highlight"},
        {Overlay::Kind::image, "image"},
    }};
};

} // namespace vorlen
