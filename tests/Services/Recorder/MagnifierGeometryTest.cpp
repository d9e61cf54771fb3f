/*
 * Checks the magnifier's arithmetic: how zoom sets the side of the source square, and how that
 * square stays on the screen.
 */
#include "Services/Recorder/MagnifierGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

TEST(MagnifierGeometryTest, ZoomGivesTheSideOfTheSquareShown)
{
    using namespace MagnifierGeometry;
    // The side is 200 divided by the zoom, so 2 gives 100 and 8 gives 25.
    EXPECT_DOUBLE_EQ(side(zoom(2.0)), 100);
    EXPECT_NEAR(side(zoom(1.0)), 166.667, 1e-3) << "below 1.2 acts as 1.2";
    EXPECT_DOUBLE_EQ(side(zoom(8.0)), 25);
    EXPECT_DOUBLE_EQ(zoom(std::nan("")), 2.0);
    EXPECT_EQ(pixelSide(1), 200);
    EXPECT_EQ(pixelSide(2), 400);
}

TEST(MagnifierGeometryTest, TheSquareIsCentredOnThePointerAndStopsAtTheScreenEdges)
{
    using namespace MagnifierGeometry;
    const QRectF screen(0, 0, 1920, 1080);
    EXPECT_EQ(sourceSquare(QPointF(500, 400), screen, 100), QRectF(450, 350, 100, 100));
    EXPECT_EQ(sourceSquare(QPointF(10, 400), screen, 100), QRectF(0, 350, 100, 100));
    // Centring would start at 1865 and 1025; the far edges limit it to 1920 - 100 and 1080 - 100.
    EXPECT_EQ(sourceSquare(QPointF(1915, 1075), screen, 100), QRectF(1820, 980, 100, 100));
    // A second screen to the right.
    EXPECT_EQ(sourceSquare(QPointF(1925, 20), QRectF(1920, 0, 1280, 1024), 100), QRectF(1920, 0, 100, 100));
}

} // namespace
} // namespace vorlen
