#pragma once

#include "Core/Document/Redaction.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// Masks (overlays carrying a redaction) painted onto frames of the screen recording, in recording pixels, before
// the crop, scaling, zoom and styling, so they stay on the recorded content through every edit. A mask is active
// at source second `src` when it is not rejected, src lies in [sourceStart, sourceEnd] (a microsecond of slack
// at both ends) and its track has a key; its rectangle is Redaction::rect.
// Thread: pure functions; any thread, several at once.
namespace Redactions {

// The normalised rectangles (fractions of the recording frame, origin top-left) of the masks active at `src`, in
// overlay order, one per mask; empty when none is active. A rectangle that falls outside the frame or covers less
// than a pixel is still listed (the list is a cache key, not a paint list).
std::vector<QRectF> maskRects(const Project& project, double src);

// Paints the patch of every mask active at `src`, in overlay order (later on top), onto `screen` in place; the
// mask whose overlay id equals `except` is left out. Each patch covers its rectangle widened to whole pixels and
// clipped to the picture, with hard edges; a mask whose clipped rectangle is under a pixel wide or high paints
// nothing. Every patch is made from the unmasked picture, so overlapping masks never process each other.
// A null `screen` is left alone; one of another format is converted to Format_ARGB32_Premultiplied when a mask
// paints. When no mask paints, `screen` is not touched (not even detached). Cost: proportional to the masked area.
void applyRedactions(QImage& screen, const Project& project, double src, const std::optional<QUuid>& except = {});

// The obscured pixels of `rect` (pixels of `image`, origin top-left; must lie inside the image and be non-empty)
// as a picture of rect's size:
//   blur      cells of block = max(min(w, h) ÷ 2.5, 6) px averaged, then a Gaussian of sigma
//             max(strength ÷ 24, 1) × block × 0.8 with the rectangle's edge pixels repeated outwards;
//   pixelate  cells of block × 1.4 px averaged; `strength` unused;
//   solid     the rectangle's mean colour, 0.12 darker and at 0.6 saturation; `strength` unused.
// Cells are anchored at the rectangle's bottom-left corner (cut cells lie along the top and right edges); a
// strength that is not a number counts as 24. The patch is Format_ARGB32_Premultiplied, whatever `image`'s format;
// a null picture when `image` is null or `rect` is empty or not inside it.
QImage redactedPatch(const QImage& image, const QRect& rect, RedactionStyle style, double strength);

} // namespace Redactions

} // namespace vorlen
