#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace vorlen {

// The toolbar's drawn images: the glow behind the selected mode, the toolbar's soft shadow and the window mode's
// glyph. The two images are made once per process on first use.
// Thread: main thread (painting); the images' first use may come from any one thread.
namespace ToolbarGlyphs {

// The glow tile's look; SelectedGlow's tuning.
struct Tuning {
    double shadowOpacity = 0.34;
    double shadowBlur = 6;
    double tileBlur = 2.4;
    double highlightX = 0.3;
    double highlightY = 0.28;
    double highlightRadius = 28;

    bool operator==(const Tuning&) const = default;
};

// 84 x 84 points at 2 pixels per point: a blurred blue-grey tile with a sheen at its upper left over a blue glow.
QImage renderSelectedGlow(const Tuning& tuning);
const QImage& selectedGlow();
// 1032 x 120 points at 2 pixels per point: the bar's shadow, the bar moved 3.2 points down.
const QImage& toolbarShadow();
// The window mode's icon in `frame`: an outlined window with three dots.
void drawWindowGlyph(QPainter& painter, const QRectF& frame);

} // namespace ToolbarGlyphs

} // namespace vorlen
