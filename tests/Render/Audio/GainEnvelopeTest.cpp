#include "Render/Audio/GainEnvelope.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using Point = GainEnvelope::Point;

void expectEnvelopePoints(const GainEnvelope& envelope, const std::vector<Point>& expected)
{
    ASSERT_EQ(envelope.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(envelope.points[i].t, expected[i].t, 1e-9) << "point " << i;
        EXPECT_NEAR(envelope.points[i].g, expected[i].g, 1e-6) << "point " << i;
    }
}

// 0.2 up to t, 0.8 from t on: `after` asks for the right-hand side.
GainEnvelope::GainFunction stepAt(double t)
{
    return [t](double time, bool after) { return (after ? time >= t : time > t) ? 0.8f : 0.2f; };
}

TEST(GainEnvelopeTest, ConstantFunctionCostsOnlyTheEnds)
{
    int calls = 0;
    const GainEnvelope envelope({}, 10, [&](double, bool) {
        ++calls;
        return 0.5f;
    });
    expectEnvelopePoints(envelope, {{0, 0.5f}, {10, 0.5f}});
    // Both ends of the one span, its midpoint, and the last point.
    EXPECT_EQ(calls, 4);
}

TEST(GainEnvelopeTest, ZeroEndGivesOnePointFromTheLeft)
{
    const GainEnvelope envelope({1, 2}, 0, [](double, bool after) { return after ? 1.0f : 0.25f; });
    expectEnvelopePoints(envelope, {{0, 0.25f}});
}

TEST(GainEnvelopeTest, DropsBreakpointsOutsideTheSpanAndThinsNeighbours)
{
    // -1, 11 and NaN are dropped; 5.000001 lies within 1e-5 of 5 and goes; 0 and 10 are added; the gain is linear
    // so no refinement points appear.
    const GainEnvelope envelope({5.000001, -1, 11, kNaN, 5, 5}, 10,
                                [](double t, bool) { return static_cast<float>(t / 10); });
    expectEnvelopePoints(envelope, {{0, 0}, {5, 0.5f}, {10, 1}});
}

struct JumpCase {
    const char* name;
    double at;
};

class GainEnvelopeJumpTest : public testing::TestWithParam<JumpCase> {};

TEST_P(GainEnvelopeJumpTest, JumpBecomesAStepOneMicrosecondWide)
{
    const double b = GetParam().at;
    const GainEnvelope envelope({b}, 4, stepAt(b));
    expectEnvelopePoints(envelope, {{0, 0.2f}, {b - 1e-6, 0.2f}, {b, 0.8f}, {4, 0.8f}});
    EXPECT_FLOAT_EQ(envelope.value(b - 2e-6), 0.2f);
    EXPECT_FLOAT_EQ(envelope.value(b + 1e-6), 0.8f);
}

// b − (b − 1e-6) is a hair above 1e-6 for 1 and 3 but a hair below it for 2 and 0.5: the step must survive both.
INSTANTIATE_TEST_SUITE_P(Rows, GainEnvelopeJumpTest,
                         testing::Values(JumpCase{"atOne", 1.0}, JumpCase{"atTwo", 2.0}, JumpCase{"atThree", 3.0},
                                         JumpCase{"atHalf", 0.5}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GainEnvelopeTest, SmallJumpIsNoStep)
{
    // 0.0004 apart: below the 0.0005 threshold, so the span is simply interpolated.
    const GainEnvelope envelope({2}, 4, [](double t, bool after) { return (after ? t >= 2 : t > 2) ? 0.5004f : 0.5f; });
    EXPECT_EQ(envelope.points.size(), 3u);
}

TEST(GainEnvelopeTest, RefinesACurveWithinTolerance)
{
    // A parabola over one span: refinement adds midpoints until the chord error is at most 0.004 or the depth
    // limit is reached, so linear interpolation stays close to the curve everywhere.
    const auto curve = [](double t, bool) { return static_cast<float>(t * t); };
    const GainEnvelope envelope({}, 1, curve);
    EXPECT_GT(envelope.points.size(), 2u);
    EXPECT_LE(envelope.points.size(), 33u); // 2 ends + at most 31 interior points
    for (std::size_t i = 1; i < envelope.points.size(); ++i) {
        EXPECT_LT(envelope.points[i - 1].t, envelope.points[i].t);
        EXPECT_GE(envelope.points[i].t - envelope.points[i - 1].t, 0.002);
    }
    for (double t = 0; t <= 1; t += 0.01) {
        EXPECT_NEAR(envelope.value(t), t * t, 0.005) << "t " << t;
    }
}

TEST(GainEnvelopeTest, NonFiniteGainsAndEndAreClamped)
{
    const GainEnvelope nanGain({}, 1, [](double, bool) { return std::numeric_limits<float>::quiet_NaN(); });
    expectEnvelopePoints(nanGain, {{0, 0}, {1, 0}});
    const GainEnvelope infiniteGain({}, 1, [](double t, bool) {
        return t < 0.5 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    });
    for (const Point& p : infiniteGain.points) {
        EXPECT_TRUE(std::isfinite(p.g));
    }
    EXPECT_FLOAT_EQ(infiniteGain.points.front().g, 4);
    EXPECT_FLOAT_EQ(infiniteGain.points.back().g, 0);

    const GainEnvelope nanEnd({1}, kNaN, [](double, bool) { return 1.0f; });
    expectEnvelopePoints(nanEnd, {{0, 1}});
    const GainEnvelope infiniteEnd({1}, kInfinity, [](double, bool) { return 1.0f; });
    ASSERT_EQ(infiniteEnd.points.size(), 3u);
    EXPECT_TRUE(std::isfinite(infiniteEnd.points.back().t));
}

struct ValueCase {
    const char* name;
    double t;
    float expected;
};

class GainEnvelopeValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(GainEnvelopeValueTest, InterpolatesBetweenPoints)
{
    GainEnvelope envelope;
    envelope.points = {{1, 0}, {2, 1}, {2, 0.5f}, {4, 0.5f}};
    EXPECT_FLOAT_EQ(envelope.value(GetParam().t), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, GainEnvelopeValueTest,
                         testing::Values(ValueCase{"beforeFirst", 0, 0}, ValueCase{"atFirst", 1, 0},
                                         ValueCase{"quarterUp", 1.25, 0.25f},
                                         // The first point at or after t wins, so at 2 the ramp's end counts.
                                         ValueCase{"atDoublePoint", 2, 1}, ValueCase{"afterDoublePoint", 3, 0.5f},
                                         ValueCase{"afterLast", 9, 0.5f}, ValueCase{"nanTime", kNaN, 0.5f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GainEnvelopeTest, EmptyEnvelopeIsUnity)
{
    EXPECT_FLOAT_EQ(GainEnvelope().value(3), 1);
    EXPECT_TRUE(GainEnvelope().volumeChanges(48000).empty());
}

TEST(GainEnvelopeTest, VolumeChangesRampChangesAndSetFlatStretchesAfterThem)
{
    GainEnvelope envelope;
    // Flat at 1, ramp down to 0.5 over 1..2, flat, a step at 3 (1 µs wide: it rounds to no ticks at 1000 per
    // second and is skipped), flat at 0.2.
    envelope.points = {{0, 1}, {1, 1}, {2, 0.5f}, {3 - 1e-6, 0.5f}, {3, 0.2f}, {4, 0.2f}};
    using Change = GainEnvelope::VolumeChange;
    const std::vector<Change> expected{
        {0, 0, 1, 1},             // the first gain at 0
        {0, 0, 1, 1},             // the first span is flat and starts at the first point
        {1000, 2000, 1, 0.5f},    // the ramp
        {2000, 2000, 0.5f, 0.5f}, // flat after a change, up to 3000 (2999.999 rounded)
        {3000, 3000, 0.2f, 0.2f}, // flat after the skipped step
    };
    EXPECT_EQ(envelope.volumeChanges(1000), expected);
}

struct DuckCase {
    const char* name;
    double t;
    double expected;
};

class DuckFactorTest : public testing::TestWithParam<DuckCase> {};

TEST_P(DuckFactorTest, DipsAroundSpeech)
{
    // Speech 2..3 s, dip 0.7, attack 0.12, release 0.4.
    const DuckShape shape({{2, 3}}, 0.7, 0.4);
    EXPECT_NEAR(shape.factor(GetParam().t), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Rows, DuckFactorTest,
                         testing::Values(DuckCase{"beforeAttack", 1.0, 1}, DuckCase{"attackStart", 1.88, 1},
                                         DuckCase{"midAttack", 1.94, 0.65}, // 1 − 0.7 × 0.06 / 0.12
                                         DuckCase{"rangeStart", 2.0, 0.3}, DuckCase{"insideRange", 2.5, 0.3},
                                         DuckCase{"rangeEnd", 3.0, 0.3},
                                         DuckCase{"midRelease", 3.2, 0.65}, // 0.3 + 0.7 × 0.2 / 0.4
                                         DuckCase{"releaseEnd", 3.4, 1}, DuckCase{"afterRelease", 5.0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DuckShapeTest, SortsRangesStablyAndRaisesShortRelease)
{
    const DuckShape shape({{5, 6}, {2, 3}, {2, 2.5}}, 0.5, 0.01);
    EXPECT_EQ(shape.ranges, (std::vector<TimeRange>{{2, 3}, {2, 2.5}, {5, 6}}));
    EXPECT_DOUBLE_EQ(shape.attack, 0.12);
    EXPECT_DOUBLE_EQ(shape.release, 0.02);
    EXPECT_EQ(shape.breakpoints(),
              (std::vector<double>{2 - 0.12, 2, 3, 3 + 0.02, 2 - 0.12, 2, 2.5, 2.5 + 0.02, 5 - 0.12, 5, 6, 6 + 0.02}));
}

TEST(DuckShapeTest, OverlappingCurvesTakeTheDeeper)
{
    const DuckShape shape({{2, 3}, {3.1, 4}}, 0.7, 0.4);
    // At 3.05 the first range releases (0.3 + 0.7 × 0.05 / 0.4 = 0.3875) while the second attacks
    // (1 − 0.7 × (3.05 − 2.98) / 0.12 ≈ 0.5917): the lower wins.
    EXPECT_NEAR(shape.factor(3.05), 0.3875, 1e-12);
}

TEST(DuckShapeTest, DipIsNotClampedButNonFiniteInputIsTamed)
{
    EXPECT_NEAR(DuckShape({{1, 2}}, 1.5, 0.2).factor(1.5), -0.5, 1e-12);
    EXPECT_DOUBLE_EQ(DuckShape({}, 0.7, 0.4).factor(1), 1);

    const DuckShape tamed({{kNaN, 2}, {3, 1}, {4, kInfinity}, {1, 2}}, kNaN, kNaN);
    EXPECT_EQ(tamed.ranges, (std::vector<TimeRange>{{1, 2}}));
    EXPECT_DOUBLE_EQ(tamed.dip, 0);
    EXPECT_DOUBLE_EQ(tamed.release, 0.02);
    EXPECT_DOUBLE_EQ(tamed.factor(1.5), 1);
}

} // namespace
} // namespace vorlen
