/*
 * Checks that symbols leave visible marks and that the names used by the controls are known.
 * Drawing is judged by counting solid pixels on a small transparent image, not by comparing
 * pictures, so a glyph's shape may change freely. Known names and drawn ink are checked
 * separately, because an unknown name draws something too.
 */
#include "Design/Symbols.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Draws a symbol at size 24 in white on a 40 x 40 transparent image and returns how many of the
// 1600 pixels are more than half opaque. Faint antialiased edges do not count.
int symbolInk(const QString& name)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Symbols::draw(painter, name, QRectF(0, 0, 40, 40), 24, QFont::Medium, Qt::white);
    // The painter must let go of the image before its pixels are read.
    painter.end();
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return ink;
}

TEST(Symbols, EveryNamedGlyphDrawsAndTheControlsNamesAreKnown)
{
    for (const QString& name : Symbols::names()) {
        EXPECT_GT(symbolInk(name), 10) << name.toStdString();
    }
    for (const char* used :
         {"chevron.down", "chevron.up.chevron.down", "chevron.right", "arrow.counterclockwise", "checkmark",
          // the editor's top bar
          "bubble.left.and.text.bubble.right", "command", "exclamationmark.bubble", "folder", "rectangle.split.3x1",
          "sidebar.left", "square.and.arrow.down", "square.and.arrow.up", "terminal", "trash",
          // the project library
          "film.stack", "play.rectangle", "video.fill", "captions.bubble.fill", "record.circle",
          // the secret shield's views
          "viewfinder", "xmark", "eye", "eye.slash", "eye.slash.fill", "rectangle.dashed.badge.record",
          "list.bullet.rectangle", "arrow.right.circle", "exclamationmark.shield.fill", "key.fill", "terminal.fill",
          "envelope.fill", "creditcard.fill", "building.columns.fill", "phone.fill", "number", "lock.fill",
          "rectangle.dashed",
          // the agent panel
          "sparkles", "cpu", "arrow.uturn.backward", "plus", "slider.horizontal.3", "arrow.up.circle.fill",
          "checkmark.circle.fill", "xmark.circle.fill", "exclamationmark.triangle.fill"}) {
        EXPECT_TRUE(Symbols::isKnown(QString::fromLatin1(used))) << used;
    }
}

TEST(Symbols, UnknownNameDrawsAVisibleStandIn)
{
    EXPECT_FALSE(Symbols::isKnown(QStringLiteral("no.such.symbol")));
    EXPECT_GT(symbolInk(QStringLiteral("no.such.symbol")), 10);
}

} // namespace
} // namespace vorlen
