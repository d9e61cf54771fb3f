#pragma once

#include "Render/BaseCache.h"

#include <QImage>
#include <QTransform>

#include <optional>

namespace vorlen {

struct CanvasLayout;
struct RenderState;

// The redrawn cursor and the marks of recent clicks, drawn straight onto an output frame, so the cursor can be
// smoothed, enlarged, restyled, squeezed on a press and faded out when idle.
// Positions: a point of the recording (fractions, origin top-left) goes to canvas units through `layout`, to
// output pixels by × k, then through `zoom`. The cursor is ch = cursor size × 24 × recording scale (2 without
// a recording) × screen-per-source-pixel × k output pixels tall before the zoom.
// Thread: any thread; the only shared object is RenderArt::shared(), locked inside.
namespace CursorLayer {

// Draws onto `frame` (Format_ARGB32_Premultiplied; anything else is left alone), top to bottom: the cursor sprite
// of the track's shape at `src` with its hot spot on the sampled position, faded by the idle fade, over the
// ripple rings or highlight discs of the presses of the last 0.6 s (in click order, later on top). `k` is output
// pixels per canvas unit; `zoom` maps the unzoomed output pixels to the frame's pixels (identity when not
// zoomed; a uniform scale plus a shift) and the sprite and marks are drawn at their zoomed size, sharp.
// `smooth` follows the smoothed path, else the raw one. Draws nothing for an empty track or a fully faded
// cursor; a sprite or mark that cannot be painted is left out. Never fails.
void drawCursor(QImage& frame, const RenderState& state, const CanvasLayout& layout, double src, double k, bool smooth,
                const QTransform& zoom = {});

// The cursor's share of an export base layer's cache key at `src`: none for an empty track or a fully faded
// cursor. Equal keys (with equal layout, size and camera) mean drawCursor draws the same pixels.
std::optional<CursorKey> cursorKey(const RenderState& state, double src, bool smooth);

} // namespace CursorLayer

} // namespace vorlen
