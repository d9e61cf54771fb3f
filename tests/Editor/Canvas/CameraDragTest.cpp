/*
 * Checks how a drag of the camera picture becomes an anchor, a pair of fractions from 0 to 1. The
 * first table moves a single axis, the second maps an anchor to the nine grid positions, and the
 * last test puts both axes together.
 */
#include "Editor/Canvas/CameraDrag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// Start and expected are fractions; translation, span and snap are pixels. The span is the travel
// that stands for 1, so 0.2 + 100 / 1000 gives 0.3.
struct CameraAxisCase {
    const char* name;
    double start;
    double translation;
    double span;
    double snap;
    double expected;
};

class CameraDragAxisTest : public testing::TestWithParam<CameraAxisCase> {};

TEST_P(CameraDragAxisTest, MovesClampsAndSnaps)
{
    const CameraAxisCase& row = GetParam();
    // This comparison never accepts a NaN result, so the notANumberIsZero row proves that a real 0
    // comes out.
    EXPECT_DOUBLE_EQ(CameraDrag::axis(row.start, row.translation, row.span, row.snap), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CameraDragAxisTest,
    testing::Values(CameraAxisCase{"freeMove", 0.2, 100, 1000, 16, 0.3},
                    CameraAxisCase{"clampedAtOne", 0.9, 500, 1000, 16, 1},
                    CameraAxisCase{"clampedAtZero", 0.1, -500, 1000, 16, 0},
                    // 0.49 is 10 px from the middle of a 1000 px travel: inside a 16 px snap.
                    CameraAxisCase{"snapsToMiddle", 0.4, 90, 1000, 16, 0.5},
                    // 0.875 + 112 / 1024 = 0.984375, exactly 16 px from 1: an equal distance does not snap.
                    CameraAxisCase{"equalDistanceDoesNotSnap", 0.875, 112, 1024, 16, 0.984375},
                    CameraAxisCase{"snapsToEnd", 0.9, 90, 1000, 16, 1},
                    CameraAxisCase{"snapsToStart", 0.1, -95, 1000, 16, 0},
                    // A 20 px travel with a 16 px snap: 0.7 is 14 px from 0, which is tried before the middle.
                    CameraAxisCase{"shortTravelSettlesAtZero", 0.5, 4, 20, 16, 0},
                    CameraAxisCase{"notANumberIsZero", std::numeric_limits<double>::quiet_NaN(), 0, 1000, 16, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The exact cell is empty unless both axes lie on a grid value of 0, 0.5 or 1.
struct CameraCellCase {
    const char* name;
    QPointF anchor;
    GridPosition nearest;
    std::optional<GridPosition> exact;
};

class CameraDragCellTest : public testing::TestWithParam<CameraCellCase> {};

TEST_P(CameraDragCellTest, FindsNearestAndExactCell)
{
    const CameraCellCase& row = GetParam();
    // Each axis is doubled and rounded: 0.74 becomes 1.48 and gives the middle row, 0.75 becomes
    // 1.5 and gives the bottom one. An x of 0.25 becomes 0.5 and rounds up to the middle column.
    EXPECT_EQ(CameraDrag::nearestCell(row.anchor), row.nearest);
    EXPECT_EQ(CameraDrag::exactCell(row.anchor), row.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CameraDragCellTest,
    testing::Values(CameraCellCase{"justBelowLowerRow", QPointF(0.25, 0.74), GridPosition::center, std::nullopt},
                    CameraCellCase{"halfRoundsAway", QPointF(0.25, 0.75), GridPosition::bottom, std::nullopt},
                    CameraCellCase{"topLeftArea", QPointF(0.24, 0.2), GridPosition::topLeft, std::nullopt},
                    CameraCellCase{"exactBottom", QPointF(0.5, 1), GridPosition::bottom, GridPosition::bottom},
                    CameraCellCase{"exactTopRight", QPointF(1, 0), GridPosition::topRight, GridPosition::topRight},
                    CameraCellCase{"oneAxisFree", QPointF(0.5, 0.9), GridPosition::bottom, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CameraDragTest, AnchorTakesEachAxisOnItsOwnSpan)
{
    // x: 0 + 480 / 1600 = 0.3; y: 0.5 + 30 / 800 = 0.5375, 30 px from the middle, beyond an 8 px snap.
    const QPointF anchor = CameraDrag::anchor(QPointF(0, 0.5), QSizeF(480, 30), QSizeF(1600, 800), 8);
    // The snap is measured in pixels on each axis's own span. Here x is 480 px from the left end
    // and 320 px from the middle, so it stays free.
    EXPECT_DOUBLE_EQ(anchor.x(), 0.3);
    EXPECT_DOUBLE_EQ(anchor.y(), 0.5375);
}

} // namespace
} // namespace vorlen
