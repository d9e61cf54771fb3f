#include "Recorder/ChromeStyle.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlen::ChromeStyle {

QColor surface()
{
    return QColor(0x22, 0x23, 0x23);
}
QColor label()
{
    return QColor(0x9B, 0x9C, 0x9C);
}
QColor deviceText()
{
    return QColor(0xAB, 0xAB, 0xAB);
}
QColor red()
{
    return QColor(0xFF, 0x45, 0x3A);
}
QColor stroke()
{
    return QColor(255, 255, 255, 26);
}
QColor meterTrack()
{
    return QColor(0x38, 0x39, 0x39);
}
QColor orange()
{
    return QColor(0xFF, 0x9F, 0x0A);
}

namespace {

std::vector<float> chromeKernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double value = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[std::size_t(i + radius)] = float(value);
        sum += value;
    }
    for (float& value : kernel) {
        value = float(value / sum);
    }
    return kernel;
}

// One pass along rows (horizontal) or columns, clamping at the edges.
void chromeBlurPass(const std::vector<float>& source, std::vector<float>& target, int width, int height,
                    const std::vector<float>& kernel, bool horizontal)
{
    const int radius = int(kernel.size() / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int sx = horizontal ? std::clamp(x + k, 0, width - 1) : x;
                const int sy = horizontal ? y : std::clamp(y + k, 0, height - 1);
                const float weight = kernel[std::size_t(k + radius)];
                const float* pixel = &source[(std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * 4];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += pixel[c] * weight;
                }
            }
            float* out = &target[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            std::copy(sum, sum + 4, out);
        }
    }
}

} // namespace

QImage gaussianBlur(const QImage& image, double sigmaPixels)
{
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigmaPixels <= 0 || source.isNull()) {
        return source;
    }
    const int width = source.width();
    const int height = source.height();
    std::vector<float> planes(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float* pixel = &planes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            pixel[0] = float(qRed(line[x]));
            pixel[1] = float(qGreen(line[x]));
            pixel[2] = float(qBlue(line[x]));
            pixel[3] = float(qAlpha(line[x]));
        }
    }
    const std::vector<float> kernel = chromeKernel(sigmaPixels);
    std::vector<float> between(planes.size());
    chromeBlurPass(planes, between, width, height, kernel, true);
    chromeBlurPass(between, planes, width, height, kernel, false);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float* pixel = &planes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            const auto byte = [](float value) { return std::clamp(int(std::lround(value)), 0, 255); };
            const int alpha = byte(pixel[3]);
            line[x] = qRgba(std::min(byte(pixel[0]), alpha), std::min(byte(pixel[1]), alpha),
                            std::min(byte(pixel[2]), alpha), alpha);
        }
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QImage softShadow(const QSizeF& size, double radius, double sigma, double opacity)
{
    static QHash<QString, QImage> cache;
    const QString key =
        QStringLiteral("%1x%2 r%3 s%4 o%5").arg(size.width()).arg(size.height()).arg(radius).arg(sigma).arg(opacity);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    const double margin = sigma * 3;
    const double scale = 2;
    QImage canvas(int(std::ceil((size.width() + 2 * margin) * scale)),
                  int(std::ceil((size.height() + 2 * margin) * scale)), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        Painting::fillRounded(painter, QRectF(QPointF(margin, margin), size), radius,
                              QColor(0, 0, 0, int(std::lround(opacity * 255))));
    }
    QImage blurred = gaussianBlur(canvas, sigma * scale);
    blurred.setDevicePixelRatio(scale);
    cache.insert(key, blurred);
    return blurred;
}

void drawCard(QPainter& painter, const QRectF& rect, double radius, bool capsule, const QColor& fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double cornerRadius = capsule ? radius - 0.1 : radius;
    if (painter.device() != nullptr && painter.device()->devType() == QInternal::Widget &&
        static_cast<QWidget*>(painter.device())->testAttribute(Qt::WA_TranslucentBackground)) {
        const double sigma = 9;
        const QImage shadow = softShadow(rect.size(), cornerRadius, sigma, 0.34);
        painter.drawImage(QPointF(rect.x() - sigma * 3, rect.y() - sigma * 3 + 3), shadow);
    }
    Painting::fillRounded(painter, rect, cornerRadius, fill);
    Painting::strokeInside(painter, rect, cornerRadius, stroke(), 0.5);
    painter.restore();
}

QFont font(double pixels, QFont::Weight weight, bool tabularDigits)
{
    QFont result = tabularDigits ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont();
    if (tabularDigits) {
        // DejaVu Sans, the usual system face here, sets its digits at one width.
        result.setFamilies({QStringLiteral("DejaVu Sans"), result.family()});
    }
    result.setPixelSize(std::max(1, int(std::lround(pixels))));
    result.setWeight(weight);
    return result;
}

namespace {

double chromeStrokeWidth(double pixels, QFont::Weight weight)
{
    const double base = pixels / 12.0;
    return base * (weight >= QFont::DemiBold ? 1.7 : weight >= QFont::Medium ? 1.4 : 1.15);
}

// The glyphs the chrome names that the controls' common set lacks. False for any other name.
bool drawChromeSymbol(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
                      const QColor& color)
{
    const double s = pixels;
    const QPointF c = box.center();
    const double w = chromeStrokeWidth(pixels, weight);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto slash = [&] {
        QPen wide = pen;
        painter.setPen(wide);
        painter.drawLine(QPointF(c.x() - s * 0.45, c.y() - s * 0.42), QPointF(c.x() + s * 0.45, c.y() + s * 0.42));
    };
    const auto corners = [&](const QRectF& r, double arm) {
        painter.drawPolyline(QPolygonF({r.topLeft() + QPointF(0, arm), r.topLeft(), r.topLeft() + QPointF(arm, 0)}));
        painter.drawPolyline(
            QPolygonF({r.topRight() + QPointF(-arm, 0), r.topRight(), r.topRight() + QPointF(0, arm)}));
        painter.drawPolyline(
            QPolygonF({r.bottomLeft() + QPointF(0, -arm), r.bottomLeft(), r.bottomLeft() + QPointF(arm, 0)}));
        painter.drawPolyline(
            QPolygonF({r.bottomRight() + QPointF(-arm, 0), r.bottomRight(), r.bottomRight() + QPointF(0, -arm)}));
    };
    if (name == QLatin1String("xmark.circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(c, s * 0.46, s * 0.46);
        painter.setPen(QPen(QColor(0x22, 0x23, 0x23), w * 1.1, Qt::SolidLine, Qt::RoundCap));
        const double d = s * 0.16;
        painter.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        painter.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        return true;
    }
    if (name == QLatin1String("checkmark.circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(c, s * 0.46, s * 0.46);
        painter.setPen(QPen(Qt::white, w * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(
            QPolygonF({c + QPointF(-s * 0.2, 0), c + QPointF(-s * 0.05, s * 0.15), c + QPointF(s * 0.22, -s * 0.15)}));
        return true;
    }
    if (name == QLatin1String("doc.on.doc")) {
        painter.drawRoundedRect(QRectF(c.x() - s * 0.36, c.y() - s * 0.28, s * 0.5, s * 0.66), s * 0.06, s * 0.06);
        painter.drawPolyline(
            QPolygonF({QPointF(c.x() - s * 0.18, c.y() - s * 0.38), QPointF(c.x() - s * 0.18, c.y() - s * 0.46),
                       QPointF(c.x() + s * 0.34, c.y() - s * 0.46), QPointF(c.x() + s * 0.34, c.y() + s * 0.22),
                       QPointF(c.x() + s * 0.22, c.y() + s * 0.22)}));
        return true;
    }
    if (name == QLatin1String("display")) {
        painter.drawRoundedRect(QRectF(c.x() - s * 0.5, c.y() - s * 0.42, s, s * 0.66), s * 0.08, s * 0.08);
        painter.drawLine(QPointF(c.x(), c.y() + s * 0.24), QPointF(c.x(), c.y() + s * 0.4));
        painter.drawLine(QPointF(c.x() - s * 0.22, c.y() + s * 0.42), QPointF(c.x() + s * 0.22, c.y() + s * 0.42));
        return true;
    }
    if (name == QLatin1String("viewfinder") || name == QLatin1String("camera.viewfinder") ||
        name == QLatin1String("text.viewfinder")) {
        corners(QRectF(c.x() - s * 0.45, c.y() - s * 0.42, s * 0.9, s * 0.84), s * 0.22);
        if (name == QLatin1String("camera.viewfinder")) {
            painter.drawRoundedRect(QRectF(c.x() - s * 0.24, c.y() - s * 0.14, s * 0.48, s * 0.32), s * 0.05, s * 0.05);
            painter.drawEllipse(c + QPointF(0, s * 0.02), s * 0.08, s * 0.08);
        } else if (name == QLatin1String("text.viewfinder")) {
            for (int row = -1; row <= 1; ++row) {
                painter.drawLine(QPointF(c.x() - s * 0.2, c.y() + row * s * 0.14),
                                 QPointF(c.x() + (row == 1 ? s * 0.06 : s * 0.2), c.y() + row * s * 0.14));
            }
        }
        return true;
    }
    if (name == QLatin1String("iphone")) {
        painter.drawRoundedRect(QRectF(c.x() - s * 0.25, c.y() - s * 0.46, s * 0.5, s * 0.92), s * 0.1, s * 0.1);
        painter.drawLine(QPointF(c.x() - s * 0.06, c.y() - s * 0.36), QPointF(c.x() + s * 0.06, c.y() - s * 0.36));
        return true;
    }
    if (name == QLatin1String("video") || name == QLatin1String("video.slash")) {
        painter.drawRoundedRect(QRectF(c.x() - s * 0.5, c.y() - s * 0.28, s * 0.66, s * 0.56), s * 0.1, s * 0.1);
        painter.drawPolygon(
            QPolygonF({QPointF(c.x() + s * 0.2, c.y() - s * 0.06), QPointF(c.x() + s * 0.5, c.y() - s * 0.24),
                       QPointF(c.x() + s * 0.5, c.y() + s * 0.24), QPointF(c.x() + s * 0.2, c.y() + s * 0.06)}));
        if (name == QLatin1String("video.slash")) {
            slash();
        }
        return true;
    }
    if (name == QLatin1String("mic.slash")) {
        Symbols::draw(painter, QStringLiteral("mic"), box, pixels, weight, color);
        painter.setPen(pen);
        slash();
        return true;
    }
    if (name == QLatin1String("speaker.wave.2") || name == QLatin1String("speaker.slash")) {
        QPainterPath speaker;
        speaker.moveTo(c.x() - s * 0.46, c.y() - s * 0.14);
        speaker.lineTo(c.x() - s * 0.28, c.y() - s * 0.14);
        speaker.lineTo(c.x() - s * 0.06, c.y() - s * 0.36);
        speaker.lineTo(c.x() - s * 0.06, c.y() + s * 0.36);
        speaker.lineTo(c.x() - s * 0.28, c.y() + s * 0.14);
        speaker.lineTo(c.x() - s * 0.46, c.y() + s * 0.14);
        speaker.closeSubpath();
        painter.drawPath(speaker);
        if (name == QLatin1String("speaker.slash")) {
            slash();
        } else {
            painter.drawArc(QRectF(c.x() - s * 0.2, c.y() - s * 0.2, s * 0.4, s * 0.4), -50 * 16, 100 * 16);
            painter.drawArc(QRectF(c.x() - s * 0.36, c.y() - s * 0.36, s * 0.72, s * 0.72), -50 * 16, 100 * 16);
        }
        return true;
    }
    if (name == QLatin1String("flag") || name == QLatin1String("flag.fill")) {
        painter.drawLine(QPointF(c.x() - s * 0.32, c.y() - s * 0.44), QPointF(c.x() - s * 0.32, c.y() + s * 0.46));
        QPainterPath banner;
        banner.moveTo(c.x() - s * 0.32, c.y() - s * 0.4);
        banner.cubicTo(c.x() - s * 0.1, c.y() - s * 0.52, c.x() + s * 0.1, c.y() - s * 0.28, c.x() + s * 0.38,
                       c.y() - s * 0.4);
        banner.lineTo(c.x() + s * 0.38, c.y() + s * 0.08);
        banner.cubicTo(c.x() + s * 0.1, c.y() + s * 0.2, c.x() - s * 0.1, c.y() - s * 0.04, c.x() - s * 0.32,
                       c.y() + s * 0.08);
        banner.closeSubpath();
        if (name == QLatin1String("flag.fill")) {
            painter.setBrush(color);
        }
        painter.drawPath(banner);
        return true;
    }
    if (name == QLatin1String("pencil")) {
        QPainterPath pencil;
        pencil.moveTo(c.x() - s * 0.38, c.y() + s * 0.4);
        pencil.lineTo(c.x() - s * 0.3, c.y() + s * 0.14);
        pencil.lineTo(c.x() + s * 0.22, c.y() - s * 0.38);
        pencil.lineTo(c.x() + s * 0.4, c.y() - s * 0.2);
        pencil.lineTo(c.x() - s * 0.12, c.y() + s * 0.32);
        pencil.closeSubpath();
        painter.drawPath(pencil);
        return true;
    }
    if (name == QLatin1String("arrow.left.and.right.righttriangle.left.righttriangle.right")) {
        painter.drawLine(QPointF(c.x(), c.y() - s * 0.46), QPointF(c.x(), c.y() + s * 0.46));
        painter.setBrush(color);
        painter.drawPolygon(
            QPolygonF({QPointF(c.x() - s * 0.12, c.y() - s * 0.2), QPointF(c.x() - s * 0.12, c.y() + s * 0.36),
                       QPointF(c.x() - s * 0.46, c.y() + s * 0.36)}));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(
            QPolygonF({QPointF(c.x() + s * 0.12, c.y() - s * 0.2), QPointF(c.x() + s * 0.12, c.y() + s * 0.36),
                       QPointF(c.x() + s * 0.46, c.y() + s * 0.36)}));
        return true;
    }
    if (name == QLatin1String("macwindow.on.rectangle")) {
        painter.drawRoundedRect(QRectF(c.x() - s * 0.2, c.y() - s * 0.42, s * 0.66, s * 0.5), s * 0.06, s * 0.06);
        painter.drawLine(QPointF(c.x() - s * 0.2, c.y() - s * 0.26), QPointF(c.x() + s * 0.46, c.y() - s * 0.26));
        painter.drawRoundedRect(QRectF(c.x() - s * 0.46, c.y() - s * 0.06, s * 0.6, s * 0.46), s * 0.06, s * 0.06);
        return true;
    }
    return false;
}

} // namespace

void drawTextPill(QPainter& painter, const QPointF& centre, const QString& text, double pixels)
{
    const QFont font = ChromeStyle::font(pixels, QFont::Medium, true);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 20, metrics.height() + 8);
    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 217));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
                const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!drawChromeSymbol(painter, name, box, pixels, weight, color)) {
        Symbols::draw(painter, name, box, pixels, weight, color);
    }
    painter.restore();
}

} // namespace vorlen::ChromeStyle
