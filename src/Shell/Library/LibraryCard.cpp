/*
 * Measures and paints one library card through static functions that keep no state between calls.
 * height() and pictureRect() derive the layout from the card's width, and paint() hangs the badge,
 * outline and text on that same picture rectangle. badgeText(), metaText() and metaSymbols() turn
 * an item's values into what paint() draws. preparedThumbnail() can do the scaling and corner
 * cutting beforehand, which leaves paint() a plain copy.
 */
#include "Shell/Library/LibraryCard.h"

#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

QFont nameFont()
{
    return Theme::font(13, QFont::DemiBold);
}

QFont metaFont()
{
    return Theme::font(11, QFont::Normal);
}

QFont badgeFont()
{
    return Theme::font(11, QFont::DemiBold, Theme::FontDesign::monospaced);
}

constexpr double kMetaSpacing = 6;
constexpr double kBadgePaddingX = 6;
constexpr double kBadgePaddingY = 3;

} // namespace

double LibraryCard::height(double width)
{
    // The picture's height is rounded exactly as in pictureRect(), so the text that paint() puts
    // below it ends at the card's bottom. At width 250 both turn 156.25 into 156; 8, the title
    // line, 3 and the meta line follow.
    return std::round(width / kPictureAspect) + kTextGap + QFontMetricsF(nameFont()).height() + kLineGap +
           QFontMetricsF(metaFont()).height();
}

QRectF LibraryCard::pictureRect(const QRectF& card)
{
    return QRectF(card.topLeft(), QSizeF(card.width(), std::round(card.width() / kPictureAspect)));
}

QString LibraryCard::badgeText(double seconds)
{
    // Finiteness is tested before the cast, because converting NaN or infinity to an integer is
    // undefined. 59.9 becomes 59.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    // Only the seconds are padded to two digits, so 65 gives "1:05".
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString LibraryCard::metaText(const LibraryItem& item)
{
    const QLocale locale;
    const QDateTime local = item.modified.toLocalTime();
    // The short date and the time without seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Takes out the seconds together with the separator before them, so "HH:mm:ss" becomes
    // "HH:mm"; a pattern without seconds stays unchanged.
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    return QStringLiteral("%1 %2  \u00B7  %3")
        .arg(locale.toString(local.date(), QLocale::ShortFormat), locale.toString(local.time(), timeFormat),
             locale.formattedDataSize(item.size, 1, QLocale::DataSizeSIFormat));
}

QStringList LibraryCard::metaSymbols(const LibraryItem& item)
{
    QStringList symbols;
    // paint() draws the symbols in this order, so the camera comes before the captions.
    if (item.hasCamera) {
        symbols << QStringLiteral("video.fill");
    }
    if (item.captions >= 1) {
        symbols << QStringLiteral("captions.bubble.fill");
    }
    return symbols;
}

QImage LibraryCard::preparedThumbnail(const QImage& thumbnail, QSizeF pictureSize, double scale)
{
    // Points become whole pixels here: 250 by 156 at scale 2 gives 500 by 312. An empty size or a
    // null thumbnail yields a null image.
    const QSize pixels = (pictureSize * scale).toSize();
    if (thumbnail.isNull() || pixels.isEmpty()) {
        return {};
    }
    // The image must match the pixel size exactly, since a texture brush repeats an image smaller
    // than the shape it fills.
    const QImage scaled = thumbnail.size() == pixels
                              ? thumbnail
                              : thumbnail.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage prepared(pixels, QImage::Format_ARGB32_Premultiplied);
    prepared.fill(Qt::transparent);
    QPainter painter(&prepared);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Filling the shape with the picture as a brush smooths the corner edges, and the pixels
    // outside stay transparent.
    painter.setBrush(QBrush(scaled));
    painter.drawRoundedRect(QRectF(QPointF(), QSizeF(pixels)), kCornerRadius * scale, kCornerRadius * scale);
    painter.end();
    // Set only after painting, because the drawing above counts in raw pixels. From here 500 by
    // 312 at scale 2 reports 250 by 156 points, the size paint() compares.
    prepared.setDevicePixelRatio(scale);
    return prepared;
}

void LibraryCard::paint(QPainter& painter, const QRectF& card, const LibraryItem& item, const QImage* thumbnail,
                        bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The picture, clipped to its rounded shape unless it comes prepared.
    const QRectF picture = pictureRect(card);
    // A prepared picture is recognised by its size in points alone. A matching image is drawn
    // without a clip, so its corners must be cut already.
    if (thumbnail && !thumbnail->isNull() && thumbnail->deviceIndependentSize() == picture.size()) {
        painter.drawImage(picture.topLeft(), *thumbnail);
    } else {
        QPainterPath shape;
        shape.addRoundedRect(picture, kCornerRadius, kCornerRadius);
        // The inner save and restore confine the clip to the picture; otherwise it would also cut
        // off the text below.
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(picture, Theme::panelBG2());
        if (thumbnail && !thumbnail->isNull()) {
            painter.drawImage(picture, *thumbnail);
        } else {
            Symbols::draw(painter, QStringLiteral("play.rectangle"), picture, 26, QFont::Normal, Theme::textTertiary());
        }
        painter.restore();
    }

    const QString badge = badgeText(item.duration);
    const QFont badgeTextFont = badgeFont();
    const QFontMetricsF badgeMetrics(badgeTextFont);
    const QSizeF badgeSize(badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePaddingX,
                           badgeMetrics.height() + 2 * kBadgePaddingY);
    // Placed from the right and bottom edges, so a longer text widens the badge to the left.
    const QRectF badgeRect(picture.right() - kBadgeInset - badgeSize.width(),
                           picture.bottom() - kBadgeInset - badgeSize.height(), badgeSize.width(), badgeSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(std::round(0.7 * 255))));
    painter.drawRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
    painter.setFont(badgeTextFont);
    painter.setPen(Qt::white);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);

    // The outline lies inside the shape.
    const double outline = hovered ? 2 : 1;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hovered ? Theme::accent() : Theme::border(), outline));
    // A pen straddles its path, so the path moves inwards by half the pen's width: 1 with radius 9
    // when hovered, otherwise 0.5 with radius 9.5.
    const double inset = outline / 2;
    painter.drawRoundedRect(picture.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset,
                            kCornerRadius - inset);

    // The title and the meta line.
    const QRectF text = card.adjusted(kTextInset, picture.height() + kTextGap, -kTextInset, 0);
    const QFont title = nameFont();
    const QFontMetricsF titleMetrics(title);
    painter.setFont(title);
    painter.setPen(Theme::text());
    const QRectF titleRect(text.left(), text.top(), text.width(), titleMetrics.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(item.name, Qt::ElideRight, titleRect.width()));

    const QFont meta = metaFont();
    const QFontMetricsF metaMetrics(meta);
    const QRectF metaRect(text.left(), titleRect.bottom() + kLineGap, text.width(), metaMetrics.height());
    const QStringList symbols = metaSymbols(item);
    // The symbols' room is set aside first, so a narrow card shortens the text and keeps the
    // marks. Two symbols 14 wide would take 2 * (6 + 14) = 40.
    double symbolsWidth = 0;
    for (const QString& symbol : symbols) {
        symbolsWidth += kMetaSpacing + Symbols::size(symbol, 11).width();
    }
    const QString metaLine =
        metaMetrics.elidedText(metaText(item), Qt::ElideRight, std::max(0.0, metaRect.width() - symbolsWidth));
    painter.setFont(meta);
    painter.setPen(Theme::textSecondary());
    painter.drawText(metaRect, Qt::AlignLeft | Qt::AlignVCenter, metaLine);
    // Starts at the end of the text as elided, so the symbols follow it directly instead of
    // sitting at the right edge.
    double x = metaRect.left() + metaMetrics.horizontalAdvance(metaLine);
    for (const QString& symbol : symbols) {
        const double width = Symbols::size(symbol, 11).width();
        x += kMetaSpacing;
        Symbols::draw(painter, symbol, QRectF(x, metaRect.top(), width, metaRect.height()), 11, QFont::Normal,
                      Theme::textSecondary());
        x += width;
    }
    painter.restore();
}

} // namespace vorlen
