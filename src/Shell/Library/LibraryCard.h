#pragma once

#include "Shell/Library/LibraryItem.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorlen {

// How one project's card looks: the 16:10 picture (thumbnail filling it, or a placeholder glyph) with the length
// badge in its bottom right corner, a rounded outline (the accent while the pointer is over it), the title on one
// line and the meta line (date, "·", size, and camera and captions marks). Sizes are design points.
// Thread: main thread (painting).
class LibraryCard {
public:
    LibraryCard() = delete;

    static constexpr double kPictureAspect = 1.6;
    static constexpr double kCornerRadius = 10;
    // Between the picture and the text, and between the text's two lines.
    static constexpr double kTextGap = 8;
    static constexpr double kLineGap = 3;
    static constexpr double kTextInset = 2;
    static constexpr double kBadgeInset = 8;

    // The card's height at `width`.
    static double height(double width);
    // The picture's rectangle inside a card at `card`.
    static QRectF pictureRect(const QRectF& card);
    // The length badge: whole minutes and seconds of `seconds` ("%d:%02d"), fractions dropped, negatives as 0:00,
    // minutes unbounded (3725 → "62:05").
    static QString badgeText(double seconds);
    // The date (short date and time in the user's locale), a middle dot and the size (decimal units).
    static QString metaText(const LibraryItem& item);
    // The symbols after the meta text: "video.fill" with a camera, "captions.bubble.fill" with captions.
    static QStringList metaSymbols(const LibraryItem& item);

    // `thumbnail` scaled to a picture of `pictureSize` points at `scale` pixels per point, with the picture's rounded
    // corners cut out, ready for paint() to copy.
    static QImage preparedThumbnail(const QImage& thumbnail, QSizeF pictureSize, double scale);
    // Draws the card into `card`; `thumbnail` may be null (the placeholder shows). A prepared thumbnail of the
    // picture's size is copied as it is; any other is scaled and clipped here.
    static void paint(QPainter& painter, const QRectF& card, const LibraryItem& item, const QImage* thumbnail,
                      bool hovered);
};

} // namespace vorlen
