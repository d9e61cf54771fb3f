#include "Platform/Image/AreaAverage.h"
#include "Platform/Image/Pixellate.h"
#include "Platform/Image/ZoomBlur.h"

#include "Platform/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using namespace testing_support;

TEST(PixellateTest, FillsEachCellWithTheAverageOfItsPixels)
{
    // Columns 0..9 red, 10..63 blue; cells of 8 from x = 0: cell 1 (columns 8..15) has 2 red and 6 blue.
    QImage image = frameOf(QSize(64, 36), Qt::blue);
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 10; ++x) {
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    pixellate(imageView(image), 8.0);
    EXPECT_EQ(pixel(image, 3, 3), 0xffff0000u);
    // 2 × 255 ÷ 8 = 63.75 → 64 red, 6 × 255 ÷ 8 = 191.25 → 191 blue.
    EXPECT_EQ(pixel(image, 8, 0), qRgba(64, 0, 191, 255));
    EXPECT_EQ(pixel(image, 15, 35), qRgba(64, 0, 191, 255));
    EXPECT_EQ(pixel(image, 16, 0), 0xff0000ffu);
}

TEST(PixellateTest, CellsStartAtTheOriginAndEdgeCellsAverageWhatIsInside)
{
    // A single white pixel at (5, 5) on black; cells of 4 starting at (1, 1): the cell holding it spans
    // columns and rows 5..8, so exactly that cell turns 255 ÷ 16 ≈ 16 grey.
    QImage image = frameOf(QSize(12, 12), Qt::black);
    image.setPixel(5, 5, qRgba(255, 255, 255, 255));
    pixellate(imageView(image), 4.0, QPointF(1, 1));
    EXPECT_EQ(green(pixel(image, 5, 5)), 16);
    EXPECT_EQ(green(pixel(image, 8, 8)), 16);
    EXPECT_EQ(green(pixel(image, 4, 5)), 0);
    EXPECT_EQ(green(pixel(image, 9, 8)), 0);
    // The first column alone forms a cut cell (cells start at 1 and also run left of it).
    QImage edge = frameOf(QSize(6, 2), Qt::black);
    edge.setPixel(0, 0, qRgba(255, 255, 255, 255));
    pixellate(imageView(edge), 4.0, QPointF(1, 0));
    EXPECT_EQ(green(pixel(edge, 0, 1)), 128); // (255 + 0) ÷ 2 for the cut cell of column 0, rows 0..1
    EXPECT_EQ(green(pixel(edge, 1, 0)), 0);
}

TEST(PixellateTest, CellsLargerThanTheViewAverageItWhole)
{
    QImage image = redBlockFixture();
    pixellate(imageView(image), 1e300, QPointF(-1e200, -1e200));
    // 128 of 2304 pixels are red: white's green falls to 255 × 2176 ÷ 2304 = 240.8.
    EXPECT_EQ(pixel(image, 0, 0), pixel(image, 63, 35));
    EXPECT_EQ(green(pixel(image, 10, 10)), 241);
}

TEST(AreaAverageTest, AveragesPremultipliedAndAdjustsLikeColourControls)
{
    // Half opaque white, half transparent: the mean is white at alpha 0.5.
    QImage image = frameOf(QSize(10, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    const QColor mean = averageColor(constImageView(image));
    EXPECT_NEAR(mean.alphaF(), 0.5, 0.002);
    EXPECT_NEAR(mean.redF(), 1.0, 0.002);
    EXPECT_EQ(averageColor(ConstImageView()), QColor(0, 0, 0, 0));

    // Saturation 0 gives the luma: 0.2125 × 1 for pure red; brightness −0.12 lowers it to 0.0925.
    const QColor grey = adjustedColor(QColor(255, 0, 0), ColorControls{-0.12, 0.0});
    EXPECT_NEAR(grey.redF(), 0.0925, 0.002);
    EXPECT_NEAR(grey.greenF(), 0.0925, 0.002);
    // Saturation 0.6 keeps 60 % of the distance from the luma; the result is clamped to 0…1.
    const QColor muted = adjustedColor(QColor(255, 0, 0), ColorControls{0.0, 0.6});
    EXPECT_NEAR(muted.redF(), 0.2125 + 0.6 * (1 - 0.2125), 0.002);
    EXPECT_NEAR(muted.blueF(), 0.2125 * 0.4, 0.002);
    EXPECT_EQ(adjustedColor(QColor(250, 250, 250), ColorControls{0.5, 1.0}).red(), 255);
}

TEST(ZoomBlurTest, LeavesTheCentreAndFlatPicturesAndZeroAmountAlone)
{
    const QImage source = redBlockFixture();
    QImage unchanged = source.copy();
    zoomBlur(imageView(unchanged), QPointF(32, 18), 0.0);
    EXPECT_EQ(unchanged, source);

    QImage flat = frameOf(QSize(64, 36), QColor(10, 200, 30));
    zoomBlur(imageView(flat), QPointF(32, 18), 14.0);
    EXPECT_EQ(flat, frameOf(QSize(64, 36), QColor(10, 200, 30)));
}

TEST(ZoomBlurTest, SmearsTowardsTheCentreAndGrowsWithDistance)
{
    // A white vertical line at x = 55 on black, centre (32, 18): pixels farther out than the line average over
    // stretches that reach back to it, so the line streaks outwards (larger x), never inwards, and more at the
    // frame's top and bottom (farther from the centre).
    QImage image = frameOf(QSize(64, 36), Qt::black);
    for (int y = 0; y < 36; ++y) {
        image.setPixel(55, y, qRgba(255, 255, 255, 255));
    }
    zoomBlur(imageView(image), QPointF(32, 18), 12.0);
    EXPECT_GT(green(pixel(image, 58, 18)), 0);
    EXPECT_EQ(green(pixel(image, 53, 18)), 0);
    EXPECT_LT(green(pixel(image, 55, 18)), 255);
    int spreadMiddle = 0;
    int spreadTop = 0;
    for (int x = 0; x < 64; ++x) {
        spreadMiddle += green(pixel(image, x, 18)) > 0 ? 1 : 0;
        spreadTop += green(pixel(image, x, 0)) > 0 ? 1 : 0;
    }
    EXPECT_GE(spreadMiddle, 3);
    EXPECT_GE(spreadTop, spreadMiddle);
    EXPECT_TRUE(isValidPremultiplied(image));
}

} // namespace
} // namespace vorlen
