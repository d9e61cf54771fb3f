/*
 * Paints the toolbar's glow and shadow into transparent images, and draws the window icon straight
 * onto the caller's painter. Each image is laid out in points through a scaled painter, blurred in
 * pixels, and marked as two pixels per point as its last step. The two accessors keep their result
 * in a function-local static, so later calls return the same image without drawing.
 */
#include "Recorder/ToolbarGlyphs.h"

#include "Recorder/ChromeStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace vorlen::ToolbarGlyphs {

QImage renderSelectedGlow(const Tuning& tuning)
{
    // In points: the 168-pixel canvas is 84 points wide, and this tile's centre falls on its
    // middle, (42, 42).
    const QRectF tile(14.5, 17, 55, 50);
    const auto canvas = [] {
        QImage image(168, 168, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    QImage shadow = canvas();
    {
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        QColor colour(0x21, 0x43, 0x7E);
        colour.setAlphaF(tuning.shadowOpacity);
        QPainterPath path;
        // The pill sits 13 points up into the tile and 11 below it, y 54 to 78. Its radius is half
        // its height, so the ends are fully round.
        path.addRoundedRect(QRectF(tile.center().x() - 29, tile.bottom() - 13, 58, 24), 12, 12);
        painter.fillPath(path, colour);
    }
    // The blur works on pixels, so lengths in points are doubled: the default 6 becomes 12.
    shadow = ChromeStyle::gaussianBlur(shadow, 2 * tuning.shadowBlur);
    QImage tileImage = canvas();
    {
        QPainter painter(&tileImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        QPainterPath path;
        path.addRoundedRect(tile, 12, 12);
        painter.fillPath(path, QColor(0x26, 0x36, 0x4A));
        // The highlight spills over the tile and needs the clip: by default its centre is (31, 31)
        // with radius 28, reaching x = 3 while the tile starts at 14.5.
        painter.setClipPath(path);
        const QPointF centre(tile.left() + tuning.highlightX * tile.width(),
                             tile.top() + tuning.highlightY * tile.height());
        QRadialGradient gradient(centre, tuning.highlightRadius);
        const auto stop = [&](double at, QRgb rgb, double alpha) {
            QColor colour = QColor::fromRgb(rgb);
            colour.setAlphaF(alpha);
            gradient.setColorAt(at, colour);
        };
        stop(0, 0x5B6165, 1);
        stop(0.42, 0x4F585F, 1);
        stop(0.75, 0x3A4655, 0.7);
        stop(1, 0x2B3B4D, 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, tuning.highlightRadius, tuning.highlightRadius);
    }
    // Blurred before it is laid over the shadow, so that each layer keeps its own softness.
    tileImage = ChromeStyle::gaussianBlur(tileImage, 2 * tuning.tileBlur);
    {
        QPainter painter(&shadow);
        painter.drawImage(0, 0, tileImage);
    }
    // Set only now: with the ratio in place earlier, a painter would scale by 2 itself, on top of
    // the explicit scale.
    shadow.setDevicePixelRatio(2);
    return shadow;
}

const QImage& selectedGlow()
{
    static const QImage image = renderSelectedGlow(Tuning{});
    return image;
}

const QImage& toolbarShadow()
{
    static const QImage image = [] {
        // Blurred at a quarter of the final pixels and then scaled up: the shadow has no detail to lose, and a
        // blur of 20 pixels over the whole image would hold up the first show.
        QImage canvas(516, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            // Half a pixel per point, a quarter of the final density, so the blur of 5 below
            // equals 20 final pixels.
            painter.scale(0.5, 0.5);
            // Drawn top-down: the bar (27.75, 27.75, 976.5, 64.5) moved 3.2 points down the screen.
            const QRectF shape(27.75, 27.75 + 3.2, 976.5, 64.5);
            const double radius = std::max(0.0, std::min({14.5, shape.width() / 2, shape.height() / 2}));
            QPainterPath path;
            path.addRoundedRect(shape, radius, radius);
            painter.fillPath(path, QColor(0, 0, 0, 87));
        }
        QImage blurred =
            ChromeStyle::gaussianBlur(canvas, 5).scaled(2064, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        blurred.setDevicePixelRatio(2);
        return blurred;
    }();
    return image;
}

void drawWindowGlyph(QPainter& painter, const QRectF& frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.9));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so insetting by half its width (0.95) keeps the stroke inside
    // the frame, and the reduced radius leaves the outer corner at 4.5.
    painter.drawRoundedRect(frame.adjusted(0.95, 0.95, -0.95, -0.95), 4.5 - 0.95, 4.5 - 0.95);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int dot = 0; dot < 3; ++dot) {
        painter.drawEllipse(QRectF(frame.left() + 4.8 + dot * (2.4 + 1.6), frame.top() + 4.6, 2.4, 2.4));
    }
    painter.restore();
}

} // namespace vorlen::ToolbarGlyphs
