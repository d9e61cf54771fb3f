#include "Platform/Capture/ScreenSource.h"

#include <QRect>
#include <QRectF>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

struct PixelAreaCase {
    const char* name;
    QRectF points;
    double pixelsPerPoint;
    QRect pixels;
};

class PixelAreaTest : public testing::TestWithParam<PixelAreaCase> {};

TEST_P(PixelAreaTest, PointsBecomeTheScreensPixels)
{
    EXPECT_EQ(pixelArea(GetParam().points, GetParam().pixelsPerPoint), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PixelAreaTest,
    testing::Values(PixelAreaCase{"onePixelAPoint", QRectF(10, 20, 640, 400), 1, QRect(10, 20, 640, 400)},
                    PixelAreaCase{"doubled", QRectF(10, 20, 641, 401), 2, QRect(20, 40, 1282, 802)},
                    // 10.5 * 1.5 = 15.75 and 20.25 * 1.5 = 30.375 round down; 100.5 * 1.5 = 150.75 too.
                    PixelAreaCase{"fractionalScale", QRectF(10.5, 20.25, 100.5, 33.5), 1.5, QRect(15, 30, 150, 50)},
                    // A display left of or above the primary one: the corner rounds down, away from zero.
                    PixelAreaCase{"negativeCorner", QRectF(-0.5, -10.25, 8, 8), 2, QRect(-1, -21, 16, 16)},
                    PixelAreaCase{"tinyAreaKeepsTwoByTwo", QRectF(5, 5, 0.4, 0), 2, QRect(10, 10, 2, 2)}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
