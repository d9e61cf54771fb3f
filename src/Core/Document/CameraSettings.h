#pragma once

#include "Base/Coding.h"
#include "Core/Document/GridPosition.h"

#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// Look and placement of the camera bubble.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class CameraShape { wide, rect, tall, square, circle, custom };

template <> struct RawValues<CameraShape> {
    static constexpr std::array<std::pair<CameraShape, const char*>, 6> table{{
        {CameraShape::wide, "wide"},
        {CameraShape::rect, "rect"},
        {CameraShape::tall, "tall"},
        {CameraShape::square, "square"},
        {CameraShape::circle, "circle"},
        {CameraShape::custom, "custom"},
    }};
};

struct CameraSettings {
    bool show = true;
    GridPosition position = GridPosition::bottomRight;
    double size = 0.11; // bubble width as a fraction of the canvas width
    CameraShape shape = CameraShape::square;
    double roundness = 18; // corner radius in points at 1080; a circle ignores it
    double opacity = 1;
    std::optional<QString> borderHex; // no colour, no border
    double borderWidth = 4;           // points at 1080
    ShadowLevel shadow = ShadowLevel::soft;
    double shadowRadius = 10; // 10 is the standard shadow size
    double shadowOpacity = 0.5;
    bool mirror = false;
    bool removeBackground = false;
    bool centerOnFace = false;
    bool skinSmoothing = false;
    double margin = 0.03; // fraction of the canvas's shorter side
    // Free position from dragging, a unit point of the grid's space ((0, 0) top-left, (1, 1) bottom-right);
    // when present it takes the place of position. Stored as the array [x, y].
    std::optional<QPointF> anchor;

    // anchor when present, else the grid cell's unit point.
    QPointF effectiveAnchor() const;
    // Width / height of the bubble for its shape: wide 16/9, rect 4/3, tall 0.75, the others 1.
    double aspect() const;

    bool operator==(const CameraSettings&) const = default;

    JSONValue toJSON() const;
    // Strict: every key but "borderHex" and "anchor" required; "anchor" must be an array of two numbers.
    static CameraSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
