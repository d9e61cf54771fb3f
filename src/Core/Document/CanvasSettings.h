#pragma once

#include "Base/Coding.h"
#include "Core/Document/GridPosition.h"

#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// Shape and size of the output canvas, and how the recording is fitted onto it.
// Thread: plain values; use on any thread.
namespace vorlen {

// Stored as display words ("16:9"). `automatic` is the case whose raw value is "auto" (a C++ keyword).
enum class AspectPreset { automatic, youtube, square, slides, reels, tablet, portrait, ultrawide, custom };

enum class CanvasFitting { fit, fill, stretch };

template <> struct RawValues<AspectPreset> {
    static constexpr std::array<std::pair<AspectPreset, const char*>, 9> table{{
        {AspectPreset::automatic, "auto"},
        {AspectPreset::youtube, "16:9"},
        {AspectPreset::square, "1:1"},
        {AspectPreset::slides, "4:3"},
        {AspectPreset::reels, "9:16"},
        {AspectPreset::tablet, "3:4"},
        {AspectPreset::portrait, "4:5"},
        {AspectPreset::ultrawide, "21:9"},
        {AspectPreset::custom, "custom"},
    }};
};

template <> struct RawValues<CanvasFitting> {
    static constexpr std::array<std::pair<CanvasFitting, const char*>, 3> table{{
        {CanvasFitting::fit, "Fit"},
        {CanvasFitting::fill, "Fill"},
        {CanvasFitting::stretch, "Stretch"},
    }};
};

// Long display name ("YouTube / Desktop").
QString title(AspectPreset preset);
// Short display name ("Wide").
QString shortTitle(AspectPreset preset);
// Width / height; nothing for `automatic` and `custom`.
std::optional<double> ratio(AspectPreset preset);

struct CanvasSettings {
    // Sides of a custom canvas are held to [kMinCustomSide, kMaxSide]; automatic sizes to at most kMaxSide.
    static constexpr std::int64_t kMinCustomSide = 16;
    static constexpr std::int64_t kMaxSide = 8192;

    AspectPreset preset = AspectPreset::youtube;
    std::int64_t customWidth = 1920;  // pixels, used when preset is custom
    std::int64_t customHeight = 1080; // pixels, used when preset is custom
    CanvasFitting fitting = CanvasFitting::fit;
    GridPosition position = GridPosition::center;
    bool letterbox = false;

    // The output canvas size in pixels for a recording of `recordingSize` pixels; the one rule every view of a
    // project uses. A recording side that is not a positive finite number counts as 1920 x 1080. Presets give even
    // sides with the long side 1280, 1920, 2560 or 3840; automatic keeps the recording's size made even (at least
    // 2, at most kMaxSide with the aspect kept); custom gives the custom sides clamped to [16, kMaxSide], not made
    // even. Never zero, negative or non-finite.
    QSizeF size(const QSizeF& recordingSize) const;

    // Each side rounded half away from zero, then truncated toward zero to an even whole number (1081 -> 1080,
    // -3 -> -2). NaN counts as 0; sides beyond +-2^53 are held there.
    static QSizeF even(const QSizeF& size);

    bool operator==(const CanvasSettings&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required; "position" must be 0..8.
    static CanvasSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
