#pragma once

#include "Base/Coding.h"

#include <QString>

#include <array>
#include <utility>

// How the synthetic cursor and its clicks are drawn.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class ClickEffect { none, ripple, highlight, press };

enum class CursorKind { macOS, touch, dot };

template <> struct RawValues<ClickEffect> {
    static constexpr std::array<std::pair<ClickEffect, const char*>, 4> table{{
        {ClickEffect::none, "None"},
        {ClickEffect::ripple, "Ripple"},
        {ClickEffect::highlight, "Highlight"},
        {ClickEffect::press, "Press"},
    }};
};

// "macOS" is a stored id of the arrow look, kept as the file format has it.
template <> struct RawValues<CursorKind> {
    static constexpr std::array<std::pair<CursorKind, const char*>, 3> table{{
        {CursorKind::macOS, "macOS"},
        {CursorKind::touch, "Touch"},
        {CursorKind::dot, "Dot"},
    }};
};

struct CursorSettings {
    // The colour a highlight takes when read from a file that did not say its colour was chosen.
    static constexpr const char* highlightYellow = "#FFD60A";

    bool show = true;
    double size = 1.6;      // multiplier of the cursor image
    double smoothing = 0.6; // 0 follows the raw samples, 1 is very smooth
    ClickEffect clickEffect = ClickEffect::ripple;
    QString clickColorHex = QStringLiteral("#FFFFFF");
    CursorKind kind = CursorKind::macOS;
    bool hideWhenIdle = false;
    double idleDelay = 2; // seconds of stillness before the fade
    bool loopPosition = false;

    // True for ripple and highlight, which are drawn in clickColorHex.
    bool clickEffectUsesColor() const;

    bool operator==(const CursorSettings&) const = default;

    // The nine fields, then "highlightUsesColor": true.
    JSONValue toJSON() const;
    // Tolerant: a missing or null key keeps its default; a wrong kind or unknown raw value still fails. A
    // highlight effect without "highlightUsesColor": true takes highlightYellow as its colour.
    static CursorSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
