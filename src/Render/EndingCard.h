#pragma once

#include "Render/PlacedImage.h"
#include "Render/WatermarkStyle.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// The two finishing layers laid over a frame after the captions and before the final crop: the watermark badge (a
// dark pill with the application icon and the word "Vorlen" in the corner the render state's watermark style names) and
// the ending card (the frame darkened and blurred under the icon and the line "Made with Vorlen").
namespace vorlen {

struct RenderState;

// "Top left", "Top right", "Bottom left", "Bottom right".
QString title(WatermarkCorner corner);
bool isLeft(WatermarkCorner corner);
bool isTop(WatermarkCorner corner);

// The badge bitmaps, one per font size, and the drawn application icon they hold.
// Thread: any thread. The badge cache's lock is held for the whole of image(), drawing included, so badge drawing
// is serialised process-wide; the icon cache locks only around look-up and store.
class WatermarkArt {
public:
    // A new font size arriving while this many badges are held empties the cache first.
    static constexpr int kMaxCachedBadges = 17;

    // The badge for a font size in pixels, from the cache or drawn and stored; none when it cannot be drawn
    // (nothing is stored then, and the next call tries again).
    static std::optional<QImage> image(int fontSize);

    // A new badge at font size `size` (pixels): a pill 2.75 × size tall (rounded to whole pixels) holding the
    // icon and "Vorlen" in Inter Medium, inside a transparent border of ceil(0.6 × size) on every side, which
    // the badge's shadow falls into. None when the size is not finite, below 1, or makes a bitmap beyond the
    // frame limits. Uncached.
    static std::optional<QImage> draw(double size);

    // The application icon (IconMaker::draw), side × side: a rounded tile filling the middle 80 %, leaving a
    // transparent border of 0.1 × side. None for a side below 1 or beyond the frame limits. Cached per side (bounded);
    // the picture is shared, copy before painting on it.
    static std::optional<QImage> icon(int side);

    // Empties both caches.
    static void resetForTesting();
    // The font sizes of the badges held, ascending.
    static std::vector<int> cachedFontSizesForTesting();
};

// Where the badge goes on a W × H output.
struct WatermarkPlacement {
    int fontSize = 9;  // round(min(W, H) × 0.0145), at least 9
    double margin = 0; // min(W, H) × 0.028, to the edge of the badge bitmap
    WatermarkCorner corner = WatermarkCorner::bottomLeft;
    double opacity = 1; // 0.1 … 1

    bool operator==(const WatermarkPlacement&) const = default;

    // The corner and opacity of `style`.
    static WatermarkPlacement forOutput(QSize size, const WatermarkStyle& style);
    // The top-left corner of a badge bitmap of `badgeSize` on the output (output pixels, origin top-left).
    QPointF origin(QSize outputSize, QSize badgeSize) const;
};

// Whether a frame of this state shows the badge: when the state asks for it. A live preview that follows the
// preference "settings.export.watermark" sets the state's flag from it when it makes the state.
bool watermarkShown(const RenderState& state);

// The badge for an output of `size`, faded to the style's opacity and placed in its corner (its position rounded
// to whole pixels); none when no badge could be drawn.
std::optional<PlacedImage> watermark(QSize size, const WatermarkStyle& style);

// Turns `frame` (the output as composed so far, Format_ARGB32_Premultiplied) into the ending card at `progress`
// (0 at the card's start; full strength from 0.4 on): the frame blurred (σ up to 18 × unit) under a dark veil
// (alpha up to 0.92), the icon (180 × unit at full strength, growing from 85 %) above the middle and "Made with
// Vorlen" 20 × unit below it, all faded in together. At progress 0 or below the frame is left as it was. `unit` is
// the output size of one layout unit. A null frame, or one of another format, is left alone. Blocks; splits across
// the image threads.
void endingScreen(double progress, double unit, QImage& frame);

// The two finishing steps of a frame at timeline second `time`: the badge when watermarkShown(state), then the
// ending card when the state's ending start is at or before `time`, with progress (time − endingStart) × 0.5.
// `unit` as for endingScreen. The badge follows the state's watermark style.
void drawFinishingLayers(const RenderState& state, double time, double unit, QImage& frame);

} // namespace vorlen
