#include "Services/Recording/CaptureGeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using namespace CaptureGeometry;

struct PixelCase {
    const char* name;
    QSizeF points;
    double scale;
    int limit;
    QSize expected;
};

class PixelSizeTest : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelSizeTest, EvenAndWithinTheLimit)
{
    const PixelCase& row = GetParam();
    EXPECT_EQ(pixelSize(row.points, row.scale, row.limit), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PixelSizeTest,
    testing::Values(PixelCase{"underLimit", {1512, 982}, 2, 4096, {3024, 1964}},
                    PixelCase{
                        "scaledDown", {1512, 982}, 2, 2560, {2560, 1662}}, // 1964 × 2560 / 3024 = 1662.6, down to even
                    PixelCase{"tinyBecomesTwo", {0.4, 0.4}, 2, 4096, {2, 2}},
                    PixelCase{"oddRoundedDown", {101, 51}, 1, 4096, {100, 50}},
                    PixelCase{"portraitLongEdge", {500, 2000}, 1, 1000, {250, 1000}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaptureGeometryTest, FlipsAndLocalises)
{
    EXPECT_EQ(flippedRect(QRectF(10, 20, 100, 50), 1000), QRectF(10, 930, 100, 50));
    EXPECT_EQ(flippedRect(flippedRect(QRectF(10, 20, 100, 50), 1000), 1000), QRectF(10, 20, 100, 50));
    // A second display above the first: its top left is (1000, 1800) in the upward space.
    EXPECT_EQ(displayLocalRect(QRectF(1100, 1500, 200, 100), QRectF(1000, 1000, 1600, 800)),
              QRectF(100, 200, 200, 100));
}

TEST(CaptureGeometryTest, SnapsEachEdgeToTheNearestGuide)
{
    const Guides guides{{100, 300}, {50}};
    // maxX 298 snaps to 300, maxY 147 finds no guide.
    EXPECT_EQ(snap(QRectF(98, 47, 200, 100), guides, 5), QRectF(100, 50, 200, 97));
    EXPECT_EQ(snap(QRectF(98, 47, 200, 100), guides, 0), QRectF(98, 47, 200, 100));
    // On equal distance the earlier guide wins.
    EXPECT_EQ(snap(QRectF(102, 0, 100, 100), Guides{{100, 104}, {}}, 5), QRectF(100, 0, 102, 100));
    // Both vertical edges would land on 100: width 0, so nothing snaps.
    EXPECT_EQ(snap(QRectF(98, 47, 4, 100), Guides{{100}, {}}, 5), QRectF(98, 47, 4, 100));
}

TEST(CaptureGeometryTest, FitsAnAspectInsideBounds)
{
    const QRectF bounds(0, 0, 1000, 1000);
    EXPECT_EQ(fit(QRectF(0, 0, 400, 400), 2, bounds), QRectF(0, 100, 400, 200));
    EXPECT_EQ(fit(QRectF(900, 900, 200, 200), 1, bounds), QRectF(800, 800, 200, 200));
    EXPECT_EQ(fit(QRectF(10, 10, 50, 50), 0, bounds), QRectF(10, 10, 50, 50));
    // Too tall for the bounds: the height gives way, then the width follows the aspect.
    EXPECT_EQ(fit(QRectF(0, 0, 900, 900), 0.5, QRectF(0, 0, 1000, 400)), QRectF(350, 0, 200, 400));
    // Fractions widen to whole points: 100 / 3 = 33.33 high from 33.33 to 66.67, so 33 to 67.
    EXPECT_EQ(fit(QRectF(0, 0, 100, 100), 3, bounds), QRectF(0, 33, 100, 34));
}

struct LetterboxCase {
    const char* name;
    QSize picture;
    QSize frame;
    QRect expected;
};

class LetterboxTest : public testing::TestWithParam<LetterboxCase> {};

TEST_P(LetterboxTest, ScalesThePictureWholeWithItsAspectBetweenBars)
{
    EXPECT_EQ(letterboxRect(GetParam().picture, GetParam().frame), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LetterboxTest,
    testing::Values(
        // 1600 x 1200 into 1280 x 720: the height limits, 0.6 -> 960 x 720, bars of 160 at the sides.
        LetterboxCase{"tallerDisplayGetsSideBars", {1600, 1200}, {1280, 720}, {160, 0, 960, 720}},
        // 1280 x 1024 into 1280 x 720: 0.703125 -> 900 x 720, centred at (1280 - 900) / 2 = 190.
        LetterboxCase{"squarerDisplayGetsSideBars", {1280, 1024}, {1280, 720}, {190, 0, 900, 720}},
        // 1920 x 600 into 1280 x 720: the width limits, 2/3 -> 1280 x 400, bars of 160 above and below.
        LetterboxCase{"widerDisplayGetsTopAndBottomBars", {1920, 600}, {1280, 720}, {0, 160, 1280, 400}},
        LetterboxCase{"sameShapeFillsTheFrame", {1920, 1080}, {1280, 720}, {0, 0, 1280, 720}},
        // 1281 x 721 at 720 / 721 is 1279.2 x 720: a bar under a pixel is no bar.
        LetterboxCase{"oddPixelFillsTheFrame", {1281, 721}, {1280, 720}, {0, 0, 1280, 720}},
        LetterboxCase{"emptyPictureFillsTheFrame", {0, 0}, {1280, 720}, {0, 0, 1280, 720}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
