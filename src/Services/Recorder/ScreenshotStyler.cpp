/*
 * Builds a styled still in layers on one canvas, each painted over the one before: gradient,
 * blurred shadow, then the image itself. applyBackground sizes the canvas from the image and has
 * drawGradient fill it before anything else. The rounded path it then builds serves twice, shifted
 * down as the shadow's shape and in place as the clip for the image.
 */
#include "Services/Recorder/ScreenshotStyler.h"

#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Render/RenderArt.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace vorlen {

void ScreenshotStyler::drawGradient(const GradientPreset& preset, QPainter& painter, const QSize& size)
{
    const double width = size.width();
    const double height = size.height();
    const double theta = preset.angle * M_PI / 180;
    // Half the gradient line's length is half the rectangle's extent along the angle, so the end
    // colours land exactly on the edges or corners. At 90 degrees a 400 x 200 area gives 200, a
    // line from (0, 100) to (400, 100); at 45 degrees a 100 x 100 area gives about 70.7, from
    // corner (0, 100) to corner (100, 0).
    const double half = (std::abs(width * std::sin(theta)) + std::abs(height * std::cos(theta))) / 2;
    // 0 degrees runs from the bottom to the top, 90 from left to right.
    const QPointF start(width / 2 - std::sin(theta) * half, height / 2 + std::cos(theta) * half);
    const QPointF end(width / 2 + std::sin(theta) * half, height / 2 - std::cos(theta) * half);
    QLinearGradient base(start, end);
    base.setSpread(QGradient::PadSpread);
    const auto count = qsizetype(preset.base.size());
    for (qsizetype index = 0; index < count; ++index) {
        // Spaces the colours evenly: three sit at 0, 0.5 and 1. A single colour goes to 0, as the
        // division would be by zero.
        base.setColorAt(count == 1 ? 0 : double(index) / double(count - 1),
                        RenderArt::rgba(preset.base[std::size_t(index)]));
    }
    painter.fillRect(QRectF(0, 0, width, height), base);
    for (const GradientPreset::Blob& blob : preset.blobs) {
        // Blob values are fractions: the centre of the width and height, the radius of the longer
        // side. On 1000 x 500, r = 0.5 reaches 500 pixels.
        const double radius = std::max(width, height) * blob.r;
        if (radius <= 0) {
            continue;
        }
        QColor inner = RenderArt::rgba(blob.hex);
        // Both stops share one colour and differ only in opacity, so the blob fades out at its rim
        // and the fill beyond it leaves the base unchanged.
        QColor outer = inner;
        inner.setAlphaF(0.85f);
        outer.setAlphaF(0);
        QRadialGradient spot(QPointF(width * blob.x, height * blob.y), radius);
        spot.setColorAt(0, inner);
        spot.setColorAt(1, outer);
        painter.fillRect(QRectF(0, 0, width, height), spot);
    }
}

QImage ScreenshotStyler::applyBackground(const QImage& image, double scale, const QString& gradientID)
{
    const int width = image.width();
    const int height = image.height();
    // A 1920 x 1080 image gets round(153.6) = 154 pixels on each side, a canvas of 2228 x 1388.
    const int margin = int(std::lround(0.08 * std::max(width, height)));
    QImage canvas(width + 2 * margin, height + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull() || image.isNull()) {
        return {};
    }
    canvas.setDotsPerMeterX(image.dotsPerMeterX());
    canvas.setDotsPerMeterY(image.dotsPerMeterY());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGradient(GradientLibrary::preset(gradientID), painter, canvas.size());
    // At scale 2 the radius is 20 pixels, but an image 30 pixels high limits it to 15, half its
    // shorter side.
    const double radius = std::min({width / 2.0, height / 2.0, 10 * scale});
    const QRectF card(margin, margin, width, height);
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);

    // The shadow: the card in black at 45 %, blurred, 8 points lower.
    QImage shadow(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur works on the same pixels.
        QPainter shade(&shadow);
        shade.setRenderHint(QPainter::Antialiasing);
        shade.fillPath(path.translated(0, 8 * scale), QColor(0, 0, 0, 115));
    }
    // A platform shadow's blur is about twice the Gaussian's sigma.
    ImageView shadowView = imageView(shadow);
    // At scale 2 sigma is 34 pixels. The blur changes the shadow through its view, so it must come
    // before the shadow is drawn.
    gaussianBlur(shadowView, 34 * scale / 2);
    painter.drawImage(0, 0, shadow);

    // Set only now, since an earlier clip would cut the shadow off at the card's edge.
    painter.setClipPath(path);
    painter.drawImage(card.topLeft(), image);
    painter.end();
    return canvas;
}

} // namespace vorlen
