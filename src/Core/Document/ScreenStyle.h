#pragma once

#include "Base/CGRectCodable.h"
#include "Base/Coding.h"
#include "Core/Document/GridPosition.h"

#include <QString>

#include <array>
#include <utility>

// How the recording itself is drawn on the canvas.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class CornerStyle { square, rounded, squircle };

template <> struct RawValues<CornerStyle> {
    static constexpr std::array<std::pair<CornerStyle, const char*>, 3> table{{
        {CornerStyle::square, "square"},
        {CornerStyle::rounded, "rounded"},
        {CornerStyle::squircle, "squircle"},
    }};
};

struct ScreenStyle {
    CornerStyle cornerStyle = CornerStyle::rounded;
    double radius = 12; // points at 1080
    ShadowLevel shadow = ShadowLevel::medium;
    double shadowOpacity = 0.55;
    bool deviceMockup = false;
    double borderWidth = 0; // points at 1080; 0 draws none
    QString borderHex = QStringLiteral("#FFFFFF33");
    // The part of the recording shown, in fractions of its width and height, origin top-left. Not checked to lie
    // inside the unit square.
    CGRectCodable crop{0, 0, 1, 1};

    bool operator==(const ScreenStyle&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required; "shadow" must be 0..3.
    static ScreenStyle fromJSON(const DecodeNode& node);
};

} // namespace vorlen
