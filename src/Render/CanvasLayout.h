#pragma once

#include "Base/CGRectCodable.h"
#include "Core/Document/CanvasSettings.h"
#include "Core/Document/GridPosition.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vorlen {

struct Project;

// The four project settings that place the recording on the canvas.
// Thread: a plain value.
struct CanvasPlacement {
    CGRectCodable crop{0, 0, 1, 1}; // screen.crop: fractions of the recording, origin top-left
    double padding = 0;             // background.padding: fraction of the canvas's shorter side
    CanvasFitting fitting = CanvasFitting::fit;
    GridPosition position = GridPosition::center;

    static CanvasPlacement of(const Project& project);

    bool operator==(const CanvasPlacement&) const = default;
};

// Where the cropped recording lands on the output canvas, before any zoom. Every view of a project (frames, the
// editor's handles, mask mapping, hand-off plans) builds its layout by this one rule so that they agree to the
// pixel. Coordinates: canvas pixels and source pixels, origin top-left, y downward.
// Thread: a plain value.
struct CanvasLayout {
    // Canvas sides are held to [1, kMaxCanvasSide]; a NaN side counts as 1.
    static constexpr double kMaxCanvasSide = 16384;

    QSizeF canvas{1920, 1080}; // output canvas in pixels
    // Rectangle of the canvas the cropped recording fills; in fill mode it may reach beyond the canvas.
    QRectF screenRect{0, 0, 1920, 1080};
    // The part of the recording shown, in source pixels; at least 1 pixel on each side.
    QRectF sourceCrop{0, 0, 1920, 1080};
    // The canvas's shorter side ÷ 1080; style sizes stored for a 1080-pixel canvas are multiplied by it.
    double unit = 1;

    // A 1920 x 1080 recording filling a 1920 x 1080 canvas.
    CanvasLayout() = default;
    // The canvas is the project's canvas size for this source size (CanvasSettings::size).
    CanvasLayout(const Project& project, const QSizeF& sourceSize);
    // `sourceSize` is the recording's size in pixels; callers without a recording pass 1920 x 1080. A source
    // whose width is not above 0, or with a side that is not finite, is measured as the canvas. The crop is read
    // as a standardized rectangle (negative sizes flipped) and held inside the recording; a crop with a
    // non-finite number shows the whole recording, and a non-finite padding counts as 0. Never fails.
    CanvasLayout(const QSizeF& canvas, const Project& project, const QSizeF& sourceSize);
    CanvasLayout(const QSizeF& canvas, const CanvasPlacement& placement, const QSizeF& sourceSize);

    // The canvas point of a point given in fractions of the source frame (origin top-left); `sourceSize` is the
    // size the layout was built with. Not clamped: a point outside the crop lands outside screenRect.
    QPointF canvasPoint(const QPointF& sourceNormalized, const QSizeF& sourceSize) const;
    // Canvas pixels per source pixel.
    double sourceToCanvasScale() const { return screenRect.width() / sourceCrop.width(); }

    // `canvas` and `unit` exactly equal, rectangles exactly equal once standardized (QRectF's own == is fuzzy).
    bool operator==(const CanvasLayout& other) const;
};

} // namespace vorlen
