/*
 * Checks the easing curves at hand-computed points, at and beyond the ends of their range, and on
 * a fine grid between them. A small enum and one dispatch function let the same table-driven tests
 * run over each curve and zoom motion. Value rows compare within a tolerance, while the end rows
 * demand exact results.
 */
#include "Render/Easing.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace vorlen {
namespace {

enum class Curve { smooth, zoomIn, zoomOut };

// The motion has no effect on Curve::smooth, so its rows may name any. The switch handles each
// enumerator; a value outside the enum would reach the NaN below, which fails each comparison made
// in these tests.
double evaluate(Curve curve, ZoomMotion motion, double x)
{
    switch (curve) {
    case Curve::smooth:
        return Easing::smooth(x);
    case Curve::zoomIn:
        return Easing::zoomIn(x, motion);
    case Curve::zoomOut:
        return Easing::zoomOut(x, motion);
    }
    return kNaN;
}

struct EasingCase {
    const char* name;
    Curve curve;
    ZoomMotion motion;
    double progress;
    double expected;
};

// Three tables instantiate this suite under different prefixes, which is why a row name such as
// stableQuarter may appear in more than one of them.
class EasingValueTest : public testing::TestWithParam<EasingCase> {};

TEST_P(EasingValueTest, MatchesTheCurve)
{
    const EasingCase& row = GetParam();
    // The tolerance is half a unit in the sixth decimal, which suits expected values rounded to
    // six places, such as 0.468951.
    EXPECT_NEAR(evaluate(row.curve, row.motion, row.progress), row.expected, 5e-7);
}

// smooth(x) = x³(x(6x − 15) + 10); smooth(0.25) = 0.015625 × 6.625, smooth(0.75) = 0.421875 × 2.125.
INSTANTIATE_TEST_SUITE_P(Smooth, EasingValueTest,
                         testing::Values(EasingCase{"quarter", Curve::smooth, ZoomMotion::stable, 0.25, 0.103515625},
                                         EasingCase{"half", Curve::smooth, ZoomMotion::stable, 0.5, 0.5},
                                         EasingCase{"threeQuarters", Curve::smooth, ZoomMotion::stable, 0.75,
                                                    0.896484375}),
                         [](const auto& row) { return std::string(row.param.name); });

// stable in: 1 − (1 − x)³. bouncy in with b = x − 1: 1 + 2.2b³ + 1.2b²; at 0.25: 1 − 0.928125 + 0.675; at 0.5:
// 1 − 0.275 + 0.3; at 0.75: 1 − 0.034375 + 0.075; at 7/11 (b = −4/11, the peak): 1 + 70.4/1331. fluid in is smooth.
INSTANTIATE_TEST_SUITE_P(
    ZoomIn, EasingValueTest,
    testing::Values(EasingCase{"stableQuarter", Curve::zoomIn, ZoomMotion::stable, 0.25, 0.578125},
                    EasingCase{"stableHalf", Curve::zoomIn, ZoomMotion::stable, 0.5, 0.875},
                    EasingCase{"stableThreeQuarters", Curve::zoomIn, ZoomMotion::stable, 0.75, 0.984375},
                    EasingCase{"fluidQuarter", Curve::zoomIn, ZoomMotion::fluid, 0.25, 0.103515625},
                    EasingCase{"bouncyQuarter", Curve::zoomIn, ZoomMotion::bouncy, 0.25, 0.746875},
                    EasingCase{"bouncyHalf", Curve::zoomIn, ZoomMotion::bouncy, 0.5, 1.025},
                    EasingCase{"bouncyThreeQuarters", Curve::zoomIn, ZoomMotion::bouncy, 0.75, 1.040625},
                    EasingCase{"bouncyFirstReachesOne", Curve::zoomIn, ZoomMotion::bouncy, 5.0 / 11, 1.0},
                    EasingCase{"bouncyPeak", Curve::zoomIn, ZoomMotion::bouncy, 7.0 / 11, 1.0528925619834711}),
    [](const auto& row) { return std::string(row.param.name); });

// stable out: 1 − (1 − x)^2.2, e.g. 1 − 0.75^2.2 = 1 − 0.531049. fluid and bouncy out are smooth, so bouncy out
// differs from bouncy in.
INSTANTIATE_TEST_SUITE_P(
    ZoomOut, EasingValueTest,
    testing::Values(EasingCase{"stableQuarter", Curve::zoomOut, ZoomMotion::stable, 0.25, 0.468951},
                    EasingCase{"stableHalf", Curve::zoomOut, ZoomMotion::stable, 0.5, 0.782362},
                    EasingCase{"stableThreeQuarters", Curve::zoomOut, ZoomMotion::stable, 0.75, 0.952634},
                    EasingCase{"fluidQuarter", Curve::zoomOut, ZoomMotion::fluid, 0.25, 0.103515625},
                    EasingCase{"bouncyQuarter", Curve::zoomOut, ZoomMotion::bouncy, 0.25, 0.103515625},
                    EasingCase{"bouncyHalf", Curve::zoomOut, ZoomMotion::bouncy, 0.5, 0.5}),
    [](const auto& row) { return std::string(row.param.name); });

struct CurveAndMotion {
    const char* name;
    Curve curve;
    ZoomMotion motion;
};

class EasingEndsTest : public testing::TestWithParam<CurveAndMotion> {};

// The ends must be exact, so evaluating the formulas there is not enough: the bouncy one gives 1 −
// 2.2 + 1.2 at 0, where rounding can leave a tiny remainder. Beyond the ends it matters more:
// stable zoom out at 1.5 would raise −0.5 to the power 2.2, which is NaN. NaN progress counts as
// 0.
TEST_P(EasingEndsTest, ClampsItsProgressToZeroAndOne)
{
    const CurveAndMotion& row = GetParam();
    for (const double below : {0.0, -0.5, -1e300, -std::numeric_limits<double>::infinity(), kNaN}) {
        EXPECT_EQ(evaluate(row.curve, row.motion, below), 0.0) << below;
    }
    for (const double above : {1.0, 1.5, 1e300, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(evaluate(row.curve, row.motion, above), 1.0) << above;
    }
}

// Samples 1001 evenly spaced points, ends included. The bouncy zoom in peaks at about 1.0529 near
// 7/11 = 0.636, so the grid comes close enough to see it pass 1.05. Even that curve must not drop
// below 0.
TEST_P(EasingEndsTest, StaysWithinZeroAndOneExceptTheBouncyZoomIn)
{
    const CurveAndMotion& row = GetParam();
    const bool overshoots = row.curve == Curve::zoomIn && row.motion == ZoomMotion::bouncy;
    double highest = 0;
    for (int step = 0; step <= 1000; ++step) {
        const double value = evaluate(row.curve, row.motion, step / 1000.0);
        EXPECT_GE(value, 0.0);
        // std::max keeps the old value when the new one is NaN, so it is the check above that
        // catches a NaN.
        highest = std::max(highest, value);
    }
    if (overshoots) {
        EXPECT_GT(highest, 1.05);
    } else {
        EXPECT_LE(highest, 1.0);
    }
}

// Smooth appears once because it does not depend on the motion; both zoom directions appear with
// each of the three motions.
INSTANTIATE_TEST_SUITE_P(EveryCurve, EasingEndsTest,
                         testing::Values(CurveAndMotion{"smooth", Curve::smooth, ZoomMotion::stable},
                                         CurveAndMotion{"zoomInStable", Curve::zoomIn, ZoomMotion::stable},
                                         CurveAndMotion{"zoomInFluid", Curve::zoomIn, ZoomMotion::fluid},
                                         CurveAndMotion{"zoomInBouncy", Curve::zoomIn, ZoomMotion::bouncy},
                                         CurveAndMotion{"zoomOutStable", Curve::zoomOut, ZoomMotion::stable},
                                         CurveAndMotion{"zoomOutFluid", Curve::zoomOut, ZoomMotion::fluid},
                                         CurveAndMotion{"zoomOutBouncy", Curve::zoomOut, ZoomMotion::bouncy}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
