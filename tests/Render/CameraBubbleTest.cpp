/*
 * Paints camera bubbles from synthetic pictures whose pixels can be predicted, and checks the
 * colours that land in a small blue frame. Fixture ties together the shadow cache, a scripted face
 * detector, an optional segmenter and the bubble under test; its draw() paints one bubble at a
 * fixed place on a fresh frame. The bubble lives as long as its fixture and remembers faces, masks
 * and shadows between calls, so the order and the times of the calls inside a test matter.
 * Detection counts and cache counts reveal work that was done or skipped where the pixels alone
 * could not tell.
 */
#include "Render/CameraBubble.h"

#include "Core/Document/Project.h"
#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/ShadowCache.h"

#include "PersonFigure.h"

#include <QColor>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// Pure blue differs from every test picture: coordinate pictures have blue 64, and the green,
// black and white ones differ in at least one channel, so an untouched frame pixel can be
// recognised.
const QColor kFrameColour(0, 0, 255);
// Leaves a margin around the bubbles: the widest crop case, 160 × 90 at (10, 5), ends at column
// 169 and row 94, so the pixels just outside it can still be read.
const QSize kFrameSize(200, 120);
// Every bubble of these tests sits at (10, 5).
constexpr int kLeft = 10;
constexpr int kTop = 5;

// Answers every detection with the answer set last, and counts the detections.
class ScriptedFaceDetector final : public FaceDetector {
public:
    // Taking a Result lets a test script a failure as well as a list of faces. The answer stays in
    // force until the next call.
    void answer(Result<std::vector<QRectF>> faces)
    {
        const std::scoped_lock lock(mutex_);
        faces_ = std::move(faces);
    }
    // A single face of 0.1 × 0.1 around `centre`.
    void answerFaceAt(QPointF centre)
    {
        // Rectangles are fractions of the picture. A centre of (0.02, 0.5) gives a rectangle
        // starting at x -0.03; it is not clamped, so its centre stays exactly where the test
        // asked.
        answer(std::vector<QRectF>{QRectF(centre - QPointF(0.05, 0.05), QSizeF(0.1, 0.1))});
    }
    int detections() const
    {
        const std::scoped_lock lock(mutex_);
        return detections_;
    }

    // The call is counted before the answer is looked at, so failed and empty detections count
    // too; the retry tests depend on that.
    Result<std::vector<QRectF>> faceRectangles(const QImage&) const override
    {
        const std::scoped_lock lock(mutex_);
        ++detections_;
        return faces_;
    }

private:
    // Mutable, like the counter, because the const methods have to lock it.
    mutable std::mutex mutex_;
    mutable int detections_ = 0;
    // Starts as a successful answer without faces, not as an error.
    Result<std::vector<QRectF>> faces_ = std::vector<QRectF>();
};

// The person fills the left half of any picture; the mask is `maskSize` large, or the picture's size.
class LeftHalfSegmenter final : public PersonSegmenter {
public:
    // An empty size means that the mask follows the size of each picture.
    explicit LeftHalfSegmenter(QSize maskSize = {}) : maskSize_(maskSize) {}

    Result<QImage> personMask(const QImage& picture, SegmentationQuality) const override
    {
        // A mask size of its own lets a test hand over a mask smaller than the picture, which then
        // has to be stretched.
        QImage mask(maskSize_.isEmpty() ? picture.size() : maskSize_, QImage::Format_Grayscale8);
        mask.fill(0);
        // Filled row by row because the scan lines of a QImage may be padded. The half is a whole
        // division: in a 4 pixel wide mask columns 0 and 1 are person, in a 160 pixel wide one
        // columns 0 to 79.
        for (int y = 0; y < mask.height(); ++y) {
            std::fill_n(mask.scanLine(y), mask.width() / 2, uchar(255));
        }
        return mask;
    }

private:
    QSize maskSize_;
};

// Opaque; pixel (x, y) has red x ÷ scale and green 2 × (y ÷ scale) (whole divisions), blue 64: a bubble pixel
// tells which picture pixel it came from, and reductions by `scale` average equal pixels.
QImage coordinatePicture(QSize logicalSize, int scale = 1)
{
    // Channels hold at most 255, so the logical size must stay within 256 × 128 for the
    // coordinates to remain readable. The largest used here, 160 × 120, reaches green 238.
    QImage picture(logicalSize * scale, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // qRgb() sets alpha to 255, so the premultiplied format stores the values unchanged.
            // With scale 2, columns 70 and 71 both get red 35, and averaging the pair gives 35
            // again.
            picture.setPixel(x, y, qRgb(x / scale, 2 * (y / scale), 64));
        }
    }
    return picture;
}

QImage plainPicture(QSize size, const QColor& colour)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    return picture;
}

QImage blankFrame()
{
    return plainPicture(kFrameSize, kFrameColour);
}

// No shadow, no border, full opacity: only the picture.
CameraSettings plainCamera()
{
    // Only shadow and border are switched off; whatever else a test does not set keeps the default
    // of CameraSettings.
    CameraSettings camera;
    camera.shadow = ShadowLevel::none;
    camera.borderHex.reset();
    return camera;
}

// Copies the settings into a project of its own, so a test may go on changing its `camera` without
// touching a state built earlier.
RenderState stateWith(const CameraSettings& camera, bool isExport = false)
{
    Project project(QStringLiteral("Bubble"));
    project.camera = camera;
    RenderState state;
    state.project = std::make_shared<const Project>(project);
    state.isExport = isExport;
    return state;
}

// pixel() includes alpha and QColor::rgb() is always opaque, so an equality check against a colour
// also proves that the frame pixel is opaque.
QRgb at(const QImage& frame, int x, int y)
{
    return frame.pixel(x, y);
}

// The bubble is declared last because its constructor takes the other members: they are
// initialised before it and destroyed after it. It works on this very cache, which is why tests
// can read `shadows` to see what a draw stored.
struct Fixture {
    ShadowCache shadows;
    std::shared_ptr<ScriptedFaceDetector> faces = std::make_shared<ScriptedFaceDetector>();
    std::shared_ptr<const PersonSegmenter> segmenter;
    CameraBubble bubble;

    // The bubble is built from the member `segmenter`, since the parameter has already been moved
    // from. The tests that remove the background through a fixture pass a segmenter; the others
    // leave it null.
    explicit Fixture(std::shared_ptr<const PersonSegmenter> personSegmenter = nullptr)
        : segmenter(std::move(personSegmenter)), bubble(shadows, faces, segmenter)
    {
    }

    // Every call starts from a blank frame, yet the bubble keeps its state from earlier calls.
    // `time` is the source time in seconds and stays 0 unless given, so repeated draws count as
    // the same moment.
    QImage draw(const CameraSettings& camera, const QImage& picture, QSizeF size, double radius = 0, double unit = 1,
                bool isExport = false, double time = 0)
    {
        QImage frame = blankFrame();
        bubble.styledCamera(frame, picture, stateWith(camera, isExport), QRectF(QPointF(kLeft, kTop), size), radius,
                            unit, time);
        return frame;
    }
};

// ---- Radius rules ----

struct BubbleRadiusCase {
    const char* name;
    CameraShape shape;
    // Before scaling: it is multiplied by `unit`, then limited to half the shorter side.
    double roundness;
    QSizeF size;
    double unit;
    double expected;
};

class BubbleRadiusTest : public testing::TestWithParam<BubbleRadiusCase> {};

TEST_P(BubbleRadiusTest, FollowsTheShapeAndClampsToHalfTheShorterSide)
{
    const BubbleRadiusCase& row = GetParam();
    CameraSettings camera;
    camera.shape = row.shape;
    camera.roundness = row.roundness;
    // Roundness 18 at unit 2 gives 36, below the limit of 100 for a 200 × 200 bubble. A circle
    // takes the limit itself: 80 × 120 gives 40 even at unit 3.
    EXPECT_DOUBLE_EQ(CameraBubble::bubbleRadius(camera, row.size, row.unit), row.expected);
}

// The lambda turns each row's name into part of the test's name, so names must be unique and made
// of characters that googletest accepts, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, BubbleRadiusTest,
    testing::Values(BubbleRadiusCase{"squareUsesRoundness", CameraShape::square, 18, QSizeF(200, 200), 1, 18},
                    BubbleRadiusCase{"roundnessScalesWithUnit", CameraShape::square, 18, QSizeF(200, 200), 2, 36},
                    BubbleRadiusCase{"squareClampedToHalf", CameraShape::square, 500, QSizeF(200, 200), 1, 100},
                    // wide: 320 × 180, half the shorter side is 90.
                    BubbleRadiusCase{"wideClampedToHalfItsHeight", CameraShape::wide, 200, QSizeF(320, 180), 1, 90},
                    BubbleRadiusCase{"customWithoutRoundness", CameraShape::custom, 0, QSizeF(200, 100), 1, 0},
                    BubbleRadiusCase{"circleIgnoresRoundness", CameraShape::circle, 18, QSizeF(300, 200), 1, 100},
                    BubbleRadiusCase{"circleIgnoresUnit", CameraShape::circle, 0, QSizeF(80, 120), 3, 40}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Crop, face centring, mirror, scaling ----

struct BubbleCropCase {
    // One row of the crop table. The expected colours are picture coordinates, as
    // coordinatePicture() encodes them: red is the column, green twice the row.
    const char* name;
    QSize pictureSize; // logical: red and green count these pixels
    int scale;         // the picture is this many times larger
    QSizeF bubbleSize;
    bool mirror;
    std::optional<QPointF> face;
    bool isExport;
    // Red of the bubble's left and right columns, green of its top and bottom rows.
    int leftRed;
    int rightRed;
    int topGreen;
    int bottomGreen;
};

class BubbleCropTest : public testing::TestWithParam<BubbleCropCase> {};

TEST_P(BubbleCropTest, ShowsThePartOfThePictureTheShapeAndFaceAskFor)
{
    const BubbleCropCase& row = GetParam();
    Fixture fixture;
    // Without a face the detector answers an empty list. Centring is switched on for every row, so
    // those rows also prove the fallback to the middle of the picture.
    if (row.face) {
        fixture.faces->answerFaceAt(*row.face);
    }
    CameraSettings camera = plainCamera();
    camera.mirror = row.mirror;
    camera.centerOnFace = true;
    // Radius 0 keeps the corners filled, so the corner pixel itself can be checked below.
    const QImage frame =
        fixture.draw(camera, coordinatePicture(row.pictureSize, row.scale), row.bubbleSize, 0, 1, row.isExport);

    // Last column inside the bubble: a width of 90 from column 10 ends at 99, and column 100 must
    // be frame again.
    const int right = kLeft + int(row.bubbleSize.width()) - 1;
    const int bottom = kTop + int(row.bubbleSize.height()) - 1;
    const int middleX = kLeft + int(row.bubbleSize.width()) / 2;
    // Red depends only on the column and green only on the row, so one sample on each side is
    // enough to locate the crop.
    EXPECT_EQ(qRed(at(frame, kLeft, kTop + 10)), row.leftRed);
    EXPECT_EQ(qRed(at(frame, right, kTop + 10)), row.rightRed);
    EXPECT_EQ(qGreen(at(frame, middleX, kTop)), row.topGreen);
    EXPECT_EQ(qGreen(at(frame, middleX, bottom)), row.bottomGreen);
    EXPECT_EQ(qBlue(at(frame, kLeft, kTop)), 64);
    // The neighbours to the left, to the right and below must be untouched: the bubble covers its
    // rectangle and not a pixel more.
    EXPECT_EQ(at(frame, kLeft - 1, kTop), kFrameColour.rgb());
    EXPECT_EQ(at(frame, right + 1, bottom), kFrameColour.rgb());
    EXPECT_EQ(at(frame, kLeft, bottom + 1), kFrameColour.rgb());
}

// A face wish is limited to the picture: 0.99 × 160 - 45 = 113.4, but a 90 wide crop can start at
// 70 at most, so red runs from 70 to 159. The low face likewise wants row 108 - 45 = 63 and gets
// 30, hence green 60 to 238. The rows at scale 2 expect the same colours as the unscaled one, in
// preview and on export.
INSTANTIATE_TEST_SUITE_P(
    Rows, BubbleCropTest,
    testing::Values(
        // 16:9 in a square: the full height, a centred square from x 35 (= (160 − 90) ÷ 2) to 124.
        BubbleCropCase{
            "wideInSquareUsesCentredFullHeight", QSize(160, 90), 1, QSizeF(90, 90), false, {}, false, 35, 124, 0, 178},
        // 4:3 in 16:9: the full width, 90 rows from y 15 (= (120 − 90) ÷ 2) to 104 (green 2 × 104).
        BubbleCropCase{
            "tallerInWideUsesFullWidth", QSize(160, 120), 1, QSizeF(160, 90), false, {}, false, 0, 159, 30, 208},
        BubbleCropCase{"halvedInPreview", QSize(160, 90), 2, QSizeF(90, 90), false, {}, false, 35, 124, 0, 178},
        BubbleCropCase{"halvedOnExport", QSize(160, 90), 2, QSizeF(90, 90), false, {}, true, 35, 124, 0, 178},
        BubbleCropCase{
            "mirroredFlipsTheCentredCrop", QSize(160, 90), 1, QSizeF(90, 90), true, {}, false, 124, 35, 0, 178},
        // A face at x 0.4 (64): the crop runs from 64 − 45 = 19 to 108.
        BubbleCropCase{"faceMovesTheCrop", QSize(160, 90), 1, QSizeF(90, 90), false, QPointF(0.4, 0.5), false, 19, 108,
                       0, 178},
        BubbleCropCase{"faceAtLeftEdgeStopsAtTheEdge", QSize(160, 90), 1, QSizeF(90, 90), false, QPointF(0.02, 0.5),
                       false, 0, 89, 0, 178},
        BubbleCropCase{"faceAtRightEdgeStopsAtTheEdge", QSize(160, 90), 1, QSizeF(90, 90), false, QPointF(0.99, 0.5),
                       false, 70, 159, 0, 178},
        // The face picks the crop first; the mirror then flips that same crop.
        BubbleCropCase{"faceThenMirror", QSize(160, 90), 1, QSizeF(90, 90), true, QPointF(0.02, 0.5), false, 89, 0, 0,
                       178},
        // 4:3 in 16:9 with a face low down (y 108): the crop stops at the bottom, rows 30 to 119.
        BubbleCropCase{"faceLowStopsAtTheBottom", QSize(160, 120), 1, QSizeF(160, 90), false, QPointF(0.5, 0.9), false,
                       0, 159, 60, 238},
        // The face's y is measured from the top: a face high up moves the crop to the top, rows 0 to 89.
        BubbleCropCase{"faceHighStopsAtTheTop", QSize(160, 120), 1, QSizeF(160, 90), false, QPointF(0.5, 0.1), false, 0,
                       159, 0, 178}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CameraBubble, DrawsNothingForUnusableInputs)
{
    Fixture fixture;
    const QImage picture = coordinatePicture(QSize(160, 90));
    const RenderState state = stateWith(plainCamera());
    const double nan = std::nan("");
    // Zero width, negative height, a NaN position and an infinite height. Comparing whole frames
    // catches a stray pixel anywhere.
    for (const QRectF& rect : {QRectF(10, 5, 0, 90), QRectF(10, 5, 90, -4), QRectF(nan, 5, 90, 90),
                               QRectF(10, 5, 90, std::numeric_limits<double>::infinity())}) {
        QImage frame = blankFrame();
        fixture.bubble.styledCamera(frame, picture, state, rect, 0, 1, 0);
        EXPECT_EQ(frame, blankFrame());
    }
    // Now the rectangle is fine and the picture is null.
    QImage frame = blankFrame();
    fixture.bubble.styledCamera(frame, QImage(), state, QRectF(10, 5, 90, 90), 0, 1, 0);
    EXPECT_EQ(frame, blankFrame());
}

TEST(CameraBubble, ClipsABubbleReachingPastTheFrame)
{
    Fixture fixture;
    QImage frame = blankFrame();
    // Called directly because draw() fixes the position. Of the 90 × 90 bubble only columns 150 to
    // 199 and rows 80 to 119 lie in the frame; the crop must not shift or shrink because of that.
    fixture.bubble.styledCamera(frame, coordinatePicture(QSize(160, 90)), stateWith(plainCamera()),
                                QRectF(150, 80, 90, 90), 0, 1, 0);
    // The crop starts at x 35 and y 0; frame (199, 119) shows picture (35 + 49, 39).
    EXPECT_EQ(qRed(at(frame, 199, 119)), 84);
    EXPECT_EQ(qGreen(at(frame, 199, 119)), 78);
    EXPECT_EQ(at(frame, 149, 119), kFrameColour.rgb());
}

// ---- Corners and border ----

TEST(CameraBubble, RoundsCornersAboveHalfAPixel)
{
    Fixture fixture;
    const QImage picture = plainPicture(QSize(160, 90), Qt::green);
    // The corner arc is centred at (30, 25). The middle of pixel (10, 5) is about 27.6 away from
    // it, beyond the radius of 20, so the frame must show there, while the middle of the top edge
    // stays picture.
    const QImage rounded = fixture.draw(plainCamera(), picture, QSizeF(90, 90), 20);
    EXPECT_EQ(at(rounded, kLeft, kTop), kFrameColour.rgb());
    EXPECT_EQ(at(rounded, kLeft + 45, kTop), QColor(Qt::green).rgb());
    // Exactly 0.5 still counts as square: rounding starts only above it.
    const QImage square = fixture.draw(plainCamera(), picture, QSizeF(90, 90), 0.5);
    EXPECT_EQ(at(square, kLeft, kTop), QColor(Qt::green).rgb());
}

struct BorderCase {
    const char* name;
    CameraShape shape;
    // No value means no border, whatever the width.
    std::optional<QString> hex;
    // Multiplied by `unit` to get the ring's width in frame pixels.
    double width;
    double unit;
    // Frame pixels expected red (the ring) and untouched (outside it).
    std::vector<QPoint> red;
    std::vector<QPoint> untouched;
};

class BubbleBorderTest : public testing::TestWithParam<BorderCase> {};

// The bubble is 90 × 90 at (10, 5), square corners as passed by the caller.
TEST_P(BubbleBorderTest, RingsTheBubble)
{
    const BorderCase& row = GetParam();
    Fixture fixture;
    CameraSettings camera = plainCamera();
    camera.shape = row.shape;
    camera.borderHex = row.hex;
    camera.borderWidth = row.width;
    const QImage frame = fixture.draw(camera, plainPicture(QSize(160, 90), Qt::green), QSizeF(90, 90), 0, row.unit);
    // The point is printed with a failure because all points of a row share this one assertion.
    for (const QPoint& point : row.red) {
        EXPECT_EQ(at(frame, point.x(), point.y()), QColor(Qt::red).rgb()) << point.x() << "," << point.y();
    }
    for (const QPoint& point : row.untouched) {
        EXPECT_EQ(at(frame, point.x(), point.y()), kFrameColour.rgb()) << point.x() << "," << point.y();
    }
    // The bubble covers the border: its corner stays the picture's.
    EXPECT_EQ(at(frame, kLeft, kTop), QColor(Qt::green).rgb());
}

// Growing by 4 makes the ring reach from column 6 to 103 and from row 1 to 98, so (103, 50) is red
// and (104, 50) is not. With the arc centred at (10, 5), pixel (8, 3) is at most 2.83 away, inside
// radius 4. For the circle the centre is (55, 50) and the same pixel is about 66 away, outside
// radius 49.
INSTANTIATE_TEST_SUITE_P(
    Rows, BubbleBorderTest,
    testing::Values(
        // Grown by 4: (6, 1, 98, 98) with radius 0 + 4; (8, 3) lies inside the small corner arc.
        BorderCase{"squareRingFourWide",
                   CameraShape::square,
                   QStringLiteral("#FF0000"),
                   4,
                   1,
                   {{55, 1}, {55, 4}, {8, 3}, {103, 50}},
                   {{55, 0}, {104, 50}}},
        // A circle's ring has radius 49 whatever radius the caller passed: its corner at (8, 3) stays empty.
        BorderCase{"circleRingIsRound",
                   CameraShape::circle,
                   QStringLiteral("#FF0000"),
                   4,
                   1,
                   {{55, 2}, {7, 50}},
                   {{8, 3}, {6, 1}}},
        // Grown by 8: (2, -3, 106, 106).
        BorderCase{"widthScalesWithUnit",
                   CameraShape::square,
                   QStringLiteral("#FF0000"),
                   4,
                   2,
                   {{55, 0}, {55, 4}, {2, 50}, {107, 50}},
                   {{1, 50}, {108, 50}}},
        BorderCase{"noColourNoBorder", CameraShape::square, std::nullopt, 4, 1, {}, {{55, 2}, {8, 3}}},
        BorderCase{"zeroWidthNoBorder", CameraShape::square, QStringLiteral("#FF0000"), 0, 1, {}, {{55, 4}, {9, 4}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CameraBubble, TwoBorderColoursRunFromTopLeftToBottomRight)
{
    Fixture fixture;
    CameraSettings camera = plainCamera();
    // The empty entry is skipped and colours after the second are ignored: had white been used,
    // the bottom right would be high in red as well.
    camera.borderHex = QStringLiteral("#FF0000,,#00FF00,#FFFFFF");
    camera.borderWidth = 4;
    const QImage frame = fixture.draw(camera, plainPicture(QSize(160, 90), Qt::black), QSizeF(90, 90));
    // Ring pixels wholly inside the grown rectangle's corner arcs (radius 4).
    const QRgb topLeft = at(frame, 8, 3);
    const QRgb bottomRight = at(frame, 101, 96);
    // The samples lie two pixels in from the grown rectangle's corners, where the gradient has
    // already begun, so limits are checked instead of the pure colours.
    EXPECT_GT(qRed(topLeft), 200);
    EXPECT_LT(qGreen(topLeft), 55);
    EXPECT_GT(qGreen(bottomRight), 200);
    EXPECT_LT(qRed(bottomRight), 55);
    EXPECT_EQ(qBlue(topLeft), 0);
}

// ---- Shadow ----

TEST(CameraBubble, ShadowDarkensBelowTheBubbleUnlessNone)
{
    Fixture fixture;
    CameraSettings camera = plainCamera();
    const QImage picture = plainPicture(QSize(160, 90), Qt::green);
    const QImage none = fixture.draw(camera, picture, QSizeF(90, 90), 10);
    // The bubble's last row is 94, so row 97 is where a shadow would show first.
    EXPECT_EQ(at(none, 55, kTop + 92), kFrameColour.rgb());
    // Without a shadow nothing may be put into the cache either.
    EXPECT_EQ(fixture.shadows.count(), 0);

    camera.shadow = ShadowLevel::strong;
    camera.shadowOpacity = 1;
    const QImage strong = fixture.draw(camera, picture, QSizeF(90, 90), 10);
    // Dropped by 18, blurred with sigma 24: darker below than above.
    EXPECT_LT(qBlue(at(strong, 55, kTop + 95)), 200);
    // Rows 100 and 0 are equally far from the bubble's bottom and top edges, so the difference
    // between them comes from the drop alone.
    EXPECT_LT(qBlue(at(strong, 55, kTop + 95)), qBlue(at(strong, 55, kTop - 5)));
    // The shadow lies under the bubble and must not tint the picture.
    EXPECT_EQ(at(strong, 55, 50), QColor(Qt::green).rgb());
}

TEST(CameraBubble, ShadowComesFromTheCacheForTheSameKey)
{
    Fixture fixture;
    CameraSettings camera = plainCamera();
    camera.shadow = ShadowLevel::soft;
    const QImage picture = plainPicture(QSize(160, 90), Qt::green);
    const QImage first = fixture.draw(camera, picture, QSizeF(90, 90), 10, 1.5);
    // The key must be built from the same settings, rectangle, radius and unit as the draw above,
    // otherwise it names another shadow.
    const QString key = CameraBubble::shadowKey(camera, QRectF(kLeft, kTop, 90, 90), 10, 1.5);
    ASSERT_TRUE(fixture.shadows.find(key).has_value());
    EXPECT_EQ(fixture.shadows.count(), 1);

    // A stand-in stored under the key, covering the whole frame, must be what the next frame paints.
    QImage standIn(kFrameSize, QImage::Format_Alpha8);
    standIn.fill(255);
    fixture.shadows.store(key, standIn, false);
    const QImage second = fixture.draw(camera, picture, QSizeF(90, 90), 10, 1.5);
    // The real soft shadow does not reach (190, 110), as the first frame shows. Darkening there
    // can only come from the stored image, so the second draw did not render its own shadow.
    EXPECT_NE(at(second, 190, 110), kFrameColour.rgb());
    EXPECT_EQ(at(first, 190, 110), kFrameColour.rgb());

    // Another unit is another shadow.
    fixture.draw(camera, picture, QSizeF(90, 90), 10, 1);
    // Storing the replacement did not add an entry: one shadow for unit 1.5 and one for unit 1
    // make two.
    EXPECT_EQ(fixture.shadows.count(), 2);
}

TEST(CameraBubble, ShadowStoreEmptiesACacheHoldingMoreThan32)
{
    Fixture fixture;
    QImage dummy(4, 4, QImage::Format_Alpha8);
    dummy.fill(0);
    // 33 entries is one above the limit. Their keys belong to no bubble shadow, which shows that
    // the count covers the whole cache; filling it directly through store() does not trim it.
    for (int index = 0; index < 33; ++index) {
        fixture.shadows.store(QStringLiteral("screen|%1").arg(index), dummy, false);
    }
    ASSERT_EQ(fixture.shadows.count(), 33);
    CameraSettings camera = plainCamera();
    camera.shadow = ShadowLevel::medium;
    fixture.draw(camera, plainPicture(QSize(160, 90), Qt::green), QSizeF(90, 90), 10);
    // Everything old is dropped at once, not just the surplus, and the new shadow is stored after
    // that, so it survives.
    EXPECT_EQ(fixture.shadows.count(), 1);
    EXPECT_TRUE(fixture.shadows.find(CameraBubble::shadowKey(camera, QRectF(kLeft, kTop, 90, 90), 10, 1)));
}

// ---- Opacity ----

TEST(CameraBubble, OpacityFadesBubbleAndBorderAsOnePicture)
{
    Fixture fixture;
    CameraSettings camera = plainCamera();
    camera.borderHex = QStringLiteral("#FF0000");
    camera.borderWidth = 4;
    camera.opacity = 0.5;
    const QImage picture = plainPicture(QSize(160, 90), Qt::green);
    const QImage faded = fixture.draw(camera, picture, QSizeF(90, 90));
    // Half green over blue; the border under the bubble must not show through it.
    const QRgb middle = at(faded, 55, 50);
    // Fading border and bubble separately would leave red here: the border at half gives 128, and
    // the picture at half over it still leaves 64. Zero proves that both are joined first and
    // faded once.
    EXPECT_EQ(qRed(middle), 0);
    EXPECT_NEAR(qGreen(middle), 128, 1);
    EXPECT_NEAR(qBlue(middle), 127, 1);
    // Row 2 lies in the ring, which covers rows 1 to 4. Half of 255 is 127.5, hence the tolerance
    // of 1 for rounding.
    const QRgb ring = at(faded, 55, 2);
    EXPECT_NEAR(qRed(ring), 128, 1);
    EXPECT_NEAR(qBlue(ring), 127, 1);

    camera.opacity = 0.9995;
    const QImage almost = fixture.draw(camera, picture, QSizeF(90, 90));
    camera.opacity = 1;
    // An opacity this close to 1 must give the very same frame as full opacity, pixel for pixel.
    EXPECT_EQ(almost, fixture.draw(camera, picture, QSizeF(90, 90)));
    EXPECT_EQ(at(almost, 55, 50), QColor(Qt::green).rgb());
}

// ---- Background removal ----

TEST(CameraBubble, FailedSegmentationKeepsTheBackground)
{
    Fixture fixture(NoModelPersonSegmenter::shared());
    CameraSettings camera = plainCamera();
    const QImage picture = coordinatePicture(QSize(160, 90));
    const QImage kept = fixture.draw(camera, picture, QSizeF(90, 90), 10);
    camera.removeBackground = true;
    // A failed mask must not lose the presenter: the frame has to equal the one drawn with removal
    // switched off.
    EXPECT_EQ(fixture.draw(camera, picture, QSizeF(90, 90), 10), kept);
    // The failure is reported as an empty optional, for either value of the second argument.
    EXPECT_FALSE(fixture.bubble.personMask(picture, false).has_value());
    EXPECT_FALSE(fixture.bubble.personMask(picture, true).has_value());
}

TEST(CameraBubble, RemovedBackgroundShowsTheBorderOrTheFrame)
{
    Fixture fixture(std::make_shared<LeftHalfSegmenter>());
    CameraSettings camera = plainCamera();
    camera.removeBackground = true;
    const QImage picture = plainPicture(QSize(160, 90), Qt::green);
    // The crop is the picture's middle square, x 35..124: the person's edge at x 80 lands at bubble column 45.
    const QImage frame = fixture.draw(camera, picture, QSizeF(90, 90));
    // Bubble column 10 shows picture column 45, inside the person, and column 80 shows column 115,
    // outside.
    EXPECT_EQ(at(frame, kLeft + 10, 50), QColor(Qt::green).rgb());
    EXPECT_EQ(at(frame, kLeft + 80, 50), kFrameColour.rgb());

    camera.borderHex = QStringLiteral("#FF0000");
    camera.borderWidth = 4;
    const QImage bordered = fixture.draw(camera, picture, QSizeF(90, 90));
    EXPECT_EQ(at(bordered, kLeft + 10, 50), QColor(Qt::green).rgb());
    // The border is a filled shape under the bubble, not just a ring, so it shows wherever the
    // background has been cut away.
    EXPECT_EQ(at(bordered, kLeft + 80, 50), QColor(Qt::red).rgb());
}

// The middles of the four mask pixels land at x 150, 450, 750 and 1050. Coverage therefore falls
// between 450 and 750, and x 600 is the middle of that slope.
TEST(CameraBubble, PersonMaskKeepsThePersonAndSoftensTheOutline)
{
    // A 4 × 1 mask stretched over 1200 × 20: person up to x 450, none from 750.
    Fixture fixture(std::make_shared<LeftHalfSegmenter>(QSize(4, 1)));
    const QImage picture = plainPicture(QSize(1200, 20), Qt::white);
    const std::optional<QImage> person = fixture.bubble.personMask(picture, true);
    ASSERT_TRUE(person.has_value());
    EXPECT_EQ(person->size(), picture.size());
    EXPECT_EQ(person->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(person->pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(person->pixel(1190, 10)), 0);
    const int edge = qAlpha(person->pixel(600, 10));
    // Only a partial value is required, so the exact curve of the outline may change without
    // breaking this test.
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

TEST(CameraBubble, ExportedBubbleLosesTheBackgroundAndKeepsThePresenter)
{
    if (!PersonSegmenter::isModelAvailable()) {
        GTEST_SKIP() << "no person segmentation model installed (run scripts/setup)";
    }
    // The default segmenter: the installed model. The bubble has the camera's aspect, so it shows the whole
    // picture scaled to 320 × 180.
    ShadowCache shadows;
    // Built without the fixture, so that the segmenter argument can be left out.
    CameraBubble bubble(shadows, std::make_shared<ScriptedFaceDetector>());
    const QSize bubbleSize(320, 180);
    const QImage picture = test::personFrame(QSize(1280, 720), 0.45);
    // The same 0.45 at the bubble's size: the figure's mask lines up with the drawn bubble pixel
    // by pixel.
    const QImage figure = test::personFigureMask(bubbleSize, 0.45);
    const auto draw = [&](bool removeBackground, double time) {
        CameraSettings camera = plainCamera();
        camera.removeBackground = removeBackground;
        // The frame is exactly as large as the bubble, so picture, mask and frame share one
        // coordinate system.
        QImage frame = plainPicture(bubbleSize, kFrameColour);
        bubble.styledCamera(frame, picture, stateWith(camera, true), QRectF(QPointF(), QSizeF(bubbleSize)), 0, 1, time);
        return frame;
    };
    const QImage kept = draw(false, 0);
    const QImage removed = draw(true, 0);
    // One frame later at 30 frames per second, with an unchanged picture: the result must not
    // flicker.
    const QImage next = draw(true, 1.0 / 30);

    // Pixels at least 4 px from the figure's outline, inside and outside it.
    const auto everywhereWithin = [&](int x, int y, uchar value) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const QPoint p(std::clamp(x + dx, 0, bubbleSize.width() - 1),
                               std::clamp(y + dy, 0, bubbleSize.height() - 1));
                if (figure.constScanLine(p.y())[p.x()] != value) {
                    return false;
                }
            }
        }
        return true;
    };
    int person = 0;
    int personKept = 0;
    int background = 0;
    int backgroundGone = 0;
    int backgroundShownBefore = 0;
    for (int y = 0; y < bubbleSize.height(); ++y) {
        for (int x = 0; x < bubbleSize.width(); ++x) {
            // Pixels near the outline fit neither branch and are left out, because the soft edge
            // may differ there.
            if (everywhereWithin(x, y, 255)) {
                ++person;
                const QRgb a = kept.pixel(x, y);
                const QRgb b = removed.pixel(x, y);
                // Adds 1 when all the conditions hold. The picture may differ by 2 per channel
                // from the one with background, but the two frames without it must agree exactly.
                personKept += std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
                              std::abs(qBlue(a) - qBlue(b)) <= 2 && removed.pixel(x, y) == next.pixel(x, y);
            } else if (everywhereWithin(x, y, 0)) {
                ++background;
                backgroundGone += removed.pixel(x, y) == kFrameColour.rgb() && next.pixel(x, y) == kFrameColour.rgb();
                backgroundShownBefore += kept.pixel(x, y) != kFrameColour.rgb();
            }
        }
    }
    // Guards the ratios below: with few or no pixels they would mean nothing or divide by zero.
    ASSERT_GT(person, 5000);
    ASSERT_GT(background, 10000);
    EXPECT_GE(double(personKept) / person, 0.98);
    EXPECT_GE(double(backgroundGone) / background, 0.98);
    // Not one background pixel had the frame's colour before removal, so finding that colour
    // afterwards really is the effect of the mask.
    EXPECT_EQ(backgroundShownBefore, background);
}

// Answers with a whole-picture mask of the coverage set last.
class PlainMaskSegmenter final : public PersonSegmenter {
public:
    void setCoverage(uchar coverage) { coverage_ = coverage; }

    Result<QImage> personMask(const QImage&, SegmentationQuality) const override
    {
        // A uniform mask keeps its value when stretched, so its small size does not affect the
        // result.
        QImage mask(8, 8, QImage::Format_Grayscale8);
        mask.fill(coverage_.load());
        return mask;
    }

private:
    // Atomic, so a change by the test and a read in personMask() need no lock even on different
    // threads.
    std::atomic<uchar> coverage_ = 255;
};

TEST(CameraBubble, MasksOfFramesInOrderAreSmoothedOverTime)
{
    auto segmenter = std::make_shared<PlainMaskSegmenter>();
    Fixture fixture(segmenter);
    CameraSettings camera = plainCamera();
    camera.removeBackground = true;
    const QImage picture = plainPicture(QSize(160, 90), Qt::white);
    // White over a frame without red: the red that comes back is the person's coverage at the
    // centre. Each call also feeds the smoothing, so the calls below must stay in this order.
    const auto redAt = [&](double time) {
        return qRed(fixture.draw(camera, picture, QSizeF(90, 90), 0, 1, true, time).pixel(kLeft + 45, kTop + 45));
    };
    EXPECT_EQ(redAt(2.0), 255); // the first frame: the person everywhere
    segmenter->setCoverage(0);
    // The next frame's empty mask is blended half-way with the last one: the frame shows through by half.
    EXPECT_NEAR(redAt(2.0 + 1.0 / 30), 128, 2);
    // The blend uses the smoothed mask, not the raw one, so coverage keeps halving: 255, about
    // 128, about 64.
    EXPECT_NEAR(redAt(2.0 + 2.0 / 30), 64, 2);
    // A seek starts afresh; personMask() alone never smooths.
    EXPECT_EQ(redAt(9.0), 0);
    segmenter->setCoverage(255);
    // The last drawn mask was empty, yet the full coverage arrives at once.
    EXPECT_EQ(qAlpha(fixture.bubble.personMask(picture, true)->pixel(80, 45)), 255);
}

// ---- Skin smoothing ----

TEST(CameraBubble, SkinSmoothingFlattensSmallNoiseAndKeepsEdges)
{
    Fixture fixture;
    QImage picture(QSize(90, 90), QImage::Format_ARGB32_Premultiplied);
    // The fixed seed repeats the same noise on every run, so the measured spread does not vary.
    QRandomGenerator noise(7);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            const int base = x < 45 ? 60 : 190;
            // bounded(9) gives 0 to 8, so the level strays by -4 to +4: 56 to 64 on the left and
            // 186 to 194 on the right.
            const int level = base + int(noise.bounded(9)) - 4;
            picture.setPixel(x, y, qRgb(level, level, level));
        }
    }
    CameraSettings camera = plainCamera();
    // Picture and bubble are both 90 × 90, so no scaling averages the noise away and any
    // flattening comes from the smoothing itself.
    const QImage plain = fixture.draw(camera, picture, QSizeF(90, 90), 0, 1, true);
    camera.skinSmoothing = true;
    const QImage smooth = fixture.draw(camera, picture, QSizeF(90, 90), 0, 1, true);

    // Standard deviation of green over a flat part.
    const auto spread = [](const QImage& frame, int fromX, int toX) {
        double sum = 0;
        double squares = 0;
        int count = 0;
        for (int y = kTop + 10; y < kTop + 80; ++y) {
            for (int x = fromX; x < toX; ++x) {
                const double level = qGreen(frame.pixel(x, y));
                sum += level;
                squares += level * level;
                ++count;
            }
        }
        const double mean = sum / count;
        // The mean of the squares less the square of the mean is the variance.
        return std::sqrt(squares / count - mean * mean);
    };
    // Columns 10 to 34 keep well away from the step at column 45, which would otherwise dominate
    // the spread.
    EXPECT_LT(spread(smooth, kLeft + 10, kLeft + 35), 0.6 * spread(plain, kLeft + 10, kLeft + 35));
    // The hard step from 60 to 190 survives.
    EXPECT_LT(qGreen(smooth.pixel(kLeft + 42, 50)), 80);
    EXPECT_GT(qGreen(smooth.pixel(kLeft + 47, 50)), 170);
}

// ---- Face centre ----

TEST(FaceCenter, DetectsOnEveryCallUntilAFaceIsFound)
{
    Fixture fixture;
    const QImage picture = plainPicture(QSize(32, 18), Qt::gray);
    // The calls are only 0.1 s apart, less than the usual pause between samples. The pause does
    // not apply while there is no face yet.
    for (const double time : {0.0, 0.1, 0.2}) {
        EXPECT_FALSE(fixture.bubble.faceCenter(picture, time).has_value());
    }
    EXPECT_EQ(fixture.faces->detections(), 3);
}

struct CadenceStep {
    double time;
    bool detects;
};

// After a face at time 0: a new detection only once the time is 0.5 s or more from the last sample, either way.
TEST(FaceCenter, ResamplesOnlyHalfASecondAwayFromTheLastSample)
{
    Fixture fixture;
    const QImage picture = plainPicture(QSize(32, 18), Qt::gray);
    fixture.faces->answerFaceAt(QPointF(0.5, 0.5));
    // Each detection becomes the new reference: 0.9 is 0.4 from the sample at 0.5, so it is
    // skipped, while going back to 0.0 is exactly 0.5 away and detects.
    const std::vector<CadenceStep> steps{{0.0, true},  {0.1, false}, {0.49, false}, {-0.49, false}, {0.5, true},
                                         {0.9, false}, {0.0, true},  {10.0, true},  {10.25, false}};
    int expected = 0;
    for (const CadenceStep& step : steps) {
        expected += step.detects ? 1 : 0;
        // A centre must come back on skipped steps too, from the last sample.
        EXPECT_TRUE(fixture.bubble.faceCenter(picture, step.time).has_value());
        EXPECT_EQ(fixture.faces->detections(), expected) << "at " << step.time;
    }
}

TEST(FaceCenter, TakesTheFirstFaceAsIsThenMovesThirtyPercentTowardsEachNewOne)
{
    Fixture fixture;
    const QImage picture = plainPicture(QSize(32, 18), Qt::gray);
    fixture.faces->answerFaceAt(QPointF(0.2, 0.4));
    // The times 0, 1 and 2 are more than half a second apart, so each call takes a new sample.
    std::optional<QPointF> centre = fixture.bubble.faceCenter(picture, 0);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 0.2, 1e-12);
    EXPECT_NEAR(centre->y(), 0.4, 1e-12);

    fixture.faces->answerFaceAt(QPointF(0.6, 0.9));
    centre = fixture.bubble.faceCenter(picture, 1);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 0.32, 1e-12); // 0.7 × 0.2 + 0.3 × 0.6
    EXPECT_NEAR(centre->y(), 0.55, 1e-12); // 0.7 × 0.4 + 0.3 × 0.9
    // The detector still answers the same face; the centre goes on closing in on it from the
    // blended 0.32, not from the first face.
    centre = fixture.bubble.faceCenter(picture, 2);
    EXPECT_NEAR(centre->x(), 0.404, 1e-12); // 0.7 × 0.32 + 0.3 × 0.6
}

TEST(FaceCenter, FollowsTheWidestFaceAndTheFirstOfEquallyWideOnes)
{
    Fixture fixture;
    // The second and third faces are both 0.3 wide and the earlier one wins: 0.5 + 0.15 = 0.65 and
    // 0.5 + 0.1 = 0.6. The last has the largest area, 0.18, but is only 0.2 wide, so width decides
    // and not area.
    fixture.faces->answer(std::vector<QRectF>{QRectF(0.0, 0.0, 0.1, 0.1), QRectF(0.5, 0.5, 0.3, 0.2),
                                              QRectF(0.1, 0.1, 0.3, 0.3), QRectF(0.0, 0.0, 0.2, 0.9)});
    const std::optional<QPointF> centre = fixture.bubble.faceCenter(plainPicture(QSize(32, 18), Qt::gray), 0);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 0.65, 1e-12);
    EXPECT_NEAR(centre->y(), 0.6, 1e-12);
}

TEST(FaceCenter, AFailedOrEmptyDetectionKeepsTheCentreAndTriesAgain)
{
    Fixture fixture;
    const QImage picture = plainPicture(QSize(32, 18), Qt::gray);
    fixture.faces->answerFaceAt(QPointF(0.3, 0.3));
    ASSERT_TRUE(fixture.bubble.faceCenter(picture, 0));

    fixture.faces->answer(Error::make(Error::Code::notFound, QStringLiteral("no model")));
    std::optional<QPointF> centre = fixture.bubble.faceCenter(picture, 1);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 0.3, 1e-12);
    fixture.faces->answer(std::vector<QRectF>());
    centre = fixture.bubble.faceCenter(picture, 1.1);
    EXPECT_NEAR(centre->x(), 0.3, 1e-12);
    // Detections at 0, 1 and 1.1. The last comes only 0.1 s after the failure, so a failed attempt
    // does not start a new pause.
    EXPECT_EQ(fixture.faces->detections(), 3);

    // The sample time stayed at 0, so 1.2 detects again and the new face is blended in.
    fixture.faces->answerFaceAt(QPointF(0.7, 0.3));
    centre = fixture.bubble.faceCenter(picture, 1.2);
    EXPECT_EQ(fixture.faces->detections(), 4);
    EXPECT_NEAR(centre->x(), 0.42, 1e-12); // 0.7 × 0.3 + 0.3 × 0.7
}

// Each frame asks for the face with the source time it is given; frames within half a second share one sample.
TEST(FaceCenter, StyledCameraPacesDetectionsBySourceTime)
{
    Fixture fixture;
    // A face this far left pins the crop to the picture's edge, so red 0 in the left column shows
    // that the face is used; a centred crop would show 35.
    fixture.faces->answerFaceAt(QPointF(0.02, 0.5));
    CameraSettings camera = plainCamera();
    camera.centerOnFace = true;
    const QImage picture = coordinatePicture(QSize(160, 90));
    for (const double time : {3.0, 3.1, 3.2, 3.3, 3.4}) {
        const QImage frame = fixture.draw(camera, picture, QSizeF(90, 90), 0, 1, false, time);
        EXPECT_EQ(qRed(at(frame, kLeft, 50)), 0);
    }
    EXPECT_EQ(fixture.faces->detections(), 1);
    // Time 9.0 is far past the pause and would trigger a detection; with centring off the detector
    // must not be asked at all.
    camera.centerOnFace = false;
    fixture.draw(camera, picture, QSizeF(90, 90), 0, 1, false, 9.0);
    EXPECT_EQ(fixture.faces->detections(), 1);
}

} // namespace
} // namespace vorlen
