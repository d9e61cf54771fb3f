/*
 * Checks the arithmetic between the editor canvas and the project: cropping, moving overlays and
 * mask tracks, hit testing, zoom frames, focus points and the camera picture. Small builders make
 * a project with one clip and derive its render state, and each test compares results with numbers
 * worked out by hand. The state is made from the project, so a test that changes the project
 * builds it again before the next call. Most view sizes are half the canvas, which is what the
 * scale 0.5 means.
 */
#include "Editor/Canvas/CanvasGeometry.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Render/RenderContext.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// A 1920 × 1080 take of ten seconds on a 1920 × 1080 canvas. Padding 0 puts the screen on the whole canvas;
// padding 0.25 (270 px) fits it into 1380 × 540, so it shows 960 × 540 at (480, 270).
Project geometryProject(double padding = 0)
{
    Project project(QStringLiteral("Geometry"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), 10);
    // The tests hand in empty events themselves, so the project names no file for them.
    project.recording->eventsFile.reset();
    project.clips.push_back(Clip(0, 10, RecordingSource{}));
    // Leaves only the zooms that a test adds itself.
    project.autoZoom.enabled = false;
    project.background.padding = padding;
    return project;
}

// Reflects the project at the time of the call; later changes to the project need a new state.
RenderState geometryState(const Project& project)
{
    return RenderContext::makeState(project, RecordingEvents{}, nullptr);
}

// A zoom of `scale` over the whole take, fully engaged at once, looking at the middle of the screen.
ZoomSegment geometryZoom(double scale, double start = 0, double end = 10)
{
    ZoomSegment zoom(start, end, scale, FixedFocus{0.5, 0.5});
    // Without easing the full scale holds from the first moment, so the expected rectangles need
    // no blending.
    zoom.easeIn = 0;
    zoom.easeOut = 0;
    return zoom;
}

Overlay geometryMask(const QRectF& rect, double sourceStart = 0, double sourceEnd = 10)
{
    // The overlay's own small rectangle differs from the mask's on purpose: a result built from it
    // would not match the expected numbers.
    Overlay mask(Overlay::Kind::blur, 0, 10, QRectF(0, 0, 0.1, 0.1));
    // A single key keeps the mask in one place for its whole span. The span is in the recording's
    // time, not the timeline's.
    mask.redaction = Redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f"), sourceStart, sourceEnd,
                               {RedactionKey{sourceStart, CGRectCodable(rect)}});
    return mask;
}

// Allows for rounding in the chained fractions; the default is far below any visible distance.
void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The corners count 0 top left, 1 top right, 2 bottom left and 3 bottom right. The translation is
// in view points and the rectangles are fractions; an empty result means that the crop is refused.
struct CropCase {
    const char* name;
    QRectF start;
    int corner;
    QSizeF translation;
    std::optional<QRectF> expected;
};

class CanvasCropTest : public testing::TestWithParam<CropCase> {};

TEST_P(CanvasCropTest, MovesTheDraggedCorner)
{
    // The frame does not start at zero, so a result that mixed in its position would show. Only
    // its size, 800 × 450, may matter.
    const CropCase& row = GetParam();
    const std::optional<QRectF> crop =
        CanvasGeometry::croppedRect(row.start, row.corner, row.translation, QRectF(40, 20, 800, 450));
    // Stops before the comparison if only one side has a value, since reading the empty one would
    // be invalid.
    ASSERT_EQ(crop.has_value(), row.expected.has_value());
    if (crop) {
        expectRectNear(*crop, *row.expected);
    }
}

// The opposite corner stays put: in topLeftBeyondFrame the right edge remains at 0.8 while the
// left is cut at 0. In wholeFrameOffIsRefused the left edge goes to 1000 / 800 = 1.25, and nothing
// is left inside the frame.
INSTANTIATE_TEST_SUITE_P(
    Rows, CanvasCropTest,
    testing::Values(
        // 200 of 800 points is a quarter of the full width.
        CropCase{"topLeftRight", QRectF(0, 0, 1, 1), 0, QSizeF(200, 0), QRectF(0.25, 0, 0.75, 1)},
        // dx = 400 / 800 × 0.6 = 0.3, dy = 400 / 450 × 0.6: both reach past 1 and are cut there.
        CropCase{"bottomRightBeyondFrame", QRectF(0.2, 0.2, 0.6, 0.6), 3, QSizeF(400, 400), QRectF(0.2, 0.2, 0.8, 0.8)},
        CropCase{"topLeftBeyondFrame", QRectF(0.2, 0.2, 0.6, 0.6), 0, QSizeF(-400, -400), QRectF(0, 0, 0.8, 0.8)},
        CropCase{"topRightUpAndIn", QRectF(0, 0, 1, 1), 1, QSizeF(-400, 225), QRectF(0, 0.5, 0.5, 0.5)},
        CropCase{"bottomLeftInAndUp", QRectF(0, 0, 1, 1), 2, QSizeF(400, -225), QRectF(0.5, 0, 0.5, 0.5)},
        // dx = −1200 / 800 × 0.6 = −0.9: width −0.3 turns over to (−0.1, 0, 0.3, 1), cut to (0, 0, 0.2, 1).
        CropCase{"turnsOverTheOppositeEdge", QRectF(0.2, 0, 0.6, 1), 3, QSizeF(-1200, 0), QRectF(0, 0, 0.2, 1)},
        // Width 1 − 768 / 800 = 0.04 and 1 − 752 / 800 = 0.06.
        CropCase{"tooNarrowIsRefused", QRectF(0, 0, 1, 1), 3, QSizeF(-768, 0), std::nullopt},
        CropCase{"narrowButAboveTheFloor", QRectF(0, 0, 1, 1), 3, QSizeF(-752, 0), QRectF(0, 0, 0.06, 1)},
        CropCase{"wholeFrameOffIsRefused", QRectF(0, 0, 1, 1), 0, QSizeF(1000, 0), std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CanvasOverlayRectTest, MovesAndResizesInCanvasFractions)
{
    // The sides differ, so a swapped axis would show: 100 / 1000 moves x by 0.1 and −50 / 500
    // moves y by −0.1.
    const QSizeF canvas(1000, 500);
    const QRectF start(0.2, 0.3, 0.4, 0.2);
    expectRectNear(CanvasGeometry::movedOverlayRect(start, QSizeF(100, -50), canvas, false),
                   QRectF(0.3, 0.2, 0.4, 0.2));
    // Far up and left: the top-left corner stays and both sides stop at 0.03.
    expectRectNear(CanvasGeometry::movedOverlayRect(start, QSizeF(-5000, -5000), canvas, true),
                   QRectF(0.2, 0.3, 0.03, 0.03));
    // Nothing holds an overlay on the canvas.
    expectRectNear(CanvasGeometry::movedOverlayRect(start, QSizeF(1000, 0), canvas, false), QRectF(1.2, 0.3, 0.4, 0.2));
}

TEST(CanvasMaskTrackTest, MovesEveryKeyAlikeAndClipsToTheFrame)
{
    const std::vector<RedactionKey> start{RedactionKey{1, CGRectCodable(0.1, 0.2, 0.2, 0.1)},
                                          RedactionKey{2, CGRectCodable(0.5, 0.6, 0.2, 0.1)}};
    const std::vector<RedactionKey> left = CanvasGeometry::movedTrack(start, QSizeF(-0.15, 0.1), false);
    ASSERT_EQ(left.size(), 2U);
    // Moving a track changes where its keys are, not when.
    EXPECT_EQ(left[0].t, 1);
    EXPECT_EQ(left[1].t, 2);
    // The first key reaches past the left edge and is cut there; the second moves whole.
    expectRectNear(left[0].rect.rect(), QRectF(0, 0.3, 0.15, 0.1));
    expectRectNear(left[1].rect.rect(), QRectF(0.35, 0.7, 0.2, 0.1));

    // The last argument turns the move into a resize: each key keeps its own top-left corner and
    // stops at a smallest side of 0.005.
    const std::vector<RedactionKey> shrunk = CanvasGeometry::movedTrack(start, QSizeF(-5, -5), true);
    expectRectNear(shrunk[0].rect.rect(), QRectF(0.1, 0.2, 0.005, 0.005));
    expectRectNear(shrunk[1].rect.rect(), QRectF(0.5, 0.6, 0.005, 0.005));
}

TEST(CanvasMaskTrackTest, AKeyCarriedOffTheFrameKeepsASliverOnItsEdge)
{
    const std::vector<RedactionKey> start{RedactionKey{0, CGRectCodable(0.1, 0.2, 0.2, 0.1)},
                                          RedactionKey{1, CGRectCodable(0.8, 0.2, 0.1, 0.1)}};
    const std::vector<RedactionKey> gone = CanvasGeometry::movedTrack(start, QSizeF(-0.5, 0), false);
    // The key would span −0.4 to −0.2, wholly outside. It keeps its height and a strip 0.005 wide,
    // so the track does not lose a key.
    expectRectNear(gone[0].rect.rect(), QRectF(0, 0.2, 0.005, 0.1));
    const std::vector<RedactionKey> right = CanvasGeometry::movedTrack(start, QSizeF(0.5, 2), false);
    // Both axes leave the frame, to x 1.3 and y 2.2. The corner is held at 0.995, so the sliver
    // ends exactly at 1.
    expectRectNear(right[1].rect.rect(), QRectF(0.995, 0.995, 0.005, 0.005));
}

TEST(CanvasMaskTrackTest, PointsPerRecordingFollowScreenScaleAndZoom)
{
    // 1920 × 1080 shown 960 canvas pixels wide at 0.5 points per pixel: 480 points per recording width, so 48
    // points are 0.1; under a zoom of 2 they are 0.05.
    Project project = geometryProject(0.25);
    QSizeF units = CanvasGeometry::recordingFractionPoints(project, geometryState(project), 5, 0.5);
    EXPECT_NEAR(48 / units.width(), 0.1, 1e-12);
    // The screen is 540 canvas pixels high, and half of that is 270 points.
    EXPECT_NEAR(units.height(), 270, 1e-9);
    project.zooms.push_back(geometryZoom(2));
    units = CanvasGeometry::recordingFractionPoints(project, geometryState(project), 5, 0.5);
    EXPECT_NEAR(48 / units.width(), 0.05, 1e-12);
}

TEST(CanvasViewRectTest, MapsThroughTheScreenRectAndTheZoom)
{
    Project project = geometryProject(0.25);
    // Copies the redaction out, because the overlay that holds it is gone at the end of this
    // statement.
    const Redaction mask = *geometryMask(QRectF(0.25, 0.25, 0.5, 0.5)).redaction;
    // Recording quarter points land at 480 + 240 = 720 and 270 + 135 = 405 canvas pixels; × 0.5.
    std::optional<QRectF> drawn = CanvasGeometry::viewRect(mask, project, geometryState(project), 5, 0.5);
    ASSERT_TRUE(drawn);
    expectRectNear(*drawn, QRectF(360, 202.5, 240, 135));

    // Zoomed 2× about the canvas middle (960, 540): q → 2 (q − (480, 270)).
    project.zooms.push_back(geometryZoom(2));
    drawn = CanvasGeometry::viewRect(mask, project, geometryState(project), 5, 0.5);
    ASSERT_TRUE(drawn);
    // The rectangle at (720, 405) goes to 2 × 240 = 480 and 2 × 135 = 270 canvas pixels and
    // doubles to 960 × 540; the scale 0.5 then halves it all.
    expectRectNear(*drawn, QRectF(240, 135, 480, 270));

    // At 1.0005 or below the zoom is left out.
    project.zooms = {geometryZoom(1.0004)};
    drawn = CanvasGeometry::viewRect(mask, project, geometryState(project), 5, 0.5);
    ASSERT_TRUE(drawn);
    // Applying 1.0004 would move the left edge by about 0.05 points, far more than the tolerance,
    // so this does tell the two apart.
    expectRectNear(*drawn, QRectF(360, 202.5, 240, 135));
}

TEST(CanvasViewRectTest, NoRectangleOffTheRecordingOrOutsideTheMaskSpan)
{
    Project project = geometryProject();
    const Redaction mask = *geometryMask(QRectF(0.25, 0.25, 0.5, 0.5), 2, 4).redaction;
    EXPECT_FALSE(CanvasGeometry::viewRect(mask, project, geometryState(project), 6, 0.5));
    EXPECT_TRUE(CanvasGeometry::viewRect(mask, project, geometryState(project), 3, 0.5));
    project.clips = {Clip(0, 10, MediaSource{QUuid::createUuid()})};
    // The time lies within the mask's span, but the clip now shows other media, so there is no
    // recording to place the mask on.
    EXPECT_FALSE(CanvasGeometry::viewRect(mask, project, geometryState(project), 3, 0.5));
}

TEST(CanvasHitTest, TheLastOverlayHitWinsAndEndsAreExclusive)
{
    Project project = geometryProject();
    const Overlay lower(Overlay::Kind::text, 2, 6, QRectF(0.1, 0.1, 0.5, 0.5));
    const Overlay upper(Overlay::Kind::highlight, 4, 8, QRectF(0.3, 0.3, 0.5, 0.5));
    // The order in this list decides which overlay wins where they overlap.
    project.overlays = {lower, upper};
    const RenderState state = geometryState(project);
    const QSizeF size(960, 540);
    const auto hit = [&](double t, QPointF point) {
        return CanvasGeometry::hitOverlay(project, state, t, 0.5, size, point);
    };
    // (384, 216) is (0.4, 0.4): inside both.
    EXPECT_EQ(hit(5, QPointF(384, 216)), upper.id);
    EXPECT_EQ(hit(3, QPointF(384, 216)), lower.id);
    // At its start an overlay is hit; at its end it is not.
    EXPECT_EQ(hit(4, QPointF(384, 216)), upper.id);
    // The lower overlay ended at 6, so nothing else can be hit here.
    EXPECT_EQ(hit(8, QPointF(384, 216)), std::nullopt);
    // The minimum edge belongs to the rectangle, the maximum edge does not: (0.3, 0.3) and (0.8, 0.8).
    EXPECT_EQ(hit(7, QPointF(288, 162)), upper.id);
    // At 7 only the upper overlay is left to answer. 768 / 960 and 432 / 540 are both 0.8, its far
    // corner.
    EXPECT_EQ(hit(7, QPointF(768, 432)), std::nullopt);
}

TEST(CanvasHitTest, AMaskIsHitFourPointsAroundItsRectangleWhateverItsTimes)
{
    Project project = geometryProject();
    Overlay mask = geometryMask(QRectF(0.25, 0.25, 0.5, 0.5));
    mask.start = 100; // the overlay's own times are not consulted
    mask.end = 101;
    project.overlays = {mask};
    const RenderState state = geometryState(project);
    // Drawn at (240, 135, 480, 270) points.
    EXPECT_EQ(CanvasGeometry::hitOverlay(project, state, 5, 0.5, QSizeF(960, 540), QPointF(236.5, 200)), mask.id);
    // The left edge is at 240, so 236.5 lies 3.5 points outside and still counts, while 235.5 lies
    // 4.5 points outside and does not.
    EXPECT_EQ(CanvasGeometry::hitOverlay(project, state, 5, 0.5, QSizeF(960, 540), QPointF(235.5, 200)), std::nullopt);
    // Without the recording the mask has no rectangle, so even the point that was its middle hits
    // nothing.
    project.clips = {Clip(0, 10, MediaSource{QUuid::createUuid()})};
    EXPECT_EQ(CanvasGeometry::hitOverlay(project, geometryState(project), 5, 0.5, QSizeF(960, 540), QPointF(480, 270)),
              std::nullopt);
}

TEST(CanvasZoomTargetTest, ShownInsideAZoomWithBothEndsIncluded)
{
    Project project = geometryProject();
    project.zooms = {geometryZoom(2, 2, 4), geometryZoom(2, 6, 8)};
    const RenderState state = geometryState(project);
    const QSizeF size(960, 540);
    EXPECT_TRUE(CanvasGeometry::zoomTarget(state, project, 2, size, 0.5));
    // Unlike an overlay, a zoom still counts at its very end.
    EXPECT_TRUE(CanvasGeometry::zoomTarget(state, project, 4, size, 0.5));
    EXPECT_FALSE(CanvasGeometry::zoomTarget(state, project, 5, size, 0.5));
    const auto target = CanvasGeometry::zoomTarget(state, project, 3, size, 0.5);
    ASSERT_TRUE(target);
    // A zoom of 2 shows half the canvas each way: 480 × 270 points around the middle (480, 270).
    expectRectNear(target->rect, QRectF(240, 135, 480, 270));

    // A zoom of scale 1 frames the whole canvas.
    project.zooms = {geometryZoom(1, 2, 4)};
    const auto whole = CanvasGeometry::zoomTarget(geometryState(project), project, 3, size, 0.5);
    ASSERT_TRUE(whole);
    expectRectNear(whole->rect, QRectF(0, 0, 960, 540));
}

TEST(CanvasFocusTest, ClicksBecomeFractionsOfTheScreenHeldToItsEdges)
{
    const QRectF screen(100, 50, 800, 400);
    EXPECT_EQ(CanvasGeometry::focusAt(screen, QPointF(300, 150)), QPointF(0.25, 0.25));
    // (20 − 100) / 800 = −0.1 is held to 0, and (900 − 50) / 400 = 2.125 is held to 1.
    EXPECT_EQ(CanvasGeometry::focusAt(screen, QPointF(20, 900)), QPointF(0, 1));
    // The way back: fractions become a point again, with the screen's own offset added.
    EXPECT_EQ(CanvasGeometry::focusPoint(screen, 0, 0), QPointF(100, 50));
}

TEST(CanvasCameraRectTest, PlacesTheBubbleByAnchorSceneAndZoom)
{
    Project project = geometryProject();
    project.camera.position = GridPosition::topRight;
    project.camera.size = 0.25;
    project.camera.shape = CameraShape::wide;
    project.camera.margin = 0.05;
    // w = 480, h = 270, m = 54: x = 54 + (1920 − 108 − 480) × 1 = 1386, y = 54.
    std::optional<QRectF> bubble = CanvasGeometry::cameraRect(geometryState(project), project, QSizeF(1920, 1080), 1);
    ASSERT_TRUE(bubble);
    expectRectNear(*bubble, QRectF(1386, 54, 480, 270));

    // Takes effect only with a zoom: fully engaged, it widens the picture to 480 × 1.5 = 720.
    project.autoZoom.cameraScale = 1.5;
    project.zooms = {geometryZoom(2)};
    bubble = CanvasGeometry::cameraRect(geometryState(project), project, QSizeF(1920, 1080), 1);
    ASSERT_TRUE(bubble);
    EXPECT_NEAR(bubble->width(), 720, 1e-9);

    project.scenes = {CameraScene(0, 5, CameraScene::Layout::cameraOnly)};
    // In a scene that shows the camera alone there is no bubble to place. The scene's end is
    // exclusive, so at 5 the bubble is back.
    EXPECT_FALSE(CanvasGeometry::cameraRect(geometryState(project), project, QSizeF(1920, 1080), 1));
    EXPECT_TRUE(CanvasGeometry::cameraRect(geometryState(project), project, QSizeF(1920, 1080), 5));
}

} // namespace
} // namespace vorlen
