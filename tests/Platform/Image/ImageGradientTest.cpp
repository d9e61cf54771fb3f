#include "Platform/Image/Checkerboard.h"
#include "Platform/Image/Gradient.h"

#include "Platform/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using namespace testing_support;

TEST(GradientTest, LinearRunsFromStartColourToEndColourAlongItsDirection)
{
    // Red at the top edge's middle, blue at the bottom edge's: rows vary, columns do not.
    QImage image = frameOf(QSize(64, 36));
    fillLinearGradient(imageView(image), QPointF(32, 0), Qt::red, QPointF(32, 36), Qt::blue);
    // Row 0 samples y = 0.5: t = 0.5 ÷ 36.
    EXPECT_GT(red(pixel(image, 0, 0)), 250);
    EXPECT_LT(blue(pixel(image, 0, 0)), 5);
    EXPECT_GT(blue(pixel(image, 63, 35)), 250);
    EXPECT_EQ(pixel(image, 0, 17), pixel(image, 63, 17));
    EXPECT_NEAR(red(pixel(image, 10, 17)), 131, 1); // t = 17.5 ÷ 36: red 255 × (1 − 0.486) = 131
    EXPECT_GT(red(pixel(image, 5, 10)), red(pixel(image, 5, 20)));
}

TEST(GradientTest, LinearHoldsItsEndColoursBeyondTheEnds)
{
    QImage image = frameOf(QSize(40, 4));
    fillLinearGradient(imageView(image), QPointF(10, 0), Qt::black, QPointF(30, 0), Qt::white);
    EXPECT_EQ(pixel(image, 0, 0), 0xff000000u);
    EXPECT_EQ(pixel(image, 9, 3), 0xff000000u);
    EXPECT_EQ(pixel(image, 30, 0), 0xffffffffu);
    EXPECT_EQ(pixel(image, 39, 0), 0xffffffffu);
    EXPECT_NEAR(green(pixel(image, 19, 0)), 121, 1); // x = 19.5: t = 9.5 ÷ 20

    fillLinearGradient(imageView(image), QPointF(5, 5), Qt::red, QPointF(5, 5), Qt::blue);
    EXPECT_EQ(pixel(image, 39, 3), 0xffff0000u);
}

TEST(GradientTest, RadialFadesAColourToItsTransparentSelfWithoutDarkening)
{
    QImage image = frameOf(QSize(41, 41));
    fillRadialGradient(imageView(image), QPointF(20.5, 20.5), 0, QColor(255, 128, 0, 255), 20, QColor(255, 128, 0, 0));
    EXPECT_EQ(pixel(image, 20, 20), 0xffff8000u);
    EXPECT_EQ(pixel(image, 0, 0), 0u);
    // Halfway out the colour is half as strong and keeps its hue: red stays twice green.
    const uint32_t half = pixel(image, 30, 20); // distance 10
    EXPECT_NEAR(alpha(half), 128, 2);
    EXPECT_NEAR(red(half), 2 * green(half), 2);
    EXPECT_TRUE(isValidPremultiplied(image));
}

TEST(CheckerboardTest, AlternatesSquaresFromThePhase)
{
    QImage image = frameOf(QSize(64, 36));
    const QColor light = QColor::fromRgbF(0.82f, 0.82f, 0.82f);
    const QColor dark = QColor::fromRgbF(0.62f, 0.62f, 0.62f);
    fillCheckerboard(imageView(image), 8, light, dark);
    EXPECT_EQ(green(pixel(image, 0, 0)), 209);
    EXPECT_EQ(green(pixel(image, 7, 7)), 209);
    EXPECT_EQ(green(pixel(image, 8, 0)), 158);
    EXPECT_EQ(green(pixel(image, 0, 8)), 158);
    EXPECT_EQ(green(pixel(image, 8, 8)), 209);
    EXPECT_EQ(green(pixel(image, 63, 35)), 158); // square (7, 4): odd

    fillCheckerboard(imageView(image), 8, light, dark, QPoint(4, 0));
    EXPECT_EQ(green(pixel(image, 3, 0)), 158); // square −1 to the left of the phase
    EXPECT_EQ(green(pixel(image, 4, 0)), 209);
}

} // namespace
} // namespace vorlen
