#include "Recorder/AreaControlBar.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(AreaControlBar, GoesUnderAboveOrInsideTheSelection)
{
    const QRectF screen(0, 0, 1280, 720);
    // Room below: 12 points under the selection (the bar's card starts 24 points into its 96-point panel).
    EXPECT_EQ(AreaControlBar::origin(QRectF(200, 300, 400, 200), screen), QPointF(150, 216));
    // At the bottom edge: above the selection.
    EXPECT_EQ(AreaControlBar::origin(QRectF(200, 20, 400, 200), screen), QPointF(150, 234));
    // Full height: inside, near its bottom.
    EXPECT_EQ(AreaControlBar::origin(QRectF(0, 0, 1280, 720), screen), QPointF(390, 20));
    // Kept on the display at both sides.
    EXPECT_EQ(AreaControlBar::origin(QRectF(0, 300, 100, 100), screen).x(), 0);
    EXPECT_EQ(AreaControlBar::origin(QRectF(1200, 300, 80, 100), screen).x(), 780);
}

} // namespace
} // namespace vorlen
