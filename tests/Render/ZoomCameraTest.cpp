#include "Render/ZoomCamera.h"

#include "Core/Document/Project.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace vorlen {

void PrintTo(const CameraState& state, std::ostream* out)
{
    *out << "{scale " << state.scale << ", center (" << state.center.x() << ", " << state.center.y() << "), velocity "
         << state.velocity << ", amount " << state.amount << "}";
}

namespace {

// A screen rectangle that is neither the canvas nor centred on it, so a swapped axis or a canvas-for-screen
// mix-up shows: x 58…1862, y 100…900 on a 1920 x 1080 canvas.
CanvasLayout screenLayout()
{
    CanvasLayout layout;
    layout.canvas = QSizeF(1920, 1080);
    layout.screenRect = QRectF(58, 100, 1804, 800);
    layout.sourceCrop = QRectF(0, 0, 1920, 1080);
    return layout;
}

const QSizeF kSourceSize(1920, 1080);

ZoomSegment zoom(double start, double end, double scale, ZoomFocus focus, double easeIn = 0, double easeOut = 0)
{
    ZoomSegment segment(start, end, scale, focus);
    segment.easeIn = easeIn;
    segment.easeOut = easeOut;
    return segment;
}

Project zoomProjectWith(std::vector<ZoomSegment> zooms, ZoomMotion motion = ZoomMotion::stable, double snap = 0)
{
    Project project(QStringLiteral("zoom"));
    project.zooms = std::move(zooms);
    project.autoZoom.motion = motion;
    project.autoZoom.snapToEdge = snap;
    return project;
}

CameraState cameraAt(const Project& project, double t, const CursorTrack& cursor = CursorTrack(),
                     const Clip* clip = nullptr, double src = 0, const CanvasLayout& layout = screenLayout())
{
    return ZoomCamera::cameraState(project, cursor, kSourceSize, layout, t, src, clip);
}

void expectCamera(const CameraState& actual, double scale, QPointF center, double velocity, double amount)
{
    EXPECT_NEAR(actual.scale, scale, 1e-9);
    EXPECT_NEAR(actual.center.x(), center.x(), 1e-9);
    EXPECT_NEAR(actual.center.y(), center.y(), 1e-9);
    EXPECT_NEAR(actual.velocity, velocity, 1e-9);
    EXPECT_NEAR(actual.amount, amount, 1e-9);
}

const CameraState kResting{1, QPointF(960, 540), 0, 0};

// Fixed focus (0.25, 0.75) of the screen rectangle: (58 + 451, 100 + 600).
const FixedFocus kLowerLeftFocus{0.25, 0.75};
const QPointF kLowerLeftPoint(509, 700);
// Fixed focus (0.75, 0.25): (58 + 1353, 100 + 200).
const FixedFocus kUpperRightFocus{0.75, 0.25};
const QPointF kUpperRightPoint(1411, 300);

struct WeightCase {
    const char* name;
    ZoomMotion motion;
    double easeIn;
    double easeOut;
    double t;
    double expected;
};

class ZoomWeightTest : public testing::TestWithParam<WeightCase> {};

TEST_P(ZoomWeightTest, IsTheSmallerOfTheTwoEases)
{
    const WeightCase& row = GetParam();
    const ZoomSegment segment = zoom(2, 6, 2, FollowCursorFocus{}, row.easeIn, row.easeOut);
    EXPECT_NEAR(ZoomCamera::weight(segment, row.motion, row.t), row.expected, 5e-7);
}

// A segment from 2 to 6 s.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomWeightTest,
    testing::Values(WeightCase{"halfwayIn", ZoomMotion::stable, 1, 0.5, 2.5, 0.875},      // 1 − 0.5³
                    WeightCase{"halfwayOut", ZoomMotion::stable, 1, 0.5, 5.75, 0.782362}, // 1 − 0.5^2.2
                    WeightCase{"betweenTheEases", ZoomMotion::stable, 1, 0.5, 4, 1},
                    WeightCase{"beforeTheStart", ZoomMotion::stable, 1, 0.5, 1.9995, 0},        // progress below 0
                    WeightCase{"afterTheEnd", ZoomMotion::stable, 1, 0.5, 6.0005, 0},           // time left below 0
                    WeightCase{"fluidQuarterIn", ZoomMotion::fluid, 1, 0.5, 2.25, 0.103515625}, // smooth(0.25)
                    // The bouncy zoom-in overshoots to 1.0529 at progress 7/11, but the zoom-out factor is 1 there.
                    WeightCase{"bouncyOvershootIsCut", ZoomMotion::bouncy, 1, 0.5, 2 + 7.0 / 11, 1},
                    WeightCase{"bouncyZoomOutIsSmooth", ZoomMotion::bouncy, 1, 0.5, 5.875, 0.103515625}, // smooth(0.25)
                    WeightCase{"withoutEasesFullEvenOutside", ZoomMotion::stable, 0, 0, 100, 1},
                    WeightCase{"nonFiniteEasesCountAsNone", ZoomMotion::stable, kNaN, kNaN, 4, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ZoomCameraTest, RestsWithoutZooms)
{
    EXPECT_EQ(cameraAt(zoomProjectWith({}), 3), kResting);
}

TEST(ZoomCameraTest, AimsAtTheFixedPointAtFullWeight)
{
    const Project project = zoomProjectWith({zoom(0, 10, 2, kLowerLeftFocus, 1, 1)});
    // Scale 2 keeps the centre within [480, 1440] x [270, 810]; (509, 700) is inside.
    expectCamera(cameraAt(project, 5), 2, kLowerLeftPoint, 0, 1);
}

TEST(ZoomCameraTest, MovesPartWayDuringTheEaseWithVelocity)
{
    const Project project = zoomProjectWith({zoom(0, 10, 2, kLowerLeftFocus, 1, 1)});
    // a = 1 − 0.5³ = 0.875; scale 1.875; centre (960, 540) + 0.875 × ((509, 700) − (960, 540)).
    // One frame later a′ = 1 − (29/60)³, so velocity = (2 − 1) × (0.125 − 24389/216000) = 2611/216000.
    expectCamera(cameraAt(project, 0.5), 1.875, QPointF(565.375, 680), 2611.0 / 216000, 0.875);
}

TEST(ZoomCameraTest, VelocityScalesWithTheSegmentScale)
{
    const Project project = zoomProjectWith({zoom(0, 10, 3, FixedFocus{0.5, 0.5}, 0, 2)}, ZoomMotion::fluid);
    // At 9 s: a = smooth(0.5) = 0.5, scale 2; a′ = smooth(59/120) = 0.4843778933, velocity = 2 × 0.0156221067.
    // The focus (960, 500) moves half-way from (960, 540).
    expectCamera(cameraAt(project, 9), 2, QPointF(960, 520), 0.03124421344521766, 0.5);
}

TEST(ZoomCameraTest, KeepsTheViewOnTheCanvas)
{
    // Aim (58, 100) at scale 2: the half view is (480, 270), so the centre stops a quarter canvas in.
    const Project project = zoomProjectWith({zoom(0, 10, 2, FixedFocus{0, 0})});
    expectCamera(cameraAt(project, 5), 2, QPointF(480, 270), 0, 1);
}

TEST(ZoomCameraTest, ScaleBelowOnePinsTheCentreToTheFarEdges)
{
    // Scale 0.5: the half view (1920, 1080) exceeds the canvas, and min(max(c, 1920), 1920 − 1920) = 0.
    const Project project = zoomProjectWith({zoom(0, 10, 0.5, kLowerLeftFocus)});
    expectCamera(cameraAt(project, 5), 0.5, QPointF(0, 0), 0, 1);
}

TEST(ZoomCameraTest, EqualWeightsKeepTheEarlierSegment)
{
    const ZoomSegment lowerLeft = zoom(0, 10, 2, kLowerLeftFocus);
    const ZoomSegment upperRight = zoom(0, 10, 3, kUpperRightFocus);
    expectCamera(cameraAt(zoomProjectWith({lowerLeft, upperRight}), 5), 2, kLowerLeftPoint, 0, 1);
    // At scale 3 the centre may range over [320, 1600] x [180, 900].
    expectCamera(cameraAt(zoomProjectWith({upperRight, lowerLeft}), 5), 3, kUpperRightPoint, 0, 1);
}

TEST(ZoomCameraTest, AStrictlyStrongerLaterSegmentWins)
{
    // At 5 s the first is half-way into its 1 s ease-in (0.875), the second fully in.
    const ZoomSegment easing = zoom(4.5, 10, 2, kLowerLeftFocus, 1, 0);
    const ZoomSegment full = zoom(0, 10, 2, kUpperRightFocus);
    expectCamera(cameraAt(zoomProjectWith({easing, full}), 5), 2, kUpperRightPoint, 0, 1);
    EXPECT_NEAR(cameraAt(zoomProjectWith({full, easing}), 5).center.x(), kUpperRightPoint.x(), 1e-9);
}

struct EdgeCase {
    const char* name;
    double easeIn;
    double t;
    bool zoomed;
};

class ZoomActivityTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(ZoomActivityTest, CountsASegmentWithinAMillisecondOfItsSpan)
{
    const EdgeCase& row = GetParam();
    const Project project = zoomProjectWith({zoom(2, 4, 2, FixedFocus{0.5, 0.5}, row.easeIn, 0)});
    const CameraState state = cameraAt(project, row.t);
    if (row.zoomed) {
        EXPECT_EQ(state.scale, 2);
        EXPECT_EQ(state.amount, 1);
    } else {
        EXPECT_EQ(state, kResting);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoomActivityTest,
                         testing::Values(EdgeCase{"justAfterTheEnd", 0, 4.0009, true},
                                         EdgeCase{"pastTheMargin", 0, 4.0011, false},
                                         EdgeCase{"justBeforeAnAbruptStart", 0, 1.9995, true},
                                         EdgeCase{"justBeforeAnEasedStart", 0.5, 1.9995, false},
                                         EdgeCase{"beforeTheMargin", 0, 1.9989, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ZoomCameraTest, AWeightOfAtMostATenThousandthRests)
{
    const Project project = zoomProjectWith({zoom(0, 10, 2, kLowerLeftFocus, 1, 1)});
    // 1 − (1 − 0.00003)³ = 0.0000899973: at rest, exactly.
    EXPECT_EQ(cameraAt(project, 0.00003), kResting);
    // 1 − (1 − 0.00004)³ = 0.0001199952: zoomed, barely.
    EXPECT_NEAR(cameraAt(project, 0.00004).scale, 1.0001199952000641, 1e-12);
}

TEST(ZoomCameraTest, BouncyOvershootNeverLiftsTheAmountAboveOne)
{
    const Project project = zoomProjectWith({zoom(0, 10, 2, kLowerLeftFocus, 1, 1)}, ZoomMotion::bouncy);
    // Progress 7/11 is the bouncy zoom-in's peak (1.0529); the zoom-out factor 1 caps it, here and a frame later.
    expectCamera(cameraAt(project, 7.0 / 11), 2, kLowerLeftPoint, 0, 1);
}

class FollowCursorTest : public testing::Test {
protected:
    // Raw and smoothed paths far from the camera path, so reading the wrong one shows. Ten samples a second.
    const CursorTrack cursor{10,
                             0,
                             {QPointF(0.9, 0.9), QPointF(0.9, 0.9)},
                             {QPointF(0.1, 0.1), QPointF(0.1, 0.1)},
                             {QPointF(0.5, 0.375), QPointF(0.75, 0.125)},
                             {}};
    const Project project = zoomProjectWith({zoom(0, 10, 2, FollowCursorFocus{})});

    // The middle quarter of the recording is shown: source pixels (480, 270, 960, 540).
    static CanvasLayout croppedLayout()
    {
        CanvasLayout layout = screenLayout();
        layout.sourceCrop = QRectF(480, 270, 960, 540);
        return layout;
    }
};

TEST_F(FollowCursorTest, AimsAtTheCameraPathAtTheSourceTimeThroughTheCrop)
{
    // Source time 0: camera point (0.5, 0.375) is source pixel (960, 405), i.e. (0.5, 0.25) of the crop, which is
    // (58 + 902, 100 + 200) on the canvas. The timeline time 5 would read the path's end instead.
    expectCamera(cameraAt(project, 5, cursor, nullptr, 0, croppedLayout()), 2, QPointF(960, 300), 0, 1);
    const Clip recordingClip(0, 10, RecordingSource{});
    expectCamera(cameraAt(project, 5, cursor, &recordingClip, 0, croppedLayout()), 2, QPointF(960, 300), 0, 1);
}

TEST_F(FollowCursorTest, AimsAtTheCanvasCentreWithoutARecordingCursor)
{
    const Clip mediaClip(0, 10, MediaSource{QUuid::createUuid()});
    expectCamera(cameraAt(project, 5, cursor, &mediaClip, 0, croppedLayout()), 2, QPointF(960, 540), 0, 1);
    expectCamera(cameraAt(project, 5, CursorTrack(), nullptr, 0, croppedLayout()), 2, QPointF(960, 540), 0, 1);
}

TEST_F(FollowCursorTest, AnAimThatIsNotFiniteFallsBackToTheCentre)
{
    const CursorTrack absurd(10, 0, {QPointF(1e307, 0.5)}, {QPointF(1e307, 0.5)}, {QPointF(1e307, 0.5)}, {});
    expectCamera(cameraAt(project, 5, absurd), 2, QPointF(960, 540), 0, 1);
}

struct SnapCase {
    const char* name;
    double scale;
    FixedFocus focus;
    QPointF expectedCenter;
};

class EdgeSnapTest : public testing::TestWithParam<SnapCase> {};

TEST_P(EdgeSnapTest, PullsTheViewFlushWithANearScreenEdge)
{
    const SnapCase& row = GetParam();
    const Project project = zoomProjectWith({zoom(0, 10, row.scale, row.focus)}, ZoomMotion::stable, 0.25);
    expectCamera(cameraAt(project, 5), row.scale, row.expectedCenter, 0, 1);
}

// Snap 0.25 at scale 2 on the 1920-wide canvas: view 960 x 540, margins 120 x 67.5. Horizontally
// 960 + 480 < 1804 snaps; vertically 540 + 270 ≥ 800 does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, EdgeSnapTest,
    testing::Values(
        // Aim x 158, 100 from the screen's left: the view's left edge would be 380 beyond it; flush: 58 + 480.
        // Aim y 340 leaves the view 70 above the screen, yet stays: no vertical snapping.
        SnapCase{"withinAMarginOfTheLeftEdge", 2, FixedFocus{100.0 / 1804, 0.3}, QPointF(538, 340)},
        // Aim x 718: gap 180 between one and two margins, stretched to 2 × (180 − 120) = 120.
        SnapCase{"betweenOneAndTwoMargins", 2, FixedFocus{660.0 / 1804, 0.5}, QPointF(658, 500)},
        // Aim x 1332: the view ends 50 short of the right edge 1862; flush: 1862 − 480.
        SnapCase{"withinAMarginOfTheRightEdge", 2, FixedFocus{1274.0 / 1804, 0.5}, QPointF(1382, 500)},
        // Aim x 838: gaps 300 and 544, both beyond two margins.
        SnapCase{"furtherThanTwoMargins", 2, FixedFocus{780.0 / 1804, 0.5}, QPointF(838, 500)},
        // Scale 3: view 640 x 360, margins 80 x 45, and 360 + 180 < 800 snaps vertically too. Aim y 850 puts the
        // view's bottom 130 past the screen's bottom 900; flush: 900 − 180.
        SnapCase{"verticallyAtScaleThree", 3, FixedFocus{0.5, 0.9375}, QPointF(960, 720)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ZoomCameraTest, SnapsWithTheFullScaleViewDuringTheEase)
{
    const Project project =
        zoomProjectWith({zoom(0, 10, 2, FixedFocus{100.0 / 1804, 0.5}, 1, 1)}, ZoomMotion::stable, 0.25);
    // The aim snaps to 538 with the full-scale view (960 wide), then moves 0.875 of the way from the centre:
    // 960 + 0.875 × (538 − 960). The eased view (1024 wide) would have snapped to 570 instead.
    expectCamera(cameraAt(project, 0.5), 1.875, QPointF(590.75, 505), 2611.0 / 216000, 0.875);
}

TEST(ZoomCameraTest, SnappingOffOrNotANumberLeavesTheAim)
{
    // Aim x 158 at scale 2 is only held by the canvas clamp, at 480.
    for (const double snap : {0.0, -1.0, kNaN}) {
        const Project project =
            zoomProjectWith({zoom(0, 10, 2, FixedFocus{100.0 / 1804, 0.5})}, ZoomMotion::stable, snap);
        expectCamera(cameraAt(project, 5), 2, QPointF(480, 500), 0, 1);
    }
}

TEST(ZoomCameraTest, IgnoresSegmentsThatCannotZoom)
{
    for (const double scale : {kNaN, std::numeric_limits<double>::infinity(), 0.0, -2.0, 0.005}) {
        EXPECT_EQ(cameraAt(zoomProjectWith({zoom(0, 10, scale, kLowerLeftFocus)}), 5), kResting) << scale;
        // A broken segment does not hide a usable one after it.
        const Project both = zoomProjectWith({zoom(0, 10, scale, kLowerLeftFocus), zoom(0, 10, 2, kUpperRightFocus)});
        expectCamera(cameraAt(both, 5), 2, kUpperRightPoint, 0, 1);
    }
}

TEST(ZoomCameraTest, NonFiniteTimesAndFocusPointsGiveFiniteStates)
{
    const Project project = zoomProjectWith({zoom(0, 10, 2, FixedFocus{kNaN, 0.5})});
    EXPECT_EQ(cameraAt(project, kNaN), kResting);
    expectCamera(cameraAt(project, 5), 2, QPointF(960, 540), 0, 1);
}

TEST(CameraStateTest, RestingCameraIsTheIdentity)
{
    const QTransform transform = CameraState::resting(QSizeF(1920, 1080)).transform(QSizeF(1920, 1080));
    EXPECT_TRUE(transform.isIdentity());
    EXPECT_EQ(transform.map(QPointF(123, 45)), QPointF(123, 45));
}

TEST(CameraStateTest, TransformMagnifiesAroundTheCentre)
{
    const CameraState state{2, QPointF(600, 400), 0, 1};
    const QTransform transform = state.transform(QSizeF(1920, 1080));
    // p ↦ 2p − 2 × (600, 400) + (960, 540) = 2p − (240, 260).
    const QPointF centre = transform.map(QPointF(600, 400));
    EXPECT_DOUBLE_EQ(centre.x(), 960);
    EXPECT_DOUBLE_EQ(centre.y(), 540);
    const QPointF origin = transform.map(QPointF(0, 0));
    EXPECT_DOUBLE_EQ(origin.x(), -240);
    EXPECT_DOUBLE_EQ(origin.y(), -260);
    const QPointF corner = transform.map(QPointF(1920, 1080));
    EXPECT_DOUBLE_EQ(corner.x(), 3600);
    EXPECT_DOUBLE_EQ(corner.y(), 1900);
}

TEST(CameraStateTest, EqualityIsExact)
{
    const CameraState state{2, QPointF(600, 400), 0.5, 1};
    CameraState nudged = state;
    nudged.center.setX(600 + 1e-10); // within QPointF's fuzzy tolerance
    EXPECT_NE(nudged, state);
    nudged = state;
    nudged.amount = std::nextafter(1.0, 2.0);
    EXPECT_NE(nudged, state);
    EXPECT_EQ(CameraState(state), state);
}

} // namespace
} // namespace vorlen
