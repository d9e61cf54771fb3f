#include "Render/Icon/IconMaker.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace vorlen {
namespace {

// The mark at 1024 pixels, drawn once for the pixel checks.
const QImage& mark1024()
{
    static const QImage image = IconMaker::draw(1024).value_or(QImage());
    return image;
}

// The colour a premultiplied pixel shows, 0…255 per channel.
QColor shownColor(const QImage& image, int x, int y)
{
    return QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
}

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

std::string text(const QColor& color)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha())
        .toStdString();
}

TEST(IconMakerTest, NoSideOrAnImpossibleOneDrawsNothing)
{
    for (const int side : {0, -1, -1024, 100000}) {
        EXPECT_FALSE(IconMaker::draw(side).has_value()) << side;
    }
    const std::optional<QImage> one = IconMaker::draw(1);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->size(), QSize(1, 1));
}

// Points of the 1024-pixel mark in image coordinates (rows from the top), with the colour each must show. The
// drawing measures y upwards: a height h above the bottom is row 1024 − h.
struct MarkPixel {
    const char* name;
    int x;
    int y;
    QColor expected;
    int tolerance;
};

class IconMarkPixelTest : public testing::TestWithParam<MarkPixel> {};

TEST_P(IconMarkPixelTest, ShowsItsColour)
{
    const QImage& image = mark1024();
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    const MarkPixel& row = GetParam();
    const QColor actual = shownColor(image, row.x, row.y);
    EXPECT_TRUE(near(actual, row.expected, row.tolerance)) << text(actual) << " expected " << text(row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IconMarkPixelTest,
    testing::Values(
        MarkPixel{"cornerTopLeft", 0, 0, QColor(0, 0, 0, 0), 0},
        MarkPixel{"cornerTopRight", 1023, 0, QColor(0, 0, 0, 0), 0},
        MarkPixel{"cornerBottomLeft", 0, 1023, QColor(0, 0, 0, 0), 0},
        MarkPixel{"cornerBottomRight", 1023, 1023, QColor(0, 0, 0, 0), 0},
        // Well above the tile (top edge at row 102.4) and beyond the shadow's reach.
        MarkPixel{"clearAbove", 512, 40, QColor(0, 0, 0, 0), 0},
        // The gradient runs from the tile's top-left corner (x 102.4, row 102.4) to its bottom-right one, 0.8 × 1024
        // along each axis. (174, 174) lies 0.0875 of the way: 0.159 of the way from #2B5BD7 to #C51E66.
        MarkPixel{"gradientNearTopLeftIsBlue", 174, 174, QColor(68, 81, 197), 6},
        // (850, 850) lies 0.913 of the way: 0.807 of the way from #C51E66 to #FF8A3D.
        MarkPixel{"gradientNearBottomRightIsOrange", 850, 850, QColor(244, 117, 69), 6},
        // The screen spans x 241.7…782.3 and rows 282.6…709.6; left of the brackets.
        MarkPixel{"screen", 260, 600, QColor(0x0E, 0x10, 0x20), 2},
        // The lower-left bracket: its corner at x 306.5, row 640.5 (0.37456 × 1024 up), its arm 90.4 long
        // upwards: white at 95 % over the screen.
        MarkPixel{"bracketArm", 306, 600, QColor(243, 243, 244), 3},
        // The dot's centre: x 512, 528.384 up, row 495.6.
        MarkPixel{"dotCentre", 512, 495, QColor(0xFF, 0x45, 0x3A), 2},
        // The dot is 106.8 across: 40 pixels below its centre is the screen again.
        MarkPixel{"screenBelowTheDot", 512, 560, QColor(0x0E, 0x10, 0x20), 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IconMakerTest, TileSpansTheMiddleEightyPercent)
{
    const QImage& image = mark1024();
    ASSERT_FALSE(image.isNull());
    // The tile covers 102.4…921.6 on both axes: pixels 103…920 wholly, 102 and 921 in part.
    for (const int edge : {103, 920}) {
        EXPECT_EQ(qAlpha(image.pixel(edge, 512)), 255) << edge;
        EXPECT_EQ(qAlpha(image.pixel(512, edge)), 255) << edge;
    }
    for (const int outside : {101, 922}) {
        EXPECT_LT(qAlpha(image.pixel(outside, 512)), 255) << outside;
        EXPECT_LT(qAlpha(image.pixel(512, outside)), 255) << outside;
    }
}

TEST(IconMakerTest, DotIsCentredAboveTheMiddleMeasuredFromTheBottom)
{
    const QImage& image = mark1024();
    ASSERT_FALSE(image.isNull());
    const auto isRed = [&image](int y) {
        const QColor color = shownColor(image, 512, y);
        return color.red() > 200 && color.green() < 120;
    };
    int top = 495;
    while (top > 0 && isRed(top - 1)) {
        --top;
    }
    int bottom = 495;
    while (bottom < 1023 && isRed(bottom + 1)) {
        ++bottom;
    }
    // 528.384 up from the bottom is row 495.616; drawn from the top it would be row 528.4.
    EXPECT_NEAR((top + bottom + 1) / 2.0, 495.616, 1.0);
    // 0.1043328 × 1024 across.
    EXPECT_NEAR(bottom + 1 - top, 106.8, 2.0);
}

TEST(IconMakerTest, ShadowFallsBelowTheTileNotAbove)
{
    const QImage& image = mark1024();
    ASSERT_FALSE(image.isNull());
    // Eight pixels outside the tile's bottom edge (921.6) and its top edge (102.4), in the middle column.
    const QRgb below = image.pixel(512, 930);
    const QRgb above = image.pixel(512, 94);
    EXPECT_GT(qAlpha(below), 30);
    EXPECT_GT(qAlpha(below), qAlpha(above) + 20);
    // Black at most 35 %.
    EXPECT_EQ(qRed(below) + qGreen(below) + qBlue(below), 0);
    EXPECT_LE(qAlpha(below), 90);
    // Soft: fading further out, gone beyond the blur's reach.
    EXPECT_LT(qAlpha(image.pixel(512, 960)), qAlpha(below));
    EXPECT_EQ(qAlpha(image.pixel(512, 1010)), 0);
}

TEST(IconMakerTest, SmallSidesStillShowTheMark)
{
    const std::optional<QImage> small = IconMaker::draw(16);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(small->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(small->pixel(8, 8)), 255);
}

// ---- the icon set

void expectIconSet(const QString& folder)
{
    const std::vector<IconMaker::IconFile> files = IconMaker::iconSet();
    ASSERT_EQ(files.size(), 10u);
    for (const IconMaker::IconFile& file : files) {
        QImageReader reader(QDir(folder).filePath(file.name), "png");
        EXPECT_EQ(reader.size(), QSize(file.pixels, file.pixels)) << file.name.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 10);
}

TEST(IconMakerTest, SetNamesEachBaseSizeAtOneAndTwoTimes)
{
    const std::vector<IconMaker::IconFile> files = IconMaker::iconSet();
    QStringList named;
    for (const IconMaker::IconFile& file : files) {
        named.append(QStringLiteral("%1=%2").arg(file.name).arg(file.pixels));
    }
    EXPECT_EQ(named.join(QLatin1Char(' ')),
              QStringLiteral("icon_16x16.png=16 icon_16x16@2x.png=32 icon_32x32.png=32 icon_32x32@2x.png=64 "
                             "icon_128x128.png=128 icon_128x128@2x.png=256 icon_256x256.png=256 "
                             "icon_256x256@2x.png=512 icon_512x512.png=512 icon_512x512@2x.png=1024"));
}

TEST(IconMakerTest, WriteMakesTheMissingFoldersAndReplacesAnOldSet)
{
    const QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("a/b/AppIcon.iconset"));
    ASSERT_TRUE(IconMaker::write(folder).has_value());
    expectIconSet(folder);

    // An old set: every file something else (a tiny picture, or no picture at all).
    for (const IconMaker::IconFile& file : IconMaker::iconSet()) {
        QFile old(QDir(folder).filePath(file.name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("not a picture");
    }
    QImage(3, 3, QImage::Format_ARGB32).save(QDir(folder).filePath(QStringLiteral("icon_16x16.png")));
    ASSERT_TRUE(IconMaker::write(folder).has_value());
    expectIconSet(folder);
}

TEST(IconMakerTest, AFolderThatCannotBeMadeIsAFailureNamingIt)
{
    const QTemporaryDir root;
    const QString blocker = root.filePath(QStringLiteral("plain file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const Result<void> written = IconMaker::write(blocker + QStringLiteral("/AppIcon.iconset"));
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("plain file")))
        << written.error().message.toStdString();
}

} // namespace
} // namespace vorlen
