#include "Editor/Timeline/TimelineScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

TEST(TimelineScaleTest, FitHoldsTheScaleToItsBounds)
{
    EXPECT_DOUBLE_EQ(*TimelineScale::fitScale(660, 10), 60);
    EXPECT_DOUBLE_EQ(TimelineScale::contentWidth(660, 10, 60), 760);
    EXPECT_DOUBLE_EQ(*TimelineScale::fitScale(700, 3600), 1);
    EXPECT_DOUBLE_EQ(*TimelineScale::fitScale(700, 0.5), 800);
    EXPECT_FALSE(TimelineScale::fitScale(700, 0).has_value());
    EXPECT_DOUBLE_EQ(TimelineScale::contentWidth(100, 0, 12), 160);
    EXPECT_DOUBLE_EQ(TimelineScale::clamped(std::nan("")), 1);
}

TEST(TimelineScaleTest, AScaleChangeKeepsTheAnchorStill)
{
    // The playhead at 10 s, 200 from the left edge at 50 px/s: still 200 from it after doubling.
    const double offset = 10 * 50 - 200;
    const double doubled = TimelineScale::anchoredOffset(50, 100, std::nullopt, offset, 800, 10);
    EXPECT_DOUBLE_EQ(10 * 100 - doubled, 200);
    // Off screen: the time in the middle stays in the middle.
    const double middle = (400 + 2000) / 50.0;
    const double kept = TimelineScale::anchoredOffset(50, 100, std::nullopt, 2000, 800, 100);
    EXPECT_DOUBLE_EQ(middle * 100 - kept, 400);
    // A pointer anchor wins; zooming out near the start lands at 0.
    EXPECT_DOUBLE_EQ(TimelineScale::anchoredOffset(50, 100, 100.0, 0, 800, 10), 100);
    EXPECT_DOUBLE_EQ(TimelineScale::anchoredOffset(100, 10, std::nullopt, 50, 800, 0), 0);
}

TEST(TimelineScaleTest, ThePlayingPlayheadIsFollowedNearTheRightEdge)
{
    EXPECT_FALSE(TimelineScale::followOffset(5, 100, 0, 800).has_value());
    EXPECT_DOUBLE_EQ(*TimelineScale::followOffset(7.5, 100, 0, 800), 670);
    EXPECT_DOUBLE_EQ(*TimelineScale::followOffset(1, 100, 500, 800), 20);
}

struct RulerCase {
    double pixelsPerSecond;
    double step;
    double tick;
    const char* label;
};

class RulerStepTest : public testing::TestWithParam<RulerCase> {};

TEST_P(RulerStepTest, LabelsNeverCloserThanSeventy)
{
    const RulerCase& row = GetParam();
    EXPECT_DOUBLE_EQ(TimelineScale::rulerStep(row.pixelsPerSecond), row.step);
    EXPECT_EQ(TimelineScale::rulerLabel(row.tick, row.step), QString::fromUtf8(row.label));
}

INSTANTIATE_TEST_SUITE_P(Rows, RulerStepTest,
                         testing::Values(RulerCase{800, 0.1, 0.1, "0:00.1"}, RulerCase{800, 0.1, 65.5, "1:05.5"},
                                         RulerCase{282, 0.25, 0.25, "0:00.25"}, RulerCase{282, 0.25, 0.75, "0:00.75"},
                                         RulerCase{282, 0.25, 1, "0:01.00"}, RulerCase{140, 0.5, 0.5, "0:00.5"},
                                         RulerCase{100, 1, 2, "0:02"}, RulerCase{20, 5, 65, "1:05"},
                                         RulerCase{1, 120, 3720, "62:00"}, RulerCase{0.05, 900, 0, "0:00"}));

TEST(TimelineScaleTest, WheelStepsZoomByTheirKind)
{
    EXPECT_NEAR(*TimelineScale::wheelFactor(1, false), 1.1275, 1e-4);
    EXPECT_NEAR(*TimelineScale::wheelFactor(-1, false), 0.8869, 1e-4);
    EXPECT_NEAR(*TimelineScale::wheelFactor(90, true), 1.6161, 1e-4);
    EXPECT_FALSE(TimelineScale::wheelFactor(0, true).has_value());
}

} // namespace
} // namespace vorlen
