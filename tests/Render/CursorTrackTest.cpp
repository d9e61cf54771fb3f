/*
 * Feeds literal sample lists to CursorTrack and checks the paths it derives from them and the
 * answers it gives for a moment in time. Samples are filtered, sorted by time and resampled at a
 * fixed rate into a raw path; the smoothed and camera paths have the same number of points. The
 * static steps (spring, dead zone, camera path, clicks) are also called directly with tiny inputs,
 * so that their numbers can be worked out by hand. Small helpers build samples and compare points,
 * either within a tolerance or bit for bit. Tables of named rows drive the parameterised tests,
 * and one fixture with a single jump serves both the idle time and the idle fade.
 */
#include "Render/CursorTrack.h"

#include "Core/Document/CursorSettings.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

CursorSample at(double t, double x, double y, std::optional<QString> shape = std::nullopt)
{
    return CursorSample{t, x, y, std::move(shape)};
}

// The ASSERT keeps an empty optional from being dereferenced. It leaves only this helper, so the
// calling test runs on after a failure.
void expectPoint(const std::optional<QPointF>& actual, double x, double y, double tolerance = 1e-12)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->x(), x, tolerance);
    EXPECT_NEAR(actual->y(), y, tolerance);
}

// The sizes are compared first because the loop indexes both vectors by the length of the first.
// The tolerance absorbs rounding in the resampling and in the decimals written as expected values.
void expectPoints(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << "point " << i;
    }
}

// Compares coordinates with == on the doubles, because QPointF's own operator== is a fuzzy
// comparison and would hide small differences. The four-iterator std::equal also returns false
// when the lengths differ.
bool exactlyEqual(const std::vector<QPointF>& a, const std::vector<QPointF>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

// States what a track without usable samples answers: no position, camera or fade value, zero for
// the measured quantities, and the arrow as the shape.
void expectEmpty(const CursorTrack& track)
{
    EXPECT_TRUE(track.isEmpty());
    EXPECT_EQ(track.rate(), 60);
    EXPECT_EQ(track.start(), 0);
    EXPECT_FALSE(track.position(1, true).has_value());
    EXPECT_FALSE(track.position(1, false).has_value());
    EXPECT_FALSE(track.cameraPosition(1).has_value());
    EXPECT_EQ(track.speed(1), 0);
    EXPECT_EQ(track.idleTime(1), 0);
    EXPECT_EQ(track.shape(1), QStringLiteral("arrow"));
    CursorSettings settings;
    EXPECT_FALSE(track.idleFade(1, settings).has_value());
}

TEST(CursorTrackTest, WithoutSamplesIsEmpty)
{
    // Asks for 120 per second, yet expectEmpty demands 60: an empty track does not keep the
    // requested rate, which is what lets it equal CursorTrack::empty().
    const CursorTrack track(std::vector<CursorSample>{}, 0.6, ZoomMotion::stable, 120);
    expectEmpty(track);
    EXPECT_EQ(track, CursorTrack::empty());
}

// The name becomes part of the test name, so it must be unique within its table and hold only
// letters, digits and underscores.
struct BadSampleCase {
    const char* name;
    CursorSample sample;
};

class UnusableSampleTest : public testing::TestWithParam<BadSampleCase> {};

TEST_P(UnusableSampleTest, IsDropped)
{
    const CursorSample good1 = at(1, 0.2, 0.4);
    const CursorSample good2 = at(2, 0.6, 0.8);
    // Alone, the bad sample must leave the same state as no samples at all.
    expectEmpty(CursorTrack({GetParam().sample}, 0.6, ZoomMotion::stable));
    // Placed between two good samples, the bad one must leave no trace in the result. The rows
    // with a bad position use 1.5 s, between the good times 1 and 2, so a kept sample would bend
    // the path there.
    const CursorTrack withBad({good1, GetParam().sample, good2}, 0.6, ZoomMotion::fluid);
    EXPECT_EQ(withBad, CursorTrack({good1, good2}, 0.6, ZoomMotion::fluid));
}

INSTANTIATE_TEST_SUITE_P(Rows, UnusableSampleTest,
                         testing::Values(BadSampleCase{"timeNaN", at(kNaN, 0.5, 0.5)},
                                         BadSampleCase{"timeInfinite", at(kInfinity, 0.5, 0.5)},
                                         BadSampleCase{"timeNegative", at(-1, 0.5, 0.5)},
                                         BadSampleCase{"timeBeyondADay", at(1e9, 0.5, 0.5)},
                                         BadSampleCase{"xInfinite", at(1.5, kInfinity, 0.5)},
                                         BadSampleCase{"yNaN", at(1.5, 0.5, kNaN)},
                                         BadSampleCase{"positionAbsurd", at(1.5, 0.5, -1e6)}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CursorTrackTest, OneInstantGivesOnePointAndNoShapes)
{
    const CursorTrack single({at(2.5, 0.3, 0.7, QStringLiteral("ibeam"))}, 0.6, ZoomMotion::bouncy, 120);
    EXPECT_EQ(single.rate(), 120);
    EXPECT_EQ(single.start(), 2.5);
    // Pointers are listed because an initializer list of the vectors themselves would copy them.
    for (const auto* path : {&single.raw(), &single.smooth(), &single.camera()}) {
        expectPoints(*path, {QPointF(0.3, 0.7)});
    }
    // The sample names ibeam, but a track of one instant records no shape change, so the lookup
    // below falls back to the arrow.
    EXPECT_TRUE(single.shapes().empty());
    EXPECT_EQ(single.shape(3), QStringLiteral("arrow"));
    expectPoint(single.position(0, true), 0.3, 0.7);
    expectPoint(single.cameraPosition(100), 0.3, 0.7);

    // Several samples at one time: the first given wins.
    const CursorTrack sameTime({at(1, 0.1, 0.2), at(1, 0.8, 0.9)}, 0.6, ZoomMotion::stable);
    // This differs from a longer track, where the last of several samples at one time sets the
    // position at that time.
    expectPoints(sameTime.raw(), {QPointF(0.1, 0.2)});
}

TEST(CursorTrackTest, ResamplesLinearlyAtTheRate)
{
    // 1.0 s (0.2, 0.6) to 1.25 s (0.5, 0.0) at 100 per second: 26 points; point k is 0.04 k of the way.
    const CursorTrack track({at(1.25, 0.5, 0.0), at(1.0, 0.2, 0.6)}, 0, ZoomMotion::stable, 100);
    // The later sample was given first, so a start of 1.0 also shows that the samples were sorted.
    EXPECT_EQ(track.rate(), 100);
    EXPECT_EQ(track.start(), 1.0);
    // 0.25 s × 100 gives 25 steps and so 26 points. It is an ASSERT because the next statement
    // reads up to index 25.
    ASSERT_EQ(track.raw().size(), 26u);
    // Point 10 is 0.4 of the way: x = 0.2 + 0.4 × 0.3 = 0.32 and y = 0.6 − 0.4 × 0.6 = 0.36.
    expectPoints({track.raw()[10], track.raw()[20], track.raw()[25]},
                 {QPointF(0.32, 0.36), QPointF(0.44, 0.12), QPointF(0.5, 0.0)});
    // Half-way between points 10 and 11: (0.32, 0.36) and (0.332, 0.336).
    expectPoint(track.position(1.105, false), 0.326, 0.348, 1e-9);
    expectPoint(track.position(1.2, false), 0.44, 0.12, 1e-9); // start + 20 / rate is point 20
}

TEST(CursorTrackTest, TimesOutsideTheTrackClampToItsEnds)
{
    const CursorTrack track({at(1.0, 0.2, 0.6), at(1.25, 0.5, 0.0)}, 0, ZoomMotion::stable, 100);
    // NaN fails every ordered comparison, so it needs a defined side: it counts as before the
    // start.
    for (const double before : {0.0, 0.999, -kInfinity, kNaN}) {
        expectPoint(track.position(before, false), 0.2, 0.6);
    }
    // Turning 1e300 or infinity straight into an integer index would be undefined behaviour, so
    // the clamp has to come before any such conversion.
    for (const double after : {1.25, 7.0, 1e300, kInfinity}) {
        expectPoint(track.position(after, false), 0.5, 0.0);
    }
}

TEST(CursorTrackTest, SortsByTimeKeepingTheOrderOfEqualTimes)
{
    const CursorSample a = at(0, 0, 0);
    const CursorSample b = at(1, 1, 0);
    const CursorSample c = at(1, 0, 1);
    const CursorSample d = at(2, 1, 1);
    const CursorTrack inOrder({a, b, c, d}, 0.6, ZoomMotion::stable, 60);
    // The input is shuffled, but b still comes before c, so a stable sort restores exactly a, b,
    // c, d. A sort that swapped equal times would give a different path.
    EXPECT_EQ(CursorTrack({d, b, a, c}, 0.6, ZoomMotion::stable, 60), inOrder);

    // Of b and c at 1 s, the later given is the position at 1 s; the one before is the way there.
    expectPoints({inOrder.raw()[59], inOrder.raw()[60]}, {QPointF(59.0 / 60, 0), QPointF(0, 1)});
    // Now c is given before b, so the path heads for c and reaches y = 59/60 at point 59, then
    // stands at b from point 60, which is exactly 1 s.
    const CursorTrack swapped({d, c, a, b}, 0.6, ZoomMotion::stable, 60);
    expectPoints({swapped.raw()[59], swapped.raw()[60]}, {QPointF(0, 59.0 / 60), QPointF(1, 0)});
}

// NaN and 0 fall back to 120, while other rates are held between 60 and 1000. The lower bound
// matters because the springs advance in fixed steps: smoothing 0.6 gives ω = 40 − 34 × 0.6 =
// 19.6, so at 10 per second ω × dt is 1.96 and the steps would diverge, while at 60 it is about
// 0.33.
TEST(CursorTrackTest, HoldsTheRateWhereTheSpringsStayStable)
{
    const std::vector<CursorSample> samples{at(0, 0, 0), at(1, 1, 1)};
    EXPECT_EQ(CursorTrack(samples, 0.6, ZoomMotion::stable, kNaN).rate(), 120);
    EXPECT_EQ(CursorTrack(samples, 0.6, ZoomMotion::stable, 0).rate(), 120);
    EXPECT_EQ(CursorTrack(samples, 0.6, ZoomMotion::stable, 10).rate(), 60);
    EXPECT_EQ(CursorTrack(samples, 0.6, ZoomMotion::stable, 5000).rate(), 1000);
    EXPECT_EQ(CursorTrack(samples, 0.6, ZoomMotion::stable, 5000).raw().size(), 1001u);
}

TEST(CursorTrackTest, AStrayTimestampCannotGrowTheTrackBeyondItsLimit)
{
    // One second of ordinary samples at rest, followed by a single sample a day later.
    std::vector<CursorSample> samples;
    for (int i = 0; i <= 60; ++i) {
        samples.push_back(at(i / 60.0, 0.5, 0.5));
    }
    // The limit itself is still an accepted time. Were this sample dropped, the track would last
    // one second and never come near the point limit.
    samples.push_back(at(RecordingEvents::kMaxRecordingSeconds, 0.9, 0.1));
    const CursorTrack track(samples, 0.6, ZoomMotion::stable);
    // A day at 120 per second would be 10 million points; the rate drops to 60 and the path stops at the limit.
    EXPECT_EQ(track.rate(), CursorTrack::kMinRate);
    EXPECT_EQ(track.raw().size(), CursorTrack::kMaxPathPoints);
    EXPECT_EQ(track.smooth().size(), CursorTrack::kMaxPathPoints);
    EXPECT_EQ(track.camera().size(), CursorTrack::kMaxPathPoints);
    // The path ends before this time, so the lookup clamps to the last point. Only finiteness is
    // checked, since that point lies somewhere on the way to the stray sample.
    const std::optional<QPointF> end = track.position(RecordingEvents::kMaxRecordingSeconds, true);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(std::isfinite(end->x()) && std::isfinite(end->y()));
}

TEST(CursorTrackTest, LightSmoothingLeavesThePathAndHeavySmoothingSaturates)
{
    const std::vector<CursorSample> samples{at(0, 0, 0), at(0.5, 0.7, 0.2), at(1, 0.1, 0.9)};
    // 0.01 still counts as no smoothing, and so do negative values and NaN.
    for (const double light : {0.01, 0.0, -1.0, kNaN}) {
        const CursorTrack track(samples, light, ZoomMotion::stable);
        // Even a stiff spring lags behind a moving target, so bit-for-bit equality means that the
        // raw path is taken over without running the spring.
        EXPECT_TRUE(exactlyEqual(track.smooth(), track.raw())) << light;
    }
    // Smoothing above 1 is held at 1. Unclamped, 5 would give ω = 40 − 34 × 5 = −130.
    const CursorTrack one(samples, 1, ZoomMotion::stable);
    EXPECT_TRUE(exactlyEqual(one.smooth(), CursorTrack(samples, 5, ZoomMotion::stable).smooth()));
    EXPECT_FALSE(exactlyEqual(one.smooth(), one.raw()));
}

// The output starts on the first target with zero velocity, and each later point takes one step
// toward the target of the same index. The velocity is updated first and the position then moves
// by the new velocity; the other order would leave the second point at the origin. The stiffness
// is ω² and the damping 2ω.
TEST(CursorTrackTest, SpringFollowsWithTheSmoothingStiffness)
{
    // Smoothing 1: ω = 6, k = 36, c = 12, dt = 0.01. Step 2: a = 36 × (1, −2), v = (0.36, −0.72), p = v × dt.
    // Step 3: a = 36 × (0.9964, −1.9928) − 12 × v = (31.5504, −63.1008), v = (0.675504, −1.351008),
    // p = (0.0036 + 0.00675504, −0.0072 − 0.01351008).
    expectPoints(CursorTrack::spring({QPointF(0, 0), QPointF(1, -2), QPointF(1, -2)}, 100, 1),
                 {QPointF(0, 0), QPointF(0.0036, -0.0072), QPointF(0.01035504, -0.02071008)});
    // Smoothing 0.5: ω = 40 − 17 = 23, so the first step moves 529 × dt².
    expectPoints(CursorTrack::spring({QPointF(0, 0), QPointF(1, 0)}, 100, 0.5), {QPointF(0, 0), QPointF(0.0529, 0)});
}

// The anchor starts on the first point and stays put while the target is within the radius. Beyond
// it, the anchor moves straight toward the target until exactly the radius is left: at a distance
// of 0.1 it moves 0.03.
TEST(CursorTrackTest, DeadZoneAnchorTrailsByTheRadius)
{
    // (0.05, 0) is inside 0.07; (0.1, 0) pulls the anchor to 0.03; (0.1, 0.1) is 0.122066 from it, so the anchor
    // moves (0.07, 0.1) × (0.122066 − 0.07) / 0.122066.
    expectPoints(CursorTrack::deadZone({QPointF(0, 0), QPointF(0.05, 0), QPointF(0.1, 0), QPointF(0.1, 0.1)}, 0.07),
                 {QPointF(0, 0), QPointF(0, 0), QPointF(0.03, 0), QPointF(0.0598576358945670, 0.0426537655636672)});
}

struct CameraStepCase {
    const char* name;
    ZoomMotion motion;
    double firstStep; // position after one step from (0, 0) toward (1, 1) at 100 per second
};

class CameraPathTest : public testing::TestWithParam<CameraStepCase> {};

// The velocity is zero before the first step, so damping has no part in the result and the rows
// pin down only the stiffness: 81, 25 and 121. The damping shows in the overshoot test further
// down.
TEST_P(CameraPathTest, StepsWithTheMotionsSpring)
{
    const CameraStepCase& row = GetParam();
    const std::vector<QPointF> path = CursorTrack::cameraPath({QPointF(0, 0), QPointF(1, 1)}, 100, row.motion);
    expectPoints(path, {QPointF(0, 0), QPointF(row.firstStep, row.firstStep)});
}

// One step moves k × (target − p) × dt². Stable first pulls the target back by the dead zone: 1 − 0.07/√2.
INSTANTIATE_TEST_SUITE_P(Rows, CameraPathTest,
                         testing::Values(CameraStepCase{"stable", ZoomMotion::stable, 81 * 0.950502525316942 * 1e-4},
                                         CameraStepCase{"fluid", ZoomMotion::fluid, 25e-4},
                                         CameraStepCase{"bouncy", ZoomMotion::bouncy, 121e-4}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CursorTrackTest, StableCameraIgnoresSmallMovements)
{
    // Every sample within 0.04 of the first, so within the 0.07 dead zone.
    const std::vector<CursorSample> jitter{at(0, 0.5, 0.5), at(0.5, 0.53, 0.5), at(1, 0.5, 0.46), at(1.5, 0.47, 0.52)};
    const CursorTrack stable(jitter, 0.6, ZoomMotion::stable);
    // Exact equality holds because a target that never moves leaves the spring without any force.
    // ASSERT stops at the first wrong point instead of reporting each one on the path.
    for (const QPointF& point : stable.camera()) {
        ASSERT_EQ(point.x(), 0.5);
        ASSERT_EQ(point.y(), 0.5);
    }
    const CursorTrack fluid(jitter, 0.6, ZoomMotion::fluid);
    EXPECT_FALSE(exactlyEqual(fluid.camera(), stable.camera()));
}

TEST(CursorTrackTest, BouncyCameraOvershootsAStepAndSettles)
{
    // The jump takes 1 ms, less than one step of the path, so the camera sees a sudden step. The
    // three seconds after it give the spring time to settle.
    const std::vector<CursorSample> step{at(0, 0, 0), at(1, 0, 0), at(1.001, 1, 0), at(4, 1, 0)};
    // Dereferences the result of max_element, so the path must not be empty.
    const auto highestX = [](const std::vector<QPointF>& path) {
        return std::max_element(path.begin(), path.end(),
                                [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); })
            ->x();
    };
    const CursorTrack bouncy(step, 0.6, ZoomMotion::bouncy);
    EXPECT_GT(highestX(bouncy.camera()), 1.1);
    EXPECT_NEAR(bouncy.camera().back().x(), 1, 1e-3);
    const CursorTrack fluid(step, 0.6, ZoomMotion::fluid);
    EXPECT_LE(highestX(fluid.camera()), 1.0);
}

TEST(CursorTrackTest, SpeedIsMeasuredOverATenthOfASecond)
{
    // Speed is the distance between the positions 0.05 s before and after t, divided by 0.1. At
    // 0.5 s that is |(0.03, 0.04)| / 0.1 = 0.5.
    const CursorTrack track({at(0, 0, 0), at(1, 0.3, 0.4)}, 0.6, ZoomMotion::stable, 100);
    EXPECT_NEAR(track.speed(0.5), 0.5, 1e-9); // |(0.3, 0.4)| per second
    // At the start the earlier sample clamps to the first point: |(0.015, 0.02)| / 0.1.
    EXPECT_NEAR(track.speed(0), 0.25, 1e-9);
    // Past the end both positions clamp to the last point, so the distance is exactly zero.
    EXPECT_EQ(track.speed(3), 0);
}

TEST(CursorTrackTest, ShapesChangeOnlyWhenTheNameChanges)
{
    // Samples without a shape, at 1 and 4 s, change nothing, and the arrow at 2 s repeats the one
    // at 0 s. Only the times 0 and 3 remain as changes.
    const CursorTrack track({at(4, 0, 0), at(2, 0, 0, QStringLiteral("arrow")), at(1, 0, 0),
                             at(3, 0, 0, QStringLiteral("ibeam")), at(0, 0, 0, QStringLiteral("arrow"))},
                            0.6, ZoomMotion::stable);
    EXPECT_EQ(track.shapes(),
              (std::vector<CursorShapeChange>{{0, QStringLiteral("arrow")}, {3, QStringLiteral("ibeam")}}));
    EXPECT_EQ(track.shape(2.5), QStringLiteral("arrow"));
    EXPECT_EQ(track.shape(3), QStringLiteral("ibeam"));
    EXPECT_EQ(track.shape(100), QStringLiteral("ibeam"));

    const CursorTrack late({at(0, 0, 0), at(1, 0, 0, QStringLiteral("pointer")), at(2, 0, 0, QStringLiteral("ibeam"))},
                           0.6, ZoomMotion::stable);
    // A change takes effect at its own time; before the first one the shape is the arrow. NaN
    // counts as before the first change too.
    EXPECT_EQ(late.shape(0.5), QStringLiteral("arrow"));
    EXPECT_EQ(late.shape(1), QStringLiteral("pointer"));
    EXPECT_EQ(late.shape(1.99), QStringLiteral("pointer"));
    EXPECT_EQ(late.shape(kNaN), QStringLiteral("arrow"));
}

TEST(CursorTrackTest, IdleTimeCountsStillThirtiethsBackToTheLimit)
{
    const CursorTrack still({at(0, 0.5, 0.5), at(20, 0.5, 0.5)}, 0.6, ZoomMotion::stable);
    // 301 steps of 1/30 before the accumulated look-back reaches 10.
    EXPECT_NEAR(still.idleTime(15), 301.0 / 30, 1e-9);
    // From 5.01 s the 151st step passes the start.
    EXPECT_NEAR(still.idleTime(5.01), 151.0 / 30, 1e-9);
    // The step that passes the start is still counted, so a still track gives one thirtieth here
    // and not zero.
    EXPECT_NEAR(still.idleTime(0), 1.0 / 30, 1e-12);
    EXPECT_NEAR(still.idleTime(-3), 1.0 / 30, 1e-12);
}

// The path has a point every 1/120 s. Point 120, at 1 s, is still at the old place, and point 121,
// at 121/120 = 1.0083 s, is the first at the new one.
class IdleAfterJumpTest : public testing::Test {
protected:
    // Still at (0.2, 0.2) until 1 s, at (0.8, 0.8) from 1.001 s; at 120 per second the path has moved by
    // 1.0083 s, so the idle time at t is the number of whole thirtieths in t − 1.0083.
    const CursorTrack track{
        {at(0, 0.2, 0.2), at(1, 0.2, 0.2), at(1.001, 0.8, 0.8), at(10, 0.8, 0.8)}, 0.6, ZoomMotion::stable, 120};
};

TEST_F(IdleAfterJumpTest, AJumpResetsTheIdleTime)
{
    // The first step back lands at 0.9867 s, before the jump, so no step counts as still.
    EXPECT_EQ(track.idleTime(1.02), 0);
    // 3.0 − 1.0083 = 1.9917 s, which is 59.75 thirtieths, so 59 whole steps count.
    EXPECT_NEAR(track.idleTime(3.0), 59.0 / 30, 1e-9);
    EXPECT_NEAR(track.idleTime(3.15), 64.0 / 30, 1e-9);
}

struct FadeCase {
    const char* name;
    double t;
    bool hideWhenIdle;
    std::optional<double> expected;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class IdleFadeTest : public IdleAfterJumpTest, public testing::WithParamInterface<FadeCase> {};

// 64 thirtieths are 2.1333 s, so the alpha is 1 − 0.1333 / 0.3 = 0.5556. At 69 thirtieths, 2.3 s,
// the fade is over and the result is no value instead of an alpha of 0. With hiding off, the same
// moment gives 1.
TEST_P(IdleFadeTest, FadesOverThreeTenthsAfterTheDelay)
{
    CursorSettings settings;
    settings.hideWhenIdle = GetParam().hideWhenIdle;
    settings.idleDelay = 2;
    const std::optional<double> alpha = track.idleFade(GetParam().t, settings);
    // Both must agree on having a value before either is dereferenced below.
    ASSERT_EQ(alpha.has_value(), GetParam().expected.has_value());
    if (alpha) {
        EXPECT_NEAR(*alpha, *GetParam().expected, 1e-9);
    }
}

// Idle times 59, 64, 68 and 69 thirtieths: 1.9667 (before the delay), then 1 − (idle − 2) / 0.3.
INSTANTIATE_TEST_SUITE_P(Rows, IdleFadeTest,
                         testing::Values(FadeCase{"beforeTheDelay", 3.0, true, 1.0},
                                         FadeCase{"partlyFaded", 3.15, true, 1 - (64.0 / 30 - 2) / 0.3},
                                         FadeCase{"almostGone", 3.29, true, 1 - (68.0 / 30 - 2) / 0.3},
                                         FadeCase{"gone", 3.32, true, std::nullopt},
                                         FadeCase{"notHiding", 3.32, false, 1.0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CursorTrackTest, ActiveClicksArePressesOfTheLastSixTenths)
{
    const std::vector<ClickEvent> clicks{
        ClickEvent{1.0, 0.1, 0.2, 0, true}, ClickEvent{1.1, 0.1, 0.2, 0, false}, ClickEvent{2.0, 0.7, 0.3, 1, true},
        ClickEvent{2.5, 0.4, 0.6, 0, true}, ClickEvent{kNaN, 0.5, 0.5, 0, true},
    };
    // Collects the ages in the order activeClicks returns them. The click at NaN must never add an
    // entry, whatever the frame time.
    const auto ages = [&](double src) {
        std::vector<double> result;
        for (const ActiveClick& active : CursorTrack::activeClicks(clicks, src)) {
            result.push_back(active.age);
        }
        return result;
    };
    EXPECT_EQ(ages(1.0), std::vector<double>{0.0}); // a press exactly at the frame counts
    ASSERT_EQ(ages(1.3).size(), 1u);                // the release at 1.1 makes no mark of its own
    EXPECT_NEAR(ages(1.3)[0], 0.3, 1e-12);
    EXPECT_TRUE(ages(1.7).empty());   // 0.7 s after the press
    ASSERT_EQ(ages(2.55).size(), 2u); // in the given order; the right button counts too
    EXPECT_NEAR(ages(2.55)[0], 0.55, 1e-12);
    EXPECT_NEAR(ages(2.55)[1], 0.05, 1e-12);
    // Each mark carries the click it came from, here the right-button press at 2.0 s.
    EXPECT_EQ(CursorTrack::activeClicks(clicks, 2.55)[0].click, clicks[2]);

    // While a press is active the result is the frame time passed in, not the time of the press;
    // otherwise there is no value.
    EXPECT_EQ(CursorTrack::clickTime(clicks, 2.55), 2.55);
    EXPECT_EQ(CursorTrack::clickTime(clicks, 1.7), std::nullopt);
    EXPECT_EQ(CursorTrack::clickTime(clicks, 0.9), std::nullopt); // the press is still to come
    EXPECT_EQ(CursorTrack::clickTime({}, 1.0), std::nullopt);
}

} // namespace
} // namespace vorlen
