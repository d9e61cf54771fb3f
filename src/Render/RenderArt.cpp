#include "Render/RenderArt.h"

#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Render/HexColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextLayout>

#include <charconv>
#include <cmath>

namespace vorlen {
namespace {

constexpr int kMaxSide = 8192;

// Shortest decimal text with at least one fractional digit: 256 → "256.0".
QString artNumber(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? int(end - buffer) : 0);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// A colour text with its length in front, so that no text can pass for the fields after it.
QString quoted(const QString& text)
{
    return QString::number(text.size()) + QLatin1Char('/') + text;
}

// Rounded half away from zero, at least 8.
double quantisedDiameter(double diameter)
{
    return std::isfinite(diameter) ? std::max(8.0, std::round(diameter)) : 8.0;
}

double quantisedHeight(double height)
{
    return std::isfinite(height) ? std::max(8.0, 2 * std::round(height / 2)) : 8.0;
}

std::optional<QImage> blank(double width, double height)
{
    if (!(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide)) {
        return std::nullopt;
    }
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

struct Shadow {
    double alpha = 0;
    double offsetDown = 0; // pixels
    double blur = 0;       // blur radius in pixels; the Gaussian's sigma is half of it
};

// Paints `caster` over `target` with its shadow (black at the shadow's alpha times the caster's) beneath it.
void drawWithShadow(QImage& target, const QImage& caster, const Shadow& shadow)
{
    QImage shade = caster.copy();
    {
        QPainter painter(&shade);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shade.rect(), QColor::fromRgbF(0, 0, 0, float(shadow.alpha)));
    }
    gaussianBlur(imageView(shade), shadow.blur / 2);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, shadow.offsetDown), shade);
    painter.drawImage(0, 0, caster);
}

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen result(color, width);
    result.setCapStyle(cap);
    result.setJoinStyle(Qt::MiterJoin);
    return result;
}

// Text is placed by distances from the bottom edge; this gives the row from the top.
double fromBottom(double imageHeight, double y)
{
    return imageHeight - y;
}

struct LaidOutLine {
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

LaidOutLine layOut(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return LaidOutLine{line.naturalTextWidth(), line.ascent(), line.descent()};
}

// Draws the laid-out text over `image` (its pill, if any, already painted), `padX` from the left and `padY` above
// the bottom, casting `shadow` when given.
void drawGlyphs(QImage& image, QTextLayout& layout, const LaidOutLine& line, double padX, double padY,
                const QColor& colour, const std::optional<Shadow>& shadow)
{
    QImage glyphs = blank(image.width(), image.height()).value();
    {
        QPainter painter(&glyphs);
        prepare(painter);
        painter.setPen(colour);
        const double baseline = fromBottom(image.height(), padY + line.descent);
        layout.draw(&painter, QPointF(padX, baseline - line.ascent));
    }
    if (shadow) {
        drawWithShadow(image, glyphs, *shadow);
    } else {
        QPainter painter(&image);
        painter.drawImage(0, 0, glyphs);
    }
}

} // namespace

QString RenderArt::TextStyle::keyText() const
{
    // Built by joining, not by chained arg(), which would expand "%1" inside a colour text.
    return QStringList{artNumber(fontSize), QString::number(int(weight)), quoted(textHex), QString::number(int(mono)),
                       QString::number(int(shadow))}
        .join(QLatin1Char(','));
}

QString RenderArt::PillStyle::keyText() const
{
    return QStringList{quoted(bgHex), artNumber(radius), artNumber(padX), artNumber(padY),
                       borderHex ? quoted(*borderHex) : QStringLiteral("-")}
        .join(QLatin1Char(','));
}

RenderArt::RenderArt(qsizetype byteBudget) : images_(byteBudget) {}

RenderArt& RenderArt::shared()
{
    static RenderArt instance;
    return instance;
}

template <typename Paint> std::optional<QImage> RenderArt::cached(const QString& key, Paint paint)
{
    if (std::optional<QImage> found = images_.find(key)) {
        return found;
    }
    std::optional<QImage> painted = paint();
    if (painted) {
        images_.store(key, *painted);
    }
    return painted;
}

std::optional<QImage> RenderArt::ring(double diameter, const QString& hex)
{
    const double d = quantisedDiameter(diameter);
    return cached(QStringLiteral("ring:") + artNumber(d) + QLatin1Char(':') + hex, [&]() -> std::optional<QImage> {
        std::optional<QImage> image = blank(d, d);
        if (image) {
            QPainter painter(&*image);
            prepare(painter);
            painter.setPen(pen(rgba(hex), 0.06 * d));
            painter.drawEllipse(QRectF(0, 0, d, d).adjusted(0.05 * d, 0.05 * d, -0.05 * d, -0.05 * d));
        }
        return image;
    });
}

std::optional<QImage> RenderArt::disc(double diameter, const QString& hex, double alpha)
{
    const double d = quantisedDiameter(diameter);
    const QString key =
        QStringLiteral("disc:") + artNumber(d) + QLatin1Char(':') + artNumber(alpha) + QLatin1Char(':') + hex;
    return cached(key, [&]() -> std::optional<QImage> {
        std::optional<QImage> image = blank(d, d);
        if (image) {
            QColor color = rgba(hex);
            color.setAlphaF(float(std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0)));
            QPainter painter(&*image);
            prepare(painter);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(0, 0, d, d));
        }
        return image;
    });
}

std::optional<RenderArt::CursorImage> RenderArt::cursor(const QString& shape, CursorKind kind, double height)
{
    const double h = quantisedHeight(height);
    const double pad = 0.35 * h;
    const QString key =
        QStringLiteral("cursor:") + rawValue(kind) + QLatin1Char(':') + artNumber(h) + QLatin1Char(':') + shape;
    const std::optional<QImage> image = cached(key, [&] { return drawCursor(shape, kind, h, pad); });
    if (!image) {
        return std::nullopt;
    }
    QPointF hotSpot;
    switch (kind) {
    case CursorKind::touch:
        hotSpot = QPointF(pad + 0.4 * h, pad + 0.4 * h);
        break;
    case CursorKind::dot:
        hotSpot = QPointF(pad + 0.25 * h, pad + 0.25 * h);
        break;
    case CursorKind::macOS:
        if (shape == QLatin1String("ibeam")) {
            hotSpot = QPointF(pad + 0.2 * h, pad + 0.5 * h);
        } else if (shape == QLatin1String("pointer")) {
            hotSpot = QPointF(pad + 0.38 * h, pad + 0.06 * h);
        } else {
            hotSpot = QPointF(pad + 0.08 * h, pad + 0.06 * h);
        }
        break;
    }
    return CursorImage{*image, hotSpot};
}

std::optional<QImage> RenderArt::text(const QString& text, const TextStyle& style)
{
    const QString key = QStringLiteral("text:") + style.keyText() + QLatin1Char(':') + text;
    return cached(key, [&] { return drawText(QStringList{text}, std::nullopt, style, std::nullopt); });
}

std::optional<QImage> RenderArt::captionLine(const QStringList& words, std::optional<int> activeIndex,
                                             const TextStyle& style, const std::optional<PillStyle>& linePill,
                                             const std::optional<PillStyle>& wordPill,
                                             const std::optional<QString>& spokenHex, std::optional<int> spokenUpTo)
{
    // The words go last, after their lengths: one word "a b" and two words "a", "b" differ under a word pill.
    QStringList lengths;
    for (const QString& word : words) {
        lengths.append(QString::number(word.size()));
    }
    const QString key = QStringList{QStringLiteral("cap"),
                                    QString::number(activeIndex.value_or(-1)),
                                    style.keyText(),
                                    linePill ? linePill->keyText() : QStringLiteral("-"),
                                    wordPill ? wordPill->keyText() : QStringLiteral("-"),
                                    spokenHex ? quoted(*spokenHex) : QString(),
                                    QString::number(spokenUpTo.value_or(-1)),
                                    lengths.join(QLatin1Char(',')),
                                    words.join(QLatin1Char(' '))}
                            .join(QLatin1Char(':'));
    return cached(key,
                  [&] { return drawCaption(words, activeIndex, style, linePill, wordPill, spokenHex, spokenUpTo); });
}

void RenderArt::resetForTesting()
{
    images_.clear();
}

ByteBudgetCacheStats RenderArt::statsForTesting() const
{
    return images_.stats();
}

std::optional<QImage> RenderArt::drawCursor(const QString& shape, CursorKind kind, double h, double pad)
{
    const double side = h + 2 * pad;
    if (!std::isfinite(side) || side < 1) {
        return std::nullopt;
    }
    std::optional<QImage> image = blank(std::floor(side), std::floor(side));
    if (!image) {
        return std::nullopt;
    }
    QImage caster = *image;
    caster.detach();
    QImage plainLayer = *image;
    plainLayer.detach();
    {
        QPainter shadowed(&caster);
        QPainter plain(&plainLayer);
        for (QPainter* painter : {&shadowed, &plain}) {
            prepare(*painter);
            // The top edge lies `side` pixels above the bottom row, not the truncated image height.
            painter->translate(0, std::floor(side) - side);
        }
        switch (kind) {
        case CursorKind::macOS:
            for (QPainter* painter : {&shadowed, &plain}) {
                painter->translate(pad, pad);
                painter->scale(h / 24, h / 24);
            }
            if (shape == QLatin1String("ibeam")) {
                drawIBeam(shadowed, plain);
            } else if (shape == QLatin1String("pointer")) {
                drawPointer(shadowed, plain);
            } else {
                drawArrow(shadowed, plain);
            }
            break;
        case CursorKind::touch: {
            const QRectF circle(pad, pad, 0.8 * h, 0.8 * h);
            shadowed.setPen(Qt::NoPen);
            shadowed.setBrush(QColor::fromRgbF(1, 1, 1, 0.55f));
            shadowed.drawEllipse(circle);
            shadowed.setBrush(Qt::NoBrush);
            shadowed.setPen(pen(QColor::fromRgbF(0, 0, 0, 0.35f), 0.04 * h));
            shadowed.drawEllipse(circle);
            break;
        }
        case CursorKind::dot: {
            const QRectF circle(pad, pad, 0.5 * h, 0.5 * h);
            shadowed.setPen(Qt::NoPen);
            shadowed.setBrush(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f));
            shadowed.drawEllipse(circle);
            plain.setPen(pen(Qt::white, 0.06 * h));
            const double inset = 0.03 * h;
            plain.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
            break;
        }
        }
    }
    drawWithShadow(*image, caster, Shadow{0.45, 0.04 * h, 0.16 * h});
    QPainter painter(&*image);
    painter.drawImage(0, 0, plainLayer);
    return image;
}

void RenderArt::drawIBeam(QPainter& shadowed, QPainter& plain)
{
    const QLineF segments[] = {{5, 2, 5, 22}, {1.5, 2, 8.5, 2}, {1.5, 22, 8.5, 22}};
    shadowed.setPen(pen(Qt::white, 4.2, Qt::RoundCap));
    shadowed.drawLines(segments, 3);
    plain.setPen(pen(Qt::black, 1.8, Qt::RoundCap));
    plain.drawLines(segments, 3);
}

void RenderArt::drawPointer(QPainter& shadowed, QPainter& plain)
{
    QPainterPath hand;
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(7, 1, 4.6, 13), 2.3, 2.3);
    hand.addRoundedRect(QRectF(4, 9.5, 15, 12.5), 5, 5);
    hand.addRoundedRect(QRectF(1.2, 11, 5.4, 7.5), 2.6, 2.6);
    shadowed.fillPath(hand, Qt::white);
    plain.strokePath(hand, pen(Qt::black, 1.3));
    plain.setPen(pen(Qt::black, 1.0));
    for (const double x : {10.3, 13.2, 16.1}) {
        plain.drawLine(QPointF(x, 13.5), QPointF(x, 17.5));
    }
}

void RenderArt::drawArrow(QPainter& shadowed, QPainter& plain)
{
    const QPointF outline[] = {{2, 1.5}, {2, 19.5}, {6.3, 15.4}, {9.3, 22.3}, {12.4, 21}, {9.5, 14.3}, {15.4, 14.3}};
    const QPointF inner[] = {{3.3, 4.6}, {3.3, 16.6}, {6.7, 13.5}, {9.9, 20.6}, {11, 20.1}, {7.9, 13.1}, {12.4, 13.1}};
    shadowed.setPen(Qt::NoPen);
    shadowed.setBrush(Qt::white);
    shadowed.drawPolygon(outline, 7, Qt::WindingFill);
    plain.setPen(Qt::NoPen);
    plain.setBrush(Qt::black);
    plain.drawPolygon(inner, 7, Qt::WindingFill);
}

QFont RenderArt::font(const TextStyle& style)
{
    // No rounded face is pinned, so the plain face serves, as a missing rounded design would.
    QFont result(style.mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("Inter"));
    result.setPixelSize(
        std::max(1, int(std::lround(std::isfinite(style.fontSize) ? std::min(style.fontSize, 4096.0) : 1.0))));
    result.setWeight(style.weight);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

std::optional<QImage> RenderArt::drawText(const QStringList& lines, std::optional<int> highlight,
                                          const TextStyle& style, const std::optional<PillStyle>& pill)
{
    Q_UNUSED(highlight);
    QTextLayout layout(lines.join(QLatin1Char('\n')), font(style));
    const LaidOutLine line = layOut(layout);
    const double fontSize = std::isfinite(style.fontSize) ? style.fontSize : 0;
    const double padX = pill ? pill->padX : 0.2 * fontSize;
    const double padY = pill ? pill->padY : 0.2 * fontSize;
    const double width = std::max(1.0, std::ceil(line.width + 2 * padX));
    const double height = std::max(1.0, std::ceil(2 * padY + line.ascent + line.descent));
    std::optional<QImage> image = blank(width, height);
    if (!image) {
        return std::nullopt;
    }
    if (pill) {
        QPainter painter(&*image);
        prepare(painter);
        const double radius = std::clamp(pill->radius, 0.0, std::min(height, width) / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgba(pill->bgHex));
        painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
    }
    drawGlyphs(*image, layout, line, padX, padY, rgba(style.textHex),
               style.shadow && !pill ? std::optional<Shadow>(Shadow{0.6, 0.04 * fontSize, 0.18 * fontSize})
                                     : std::nullopt);
    return image;
}

std::optional<QImage> RenderArt::drawCaption(const QStringList& words, std::optional<int> active,
                                             const TextStyle& style, const std::optional<PillStyle>& linePill,
                                             const std::optional<PillStyle>& wordPill,
                                             const std::optional<QString>& spokenHex, std::optional<int> spokenUpTo)
{
    QString line;
    QList<QTextLayout::FormatRange> colours;
    QList<QPair<int, int>> ranges; // start, length in UTF-16 units
    for (int index = 0; index < words.size(); ++index) {
        if (index > 0) {
            line += QLatin1Char(' ');
        }
        const bool spoken = spokenHex && spokenUpTo && index <= *spokenUpTo;
        QTextCharFormat format;
        format.setForeground(rgba(spoken ? *spokenHex : style.textHex));
        ranges.append({int(line.size()), int(words[index].size())});
        colours.append(QTextLayout::FormatRange{int(line.size()), int(words[index].size()), format});
        line += words[index];
    }
    if (line.isEmpty()) {
        line = QStringLiteral(" ");
    }
    QTextLayout layout(line, font(style));
    layout.setFormats(colours);
    const LaidOutLine metrics = layOut(layout);
    const double fontSize = std::isfinite(style.fontSize) ? style.fontSize : 0;
    const double padX = linePill ? linePill->padX : 0.45 * fontSize;
    const double padY = linePill ? linePill->padY : 0.3 * fontSize;
    const double width = std::max(1.0, std::ceil(metrics.width + 2 * padX));
    const double height = std::max(1.0, std::ceil(2 * padY + metrics.ascent + metrics.descent));
    std::optional<QImage> image = blank(width, height);
    if (!image) {
        return std::nullopt;
    }
    {
        QPainter painter(&*image);
        prepare(painter);
        painter.setPen(Qt::NoPen);
        if (linePill) {
            const double radius = std::clamp(linePill->radius, 0.0, std::min(height, width) / 2);
            painter.setBrush(rgba(linePill->bgHex));
            painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
        }
        if (wordPill && active && *active >= 0 && *active < ranges.size()) {
            const auto [start, length] = ranges[*active];
            const QTextLine textLine = layout.lineAt(0);
            const double x0 = textLine.cursorToX(start);
            const double x1 = textLine.cursorToX(start + length);
            const double pillHeight = 1.2 * wordPill->padY + metrics.ascent + metrics.descent;
            const double bottom = padY - 0.6 * wordPill->padY;
            const QRectF box(padX + x0 - wordPill->padX, fromBottom(height, bottom + pillHeight),
                             (x1 - x0) + 2 * wordPill->padX, pillHeight);
            painter.setBrush(rgba(wordPill->bgHex));
            painter.drawRoundedRect(box, wordPill->radius, wordPill->radius);
        }
    }
    drawGlyphs(*image, layout, metrics, padX, padY, rgba(style.textHex),
               style.shadow && !linePill ? std::optional<Shadow>(Shadow{0.7, 0.04 * fontSize, 0.2 * fontSize})
                                         : std::nullopt);
    return image;
}

QColor RenderArt::rgba(const QString& hex)
{
    QString digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }
    if (digits.size() != 6 && digits.size() != 8) {
        return QColor(Qt::white);
    }
    return HexColor::color(digits);
}

} // namespace vorlen
