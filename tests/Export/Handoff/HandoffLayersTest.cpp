/*
 * Tests the hand-off to other editing programs from the plan's arithmetic up to the written
 * folder. Small hand-built plans and projects check rectangles, placements and keyframes; the
 * helper, camera feed and alpha movie tests check the parts that the layers are made from. The
 * last groups run the whole NLEExporter on a generated sample bundle, then compare the plan, the
 * media files and the timeline items with each other. Those runs take the project from memory and
 * the media from the bundle, so a test that replaces a media file must also update the project's
 * description of it. Checks with external tools run only where the tool is installed.
 */
#include "Export/Handoff/AlphaLayerWriter.h"
#include "Export/Handoff/CameraFeed.h"
#include "Export/Handoff/HandoffLayout.h"
#include "Export/Handoff/NLEExporter.h"
#include "Export/Handoff/NLEItem.h"
#include "Export/Handoff/NLEPlan.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/VideoReader.h"
#include "Platform/MediaFixtures.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace vorlen {
namespace {

using Layout = CameraScene::Layout;

// Compares each side within a millionth of a pixel, because values such as 32.4 or 637.2 have no
// exact double.
void expectLayerRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

Project layerPlanProject(int canvasWidth = 1920, int canvasHeight = 1080)
{
    Project project(QStringLiteral("Layers"));
    // The rectangle is half the pixel size in both directions. The halves are integer divisions,
    // so odd canvas sizes would lose half a unit.
    project.recording = RecordingInfo(canvasWidth, canvasHeight, QRectF(0, 0, canvasWidth / 2, canvasHeight / 2), 10);
    // One clip covers the full ten seconds, so the plan has no cuts unless a test adds them.
    project.clips.push_back(Clip(0, 10, RecordingSource{}));
    return project;
}

// ---- Plan geometry ----

struct BubbleCase {
    const char* name;
    double size;
    CameraShape shape;
    GridPosition position;
    QRectF expected;
};

class HandoffBubbleRect : public testing::TestWithParam<BubbleCase> {};

TEST_P(HandoffBubbleRect, PlacesTheBubbleInItsGridCell)
{
    Project project = layerPlanProject();
    project.camera.size = GetParam().size;
    project.camera.shape = GetParam().shape;
    // The margin is a fraction of the canvas height: 0.03 × 1080 = 32.4 pixels.
    project.camera.margin = 0.03;
    project.camera.position = GetParam().position;
    const NLEPlan plan = NLEPlan::make(project, {});
    // The expected rectangles are in pixels of this size, so any other plan size would make them
    // meaningless and the test stops here.
    ASSERT_EQ(plan.size, QSizeF(1920, 1080));
    expectLayerRect(plan.cameraRects.at(Layout::pictureInPicture), GetParam().expected);
    // A screen only scene has the same bubble rectangle as picture in picture, although it is a
    // layout of its own.
    expectLayerRect(plan.cameraRects.at(Layout::screenOnly), GetParam().expected);
}

// The size is a fraction of the canvas width: 0.2 × 1920 = 384 and 0.25 × 1920 = 480. The circle
// takes a square, and the wide shape 480 × 9 ÷ 16 = 270.
INSTANTIATE_TEST_SUITE_P(Rows, HandoffBubbleRect,
                         testing::Values(
                             // w = 384, margin 32.4: x = 32.4 + (1920 − 64.8 − 384), y = 32.4 + (1080 − 64.8 − 384)
                             BubbleCase{"circleBottomRight", 0.2, CameraShape::circle, GridPosition::bottomRight,
                                        QRectF(1503.6, 663.6, 384, 384)},
                             // w = 480, h = 270; centred vertically: 32.4 + (1080 − 64.8 − 270) / 2
                             BubbleCase{"wideLeft", 0.25, CameraShape::wide, GridPosition::left,
                                        QRectF(32.4, 405, 480, 270)}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HandoffPlanGeometry, PanelsOfTheFullFrameScenesAreInsetByThePadding)
{
    Project project = layerPlanProject();
    // 0.05 of the 1080 height is 54 pixels, used on all four sides. Camera only is therefore 1920
    // − 108 = 1812 wide and 1080 − 108 = 972 high.
    project.background.padding = 0.05;
    const NLEPlan plan = NLEPlan::make(project, {});
    ASSERT_EQ(plan.layouts.size(), 4u);
    // The camera panel starts at 0.64 × 1920 = 1228.8 and ends 54 before the right edge: 1920 −
    // 1228.8 − 54 = 637.2.
    expectLayerRect(plan.cameraRects.at(Layout::sideBySide), QRectF(1228.8, 54, 637.2, 972));
    expectLayerRect(plan.cameraRects.at(Layout::cameraOnly), QRectF(54, 54, 1812, 972));
    // Side by side keeps the screen in the left 64 %.
    EXPECT_LE(plan.screenRect(Layout::sideBySide).right(), 0.64 * 1920 + 1e-6);
    // Changing the scene changes where the pictures sit, not the canvas they sit on.
    EXPECT_EQ(plan.layouts.at(Layout::sideBySide).canvas, plan.layouts.at(Layout::pictureInPicture).canvas);
}

TEST(HandoffPlanGeometry, CameraPlacementFillsTheWidthInPictureInPictureAndFitsElsewhere)
{
    // The plan is filled in by hand with two rectangles only, so the placement is tested apart
    // from how a project is turned into a plan.
    NLEPlan plan;
    plan.cameraRects = {{Layout::pictureInPicture, QRectF(1503.6, 663.6, 384, 384)},
                        {Layout::sideBySide, QRectF(1228.8, 54, 637.2, 972)}};
    const NLEPlacement side = plan.cameraPlacement(Layout::sideBySide, QSizeF(1000, 1000));
    // Fitting takes the smaller ratio, 637.2 ÷ 1000 against 972 ÷ 1000, so the whole picture stays
    // inside the panel. The centre is the panel's: 1228.8 + 637.2 ÷ 2 = 1547.4 and 54 + 972 ÷ 2 =
    // 540.
    EXPECT_NEAR(side.scale.width(), 0.6372, 1e-9);
    EXPECT_NEAR(side.scale.height(), 0.6372, 1e-9);
    EXPECT_NEAR(side.center.x(), 1547.4, 1e-9);
    EXPECT_NEAR(side.center.y(), 540, 1e-9);
    const NLEPlacement pip = plan.cameraPlacement(Layout::pictureInPicture, QSizeF(1000, 1000));
    // The width alone decides here: 384 ÷ 1000. The centre is 1503.6 + 192 = 1695.6 across and
    // 663.6 + 192 = 855.6 down.
    EXPECT_NEAR(pip.scale.width(), 0.384, 1e-9);
    EXPECT_NEAR(pip.center.x(), 1695.6, 1e-9);
    EXPECT_NEAR(pip.center.y(), 855.6, 1e-9);
    // A layout without a rectangle falls back to picture in picture's.
    EXPECT_EQ(plan.cameraPlacement(Layout::cameraOnly, QSizeF(1000, 1000)).center, pip.center);
}

TEST(HandoffPlanGeometry, ScreenPlacementShowsTheCropOverTheScreenRectangle)
{
    Project project = layerPlanProject();
    project.background.padding = 0;
    const NLEPlan whole = NLEPlan::make(project, {});
    const QRectF rect = whole.screenRect(Layout::pictureInPicture);
    const NLEPlacement full = whole.screenPlacement(Layout::pictureInPicture, QSizeF(1920, 1080));
    // Without a crop the scale is simply the width of the screen rectangle over the width of the
    // media, and the two centres coincide.
    EXPECT_NEAR(full.scale.width(), rect.width() / 1920, 1e-9);
    EXPECT_NEAR(full.center.x(), rect.center().x(), 1e-9);

    project.screen.crop = CGRectCodable{0.5, 0, 0.5, 1}; // the right half
    const NLEPlan cropped = NLEPlan::make(project, {});
    const QRectF r = cropped.screenRect(Layout::pictureInPicture);
    const NLEPlacement half = cropped.screenPlacement(Layout::pictureInPicture, QSizeF(1920, 1080));
    // Only 960 of the 1920 media pixels are visible and they must fill the rectangle, so the scale
    // is twice what the whole picture would need for the same width.
    const double sx = r.width() / (0.5 * 1920);
    EXPECT_NEAR(half.scale.width(), sx, 1e-9);
    // A placement positions the whole picture, cropped part included. The middle of the right half
    // lies at 0.75 of the width, a quarter to the right of the picture's own centre, so the
    // picture moves left by a quarter of its scaled width to bring that half over the rectangle.
    EXPECT_NEAR(half.center.x(), r.center().x() - 0.25 * sx * 1920, 1e-9);
}

// Builds a key that varies only in x and in one scale for both axes, so a test can bend one value
// and leave the others flat.
NLEKeyframe placementKey(std::int64_t frame, double x, double scale = 1)
{
    return NLEKeyframe{frame, NLEPlacement{QSizeF(scale, scale), QPointF(x, 0)}};
}

TEST(HandoffPlanGeometry, SimplifyKeepsTheKeysWhereTheMotionBends)
{
    // x rises by one a frame up to frame 2 and then rests. Frame 1 lies on the line from 0 to 2
    // and frame 3 on the flat part, so both can be worked out from their neighbours; frame 2 is
    // the bend and must stay.
    const std::vector<NLEKeyframe> keys{placementKey(0, 0), placementKey(1, 1), placementKey(2, 2), placementKey(3, 2),
                                        placementKey(4, 2)};
    const std::vector<NLEKeyframe> simplified = NLEPlan::simplify(keys);
    ASSERT_EQ(simplified.size(), 3u);
    EXPECT_EQ(simplified[0].frame, 0);
    EXPECT_EQ(simplified[1].frame, 2);
    EXPECT_EQ(simplified[2].frame, 4);
    // Short lists stay as they are; a straight run keeps only its ends.
    EXPECT_EQ(NLEPlan::simplify({placementKey(0, 0), placementKey(5, 9)}).size(), 2u);
    EXPECT_EQ(
        NLEPlan::simplify({placementKey(0, 0), placementKey(1, 1), placementKey(2, 2), placementKey(3, 3)}).size(), 2u);
    // A scale change of 0.1 % is kept; 0.01 % is not.
    EXPECT_EQ(NLEPlan::simplify({placementKey(0, 0, 2), placementKey(1, 0, 2.002), placementKey(2, 0, 2)}).size(), 3u);
    // x is 0 in every key of these scale checks, so the scale alone decides. 2.0002 differs from 2
    // by too little to be worth a key.
    EXPECT_EQ(NLEPlan::simplify({placementKey(0, 0, 2), placementKey(1, 0, 2.0002), placementKey(2, 0, 2)}).size(), 2u);
}

TEST(HandoffPlanGeometry, ZoomKeyframesFollowTheZoomSamples)
{
    NLEPlan plan;
    plan.size = QSizeF(1920, 1080);
    // There is a sample for both ends of the range, frames 0 to 30, which makes 31 and not 30.
    plan.zoom.assign(31, NLEZoomSample{1, QPointF(960, 540)});
    NLESegment segment;
    segment.start = 0;
    segment.end = 30;
    const NLEPlacement base{QSizeF(1, 1), QPointF(960, 540)};
    const std::vector<NLEKeyframe> still = plan.zoomKeyframes(base, segment);
    // Without a zoom a single key at the start holds the base placement for the whole segment.
    ASSERT_EQ(still.size(), 1u);
    // The extra parentheses are needed: the preprocessor would otherwise split the braces at their
    // comma into another macro argument.
    EXPECT_EQ(still[0], (NLEKeyframe{0, base}));
    // A zoom of 1.0004 counts as none.
    plan.zoom[10].scale = 1.0004;
    EXPECT_EQ(plan.zoomKeyframes(base, segment).size(), 1u);
    // A constant zoom about (480, 270): two keys, the frame's top-left quarter blown up to fill it.
    plan.zoom.assign(31, NLEZoomSample{2, QPointF(480, 270)});
    const std::vector<NLEKeyframe> zoomed = plan.zoomKeyframes(base, segment);
    ASSERT_EQ(zoomed.size(), 2u);
    // The second key sits on the segment's end frame, so the zoom is defined right up to the cut.
    EXPECT_EQ(zoomed[1].frame, 30);
    EXPECT_EQ(zoomed[0].placement.scale, QSizeF(2, 2));
    // The zoom point moves to the middle of the frame and everything else away from it at twice
    // the distance: 960 + (960 − 480) × 2 = 1920 and 540 + (540 − 270) × 2 = 1080.
    EXPECT_EQ(zoomed[0].placement.center, QPointF(1920, 1080));
}

TEST(HandoffPlanGeometry, ZoomSamplesRestInCameraOnlyScenes)
{
    const QTemporaryDir root;
    const Result<QString> bundle =
        SampleProject::create(root.path(), QStringLiteral("Zoom"), 6, QSizeF(320, 200), 30, false, false);
    ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
    Result<Project> project = ProjectBundle::load(*bundle);
    ASSERT_TRUE(project.has_value());
    const RecordingEvents events = ProjectBundle::loadEvents(*project, *bundle).value();
    // The recorded events are passed in because the zooms follow the clicks in them.
    const NLEPlan plan = NLEPlan::make(*project, {}, events);
    // One sample for each frame plus one for the end of the last frame.
    ASSERT_EQ(plan.zoom.size(), size_t(plan.durationFrames + 1));
    // Makes sure the demo really zooms; otherwise the check for no zoom further down would pass
    // without proving anything.
    ASSERT_TRUE(plan.zoomActive(0, plan.durationFrames)) << "the demo zooms on its clicks";
    std::int64_t zoomedFrame = -1;
    for (size_t f = 0; f < plan.zoom.size(); ++f) {
        // Looks for a zoom clearly above the level that counts as none; the keyframe test treats
        // 1.0004 as no zoom.
        if (plan.zoom[f].scale > 1.0005) {
            zoomedFrame = std::int64_t(f);
            break;
        }
    }
    ASSERT_GE(zoomedFrame, 0);
    // The scene runs to 100 s, far past the end of the six second project, so each frame falls
    // inside it.
    project->scenes.push_back(CameraScene(0, 100, Layout::cameraOnly));
    // The samples are worked out when the plan is made, so the changed project needs a new plan.
    const NLEPlan cameraOnly = NLEPlan::make(*project, {}, events);
    EXPECT_FALSE(cameraOnly.zoomActive(0, cameraOnly.durationFrames));
    // Checks a frame that did zoom before the scene was added; its centre must be back in the
    // middle of the canvas, not left at the click.
    EXPECT_EQ(cameraOnly.zoom[size_t(zoomedFrame)].center,
              QPointF(cameraOnly.size.width() / 2, cameraOnly.size.height() / 2));
}

// ---- Layout helpers ----

TEST(HandoffLayoutHelpers, EvenSizesBubblesAndMargins)
{
    // Rounds up to the next even number: 4 stays, but 4.01 already gives 6. Zero stays zero.
    for (const auto& [x, expected] :
         std::vector<std::pair<double, double>>{{0, 0}, {0.5, 2}, {3.2, 4}, {4, 4}, {4.01, 6}}) {
        EXPECT_EQ(HandoffLayout::even(x), expected) << x;
    }
    // The last argument is width over height, and the longer side of the bubble is as long as the
    // shorter side of the camera picture. 1280 × 720 at 0.75 is thus 720 high and 540 wide.
    EXPECT_EQ(HandoffLayout::bubbleSize(QSizeF(1920, 1080), 1), QSizeF(1080, 1080));
    EXPECT_EQ(HandoffLayout::bubbleSize(QSizeF(1280, 720), 0.75), QSizeF(540, 720));
    EXPECT_EQ(HandoffLayout::bubbleSize(QSizeF(3840, 2160), 16.0 / 9), QSizeF(2160, 1214)); // 1215 cut to even
    EXPECT_EQ(HandoffLayout::bubbleSize(QSizeF(4096, 2160), 4.0 / 3), QSizeF(2160, 1620));
    // A side never falls below 2, so a tiny camera picture still gives a size that can be encoded
    // as even.
    EXPECT_EQ(HandoffLayout::bubbleSize(QSizeF(1, 1), 1), QSizeF(2, 2));

    CameraSettings camera;
    camera.borderHex.reset();
    camera.shadow = ShadowLevel::none;
    // Two pixels remain even with no border and no shadow.
    EXPECT_EQ(HandoffLayout::bubbleMargin(camera, 1), 2);
    camera.borderWidth = 4;
    EXPECT_EQ(HandoffLayout::bubbleMargin(camera, 1.5), 2) << "a width without a colour draws no border";
    camera.borderHex = QStringLiteral("#FFFFFF");
    // The border grows with the scale and the two pixels do not: 4 × 1.5 + 2 = 8.
    EXPECT_EQ(HandoffLayout::bubbleMargin(camera, 1.5), 8);
    camera.borderHex.reset();
    camera.shadow = ShadowLevel::medium;
    camera.shadowRadius = 20;
    // The border colour is gone again, so the width of 4 still set here adds nothing; the shadow
    // makes up 132 of the 134.
    EXPECT_EQ(HandoffLayout::bubbleMargin(camera, 1), 134);
    camera.borderHex = QStringLiteral("#FFFFFF");
    camera.borderWidth = 3;
    camera.shadow = ShadowLevel::soft;
    camera.shadowRadius = 12;
    // The border gives 3 × 0.5 = 1.5 and the shadow 19.2; the sum of 22.7 is rounded up to the
    // even 24.
    EXPECT_EQ(HandoffLayout::bubbleMargin(camera, 0.5), 24); // 1.5 + 19.2 + 2 = 22.7
}

TEST(HandoffLayoutHelpers, UsedTimesSpanTheShownRecordingWithASecondOfSlack)
{
    NLESegment segment;
    segment.start = 0;
    segment.end = 150; // 5 s at 30 fps
    segment.sourceStart = NLETime(10, 1);
    const auto used = HandoffLayout::used({segment}, NLERate(30, 1));
    // The segment shows recording time 10 s to 15 s, and a second on either side makes 9 s to 16
    // s, both ends included.
    EXPECT_FALSE(used(8.99));
    EXPECT_TRUE(used(9));
    EXPECT_TRUE(used(16));
    EXPECT_FALSE(used(16.01));
    segment.speed = NLERatio(2.0);
    // At double speed the same five seconds of timeline use ten seconds of recording, 10 s to 20
    // s, so with the slack 21 s is still used.
    EXPECT_TRUE(HandoffLayout::used({segment}, NLERate(30, 1))(21));
    segment.isFreeze = true;
    // A frozen segment asks for nothing from the moving layers, not even for 12 s, which lies in
    // the middle of its former range; its picture comes from stills.
    EXPECT_FALSE(HandoffLayout::used({segment}, NLERate(30, 1))(12));
}

TEST(HandoffLayoutHelpers, StillGroupsShareThePlainStill)
{
    using Groups = std::vector<std::pair<Layout, std::set<Layout>>>;
    // Camera only scenes need no stills of this kind, so asking for them alone gives no group at
    // all.
    EXPECT_EQ(HandoffLayout::stillGroups({Layout::cameraOnly}), Groups{});
    EXPECT_EQ(HandoffLayout::stillGroups({Layout::sideBySide}), (Groups{{Layout::sideBySide, {Layout::sideBySide}}}));
    // Each group names the layout whose still is made and then the layouts that use it. Screen
    // only joins picture in picture, and the order of the result does not follow the order of the
    // request.
    EXPECT_EQ(HandoffLayout::stillGroups({Layout::screenOnly, Layout::pictureInPicture, Layout::sideBySide}),
              (Groups{{Layout::pictureInPicture, {Layout::pictureInPicture, Layout::screenOnly}},
                      {Layout::sideBySide, {Layout::sideBySide}}}));
}

// ---- Camera feed ----

TEST(HandoffCameraFeed, HoldsEachCameraFrameUntilTheNextIsDue)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("camera.mov"));
    fixtures::MovieSpec spec;
    spec.video->frameCount = 30; // frames at 0, 1/30 … 29/30 s
    ASSERT_TRUE(fixtures::writeTestMovie(path, spec).has_value());
    // The camera starts 2 s into the recording, and the layer asks for pictures at 30 fps. Times
    // given to the feed are recording times, so 2.0 means the camera's first frame.
    Result<CameraFeed> feed = CameraFeed::open(path, 2, 30);
    ASSERT_TRUE(feed.has_value()) << feed.error().message.toStdString();
    // Reads the number drawn into the test picture, or gives −1 when the feed has no picture. The
    // feed moves forward as it is asked, so the order of the calls below is part of the test.
    const auto number = [&](double t) {
        const std::optional<QImage> picture = feed->frame(t);
        return picture ? fixtures::readFrameNumber(*picture) : -1;
    };
    EXPECT_EQ(number(1.9), -1);                    // before the camera starts
    EXPECT_EQ(number(2.0), 0);                     // camera time 0
    EXPECT_EQ(number(2.02), 0);                    // held until 1/30 s
    EXPECT_EQ(number(2.0 + 1.0 / 30 - 0.0006), 0); // 0.6 ms early: not yet
    EXPECT_EQ(number(2.0 + 1.0 / 30 - 0.0004), 1); // within half a millisecond: due
    EXPECT_EQ(number(2.0), 1);                     // never goes back
    // One and a half layer frames are 1.5 ÷ 30 = 0.05 s, so 0.04 s after its start the last
    // picture still shows and at 0.06 s there is none.
    EXPECT_EQ(number(2.0 + 29.0 / 30 + 0.04), 29); // the last frame, held 1.5 layer frames
    EXPECT_EQ(number(2.0 + 29.0 / 30 + 0.06), -1);
}

TEST(HandoffCameraFeed, GrabsTheExactFrameOfALongGroup)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.mp4"));
    fixtures::MovieSpec spec;
    // Only the first of each 30 frames can be decoded alone. To reach frame 17 the grab has to
    // decode on from frame 0; stopping at the key frame would show 0.
    spec.video->gopSize = 30;
    ASSERT_TRUE(fixtures::writeTestMovie(path, spec).has_value());
    const Result<QImage> middle = grabFrame(path, 17.0 / 30);
    ASSERT_TRUE(middle.has_value());
    EXPECT_EQ(fixtures::readFrameNumber(*middle), 17);
    // A time before the start gives the first frame instead of an error.
    const Result<QImage> before = grabFrame(path, -1);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(fixtures::readFrameNumber(*before), 0);
    EXPECT_FALSE(grabFrame(folder.filePath(QStringLiteral("missing.mov")), 0).has_value());
}

// ---- Alpha layer movies ----

QString ffprobe(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (program.isEmpty()) {
        // Without the tool the result is a null string; the movie test below uses that to decide
        // whether to skip.
        return {};
    }
    QProcess process;
    process.start(program, QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    // Gives the tool up to a minute. Whatever it has printed by then is returned, and the callers
    // compare that text.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Red at half opacity in the top-left quarter, nothing elsewhere; frames 3 and 4 repeat frame 2.
AlphaLayerWriter::LayerFrame patchFrame(std::int64_t index)
{
    if (index >= 3 && index <= 4) {
        // Carries no picture: the writer has to repeat the one before, here frame 2.
        return {AlphaLayerWriter::LayerFrame::Kind::same, {}};
    }
    if (index == 5) {
        // A default frame stands for an empty layer, which the movie test reads back as fully
        // transparent.
        return {};
    }
    QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in memory, so the part outside the patch has to be cleared.
    image.fill(Qt::transparent);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 32; ++x) {
            image.setPixel(x, y, qRgba(128, 0, 0, 128)); // premultiplied: straight (255, 0, 0) at 50 %
        }
    }
    return {AlphaLayerWriter::LayerFrame::Kind::image, image};
}

TEST(HandoffAlphaMovie, IsProRes4444WithStraightAlphaAndExactFrameTimes)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("layer.mov"));
    std::vector<double> shares;
    // The two callbacks are asked for cancelling and told the share done; the last argument
    // supplies each picture by its index.
    const Result<void> written = AlphaLayerWriter::writeAlphaMovie(
        path, QSize(64, 36), NLERate(30, 1), 31, [] { return false; }, [&](double share) { shares.push_back(share); },
        patchFrame);
    ASSERT_TRUE(written.has_value()) << written.error().message.toStdString();
    // Progress comes every 15 frames and once at the end. With 31 frames the end is not a multiple
    // of 15, so the final 1 must be a report of its own.
    EXPECT_EQ(shares, (std::vector<double>{0, 15.0 / 31, 30.0 / 31, 1}));

    const Result<MediaInfo> info = probeMedia(path);
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->videoTracks.size(), 1u);
    const VideoTrackInfo& track = info->videoTracks[0];
    EXPECT_EQ(track.codecName, QStringLiteral("prores"));
    EXPECT_TRUE(track.hasAlpha);
    EXPECT_TRUE(track.pixelFormat.startsWith(QStringLiteral("yuva444"))) << track.pixelFormat.toStdString();
    EXPECT_EQ(track.colorPrimaries, QStringLiteral("bt709"));
    // The transfer curve is sRGB, like the drawn pictures, while primaries and matrix are BT.709.
    EXPECT_EQ(track.colorTransfer, QStringLiteral("iec61966-2-1"));
    EXPECT_EQ(track.colorMatrix, QStringLiteral("bt709"));
    EXPECT_NEAR(info->durationSeconds, 31.0 / 30, 1e-3);

    // Straight alpha: read back and premultiplied again, the patch is the red it went in as, not a darker one.
    Result<VideoReader> reader = VideoReader::open(path);
    ASSERT_TRUE(reader.has_value());
    // Six frames are enough to see all three kinds: drawn at 0 to 2, repeated at 3 and 4, empty at
    // 5.
    for (int index = 0; index < 6; ++index) {
        Result<std::optional<VideoFrame>> frame = reader->nextFrame();
        ASSERT_TRUE(frame.has_value() && frame->has_value()) << index;
        // The first point lies inside the 32 × 18 patch and the second well outside it.
        const QRgb patch = (*frame)->image.pixel(8, 8);
        const QRgb clear = (*frame)->image.pixel(50, 30);
        EXPECT_EQ(qAlpha(clear), 0) << index;
        if (index == 5) {
            EXPECT_EQ(qAlpha(patch), 0);
            continue;
        }
        // ProRes is lossy, so the values may be off by a little.
        EXPECT_NEAR(qAlpha(patch), 128, 2) << index;
        // Had the premultiplied red of 128 been stored as straight colour, premultiplying it on
        // reading would give 128 × 128 ÷ 255, about 64.
        EXPECT_NEAR(qRed(patch), 128, 3) << index;
        EXPECT_LE(qGreen(patch), 3) << index;
    }

    // Skipping ends the test here, after the checks that need no external tool have already run.
    if (ffprobe({}).isNull() && QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    // ap4h is the codec tag of ProRes 4444. The frame count includes the repeated and empty
    // frames, so each of them is written as a frame.
    EXPECT_EQ(ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=profile,codec_tag_string,nb_frames"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), path}),
              QStringLiteral("4444,ap4h,31"));
    const QStringList times =
        ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("packet=pts_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
            .split(QLatin1Char('\n'));
    // ProRes frames do not depend on each other, so packets are stored in display order and the
    // n-th line is the n-th frame's time.
    ASSERT_EQ(times.size(), 31);
    for (int i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i].toDouble(), i / 30.0, 1e-4) << i;
    }
}

TEST(HandoffAlphaMovie, CancellingLeavesNoFileAndKeepsAnEarlierOne)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cursor.mov"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    int asked = 0;
    // The 21st question is answered with yes, well before the 100 frames are written, so the run
    // is stopped part way.
    const Result<void> written = AlphaLayerWriter::writeAlphaMovie(
        path, QSize(64, 36), NLERate(30, 1), 100, [&] { return ++asked > 20; }, {}, patchFrame);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, Error::Code::cancelled);
    // The hidden flag also shows names starting with a dot, where a partly written movie could
    // remain.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cursor.mov")});
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The old content is untouched, so the writer may put a new movie in this place only once it
    // is complete.
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
}

TEST(HandoffAlphaMovie, LayerRatesAndFrameCounts)
{
    // Timeline rate, bounds, layer rate: kept exactly inside the bounds, else a whole fraction or multiple of it.
    const std::vector<std::tuple<NLERate, int, int, NLERate>> rates{
        {NLERate(30, 1), 24, 120, NLERate(30, 1)},
        {NLERate(30000, 1001), 24, 120, NLERate(30000, 1001)},
        {NLERate(60000, 1001), 15, 60, NLERate(60000, 1001)},
        {NLERate(120000, 1001), 15, 60, NLERate(60000, 1001)},
        {NLERate(240, 1), 24, 120, NLERate(120, 1)},
        {NLERate(100, 1), 15, 60, NLERate(50, 1)},
        {NLERate(10, 1), 24, 120, NLERate(30, 1)},
        {NLERate(24000, 1001), 24, 120, NLERate(48000, 1001)},
    };
    // The layer rate stays in step with the timeline: 120000/1001 is halved for a limit of 60, and
    // 10 is tripled to 30 to reach 24. 24000/1001 is 23.976, just under 24, so it is doubled.
    for (const auto& [timeline, low, high, expected] : rates) {
        const NLERate rate = AlphaLayerWriter::layerRate(timeline, low, high);
        // The text is compared as well because it prints the fraction, which makes a failure
        // readable.
        EXPECT_EQ(rate.text(), expected.text()) << timeline.text().toStdString();
        EXPECT_EQ(rate, expected) << timeline.text().toStdString();
    }
    // 10.01 × 30 = 300.3, and a part frame counts as a whole one. A length of zero still gives one
    // frame.
    EXPECT_EQ(AlphaLayerWriter::layerFrames(10.01, NLERate(30, 1)), 301);
    EXPECT_EQ(AlphaLayerWriter::layerFrames(10, NLERate(30, 1)), 300);
    EXPECT_EQ(AlphaLayerWriter::layerFrames(0, NLERate(30, 1)), 1);
    // 29.97 fps: 150 frames last 5.005 s, and a length a microsecond off either way is still 150 frames.
    EXPECT_EQ(AlphaLayerWriter::layerFrames(5.005, NLERate(30000, 1001)), 150);
    EXPECT_EQ(AlphaLayerWriter::layerFrames(5.005001, NLERate(30000, 1001)), 150);
    EXPECT_EQ(AlphaLayerWriter::layerFrames(5.004999, NLERate(30000, 1001)), 150);
    // 5.01 s are 150.15 frames, too far past 150 to be a rounding error, so another frame is
    // added.
    EXPECT_EQ(AlphaLayerWriter::layerFrames(5.01, NLERate(30000, 1001)), 151);
}

// ---- The whole hand-off with camera, cursor, zoom and a freeze ----

class HandoffLayersRun : public testing::Test {
protected:
    void SetUp() override
    {
        // A new bundle is generated for each test, so tests may overwrite its files.
        const Result<QString> bundle =
            SampleProject::create(root_.path(), QStringLiteral("Layers"), 2, QSizeF(320, 200), 30, true, false);
        ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
        bundle_ = *bundle;
        Result<Project> project = ProjectBundle::load(bundle_);
        ASSERT_TRUE(project.has_value());
        // Tests change this copy in memory and pass it on directly; nothing is saved back to the
        // bundle.
        project_ = *project;
    }

    // Exports into a folder of that name beside the bundle. The exporter lives only for this call,
    // so a test that has to cancel builds its own.
    Result<NLEResult> run(const QString& name, NLEOptions options = {})
    {
        NLEExporter exporter(project_, bundle_, options);
        return exporter.run(root_.filePath(name), {});
    }

    QTemporaryDir root_;
    QString bundle_;
    // Holds an unnamed project until SetUp loads the real one.
    Project project_{QString()};
};

TEST_F(HandoffLayersRun, WritesStillsAndLayersThatEveryTimelinePlaces)
{
    // Three segments: picture in picture, a frozen moment, side by side.
    project_.clips.clear();
    project_.clips.push_back(Clip(0, 1, RecordingSource{}));
    // The clip covers no recording time, since it starts and ends at 0.5 s; the freeze duration
    // alone gives it half a second on the timeline.
    Clip freeze(0.5, 0.5, RecordingSource{});
    freeze.freezeDuration = 0.5;
    project_.clips.push_back(freeze);
    project_.clips.push_back(Clip(1, 2, RecordingSource{}));
    // Scene times count along the timeline. The first two clips take 1 s and 0.5 s, so 1.5 s is
    // exactly where the third begins and no segment is split.
    project_.scenes.push_back(CameraScene(1.5, 3, Layout::sideBySide));
    project_.screen.shadow = ShadowLevel::medium;
    project_.screen.cornerStyle = CornerStyle::rounded;
    project_.screen.radius = 20;
    const Result<NLEResult> result = run(QStringLiteral("Out"));
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    const NLEMedia& media = result->media;
    const QSizeF sequence = result->plan.size;

    // These are dereferenced below, so a missing one has to stop the test.
    ASSERT_TRUE(media.background && media.cursor && media.camera && media.cameraOriginal);
    EXPECT_FALSE(media.background->hasAlpha);
    // Each still is as large as the sequence, so it lies over the frame without being scaled. The
    // names ending in side belong to the side by side scene.
    for (const char* name : {"background.png", "screen-shadow.png", "screen-corners.png", "screen-shadow-side.png",
                             "screen-corners-side.png"}) {
        const QImage still(QDir(media.folder).filePath(QLatin1String(name)));
        EXPECT_EQ(QSizeF(still.size()), sequence) << name;
    }
    EXPECT_EQ(media.shadow.at(Layout::pictureInPicture).path,
              QDir(media.folder).filePath(QStringLiteral("screen-shadow.png")));
    EXPECT_TRUE(media.shadow.at(Layout::pictureInPicture).hasAlpha);

    // The cursor layer: the recording plus the margin on every side, in the recording's time.
    const Result<MediaInfo> cursor = probeMedia(media.cursor->path);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->videoTracks.at(0).codecName, QStringLiteral("prores"));
    EXPECT_TRUE(cursor->videoTracks.at(0).hasAlpha);
    // The margin is added on both sides and the sum rounded up to even, as in the layout helper.
    EXPECT_EQ(media.cursor->size, QSizeF(HandoffLayout::even(320 + 2 * media.cursorMargin),
                                         HandoffLayout::even(200 + 2 * media.cursorMargin)));
    // These are the standard code points for BT.709 primaries, the sRGB transfer and the BT.709
    // matrix, the same colours that the alpha movie test reads back by name.
    EXPECT_EQ(media.cursor->colorSpace, QStringLiteral("1-13-1"));
    // Two seconds is the length of the recording; the timeline is 2.5 s because of the freeze.
    EXPECT_NEAR(cursor->durationSeconds, 2, 0.05);
    // The camera layer: the bubble and its margin, the copy as recorded beside it.
    EXPECT_EQ(QFileInfo(media.cameraOriginal->path).fileName(), QStringLiteral("camera-original.mov"));
    EXPECT_FALSE(media.cameraBubble.isEmpty());
    EXPECT_TRUE(media.camera->hasAlpha);
    // The layer is wider than the bubble, which leaves room for its border and shadow.
    EXPECT_GT(media.camera->size.width(), media.cameraBubble.width());

    // The freeze is the second segment: freeze-02 stills of the screen, cursor and camera.
    ASSERT_EQ(media.freeze.size(), 1u);
    // Keys are segment indexes counted from 0, while file names and labels count from 1, so key 1
    // goes with freeze-02.
    const auto& stills = media.freeze.at(1);
    ASSERT_EQ(stills.size(), 3u);
    EXPECT_EQ(QFileInfo(stills.at(QStringLiteral("screen")).path).fileName(), QStringLiteral("freeze-02-screen.png"));
    EXPECT_EQ(stills.at(QStringLiteral("cursor")).name, QStringLiteral("Freeze 2 \u2013 Cursor"));
    // With the size of the moving cursor layer, the still can take over its placement without a
    // jump.
    EXPECT_EQ(stills.at(QStringLiteral("cursor")).size, media.cursor->size);
    EXPECT_EQ(QImage(stills.at(QStringLiteral("screen")).path).size(), QSize(320, 200));

    // Every video layer is placed on the timeline, over the segments that show it.
    std::map<NLEItem::Role, int> counts;
    // Counts the items by role and checks that each camera and cursor item covers exactly its
    // segment.
    for (const NLEItem& item : result->items) {
        ++counts[item.role];
        if (item.role == NLEItem::Role::camera || item.role == NLEItem::Role::cursor) {
            const NLESegment& segment = result->plan.segments.at(size_t(item.segment));
            EXPECT_EQ(item.start, segment.start);
            EXPECT_EQ(item.frames, segment.frames());
            // A frozen segment must use the still and the others the movie; mixing them up would
            // let the picture move during the freeze.
            EXPECT_EQ(item.asset->kind == NLEAsset::Kind::still, segment.isFreeze);
        }
    }
    const size_t segments = result->plan.segments.size();
    // One item for each segment, three here. A layer missing from one segment or placed twice
    // shows up as another number.
    EXPECT_EQ(counts[NLEItem::Role::background], int(segments));
    EXPECT_EQ(counts[NLEItem::Role::shadow], int(segments));
    EXPECT_EQ(counts[NLEItem::Role::corners], int(segments));
    EXPECT_EQ(counts[NLEItem::Role::cursor], int(segments));
    EXPECT_EQ(counts[NLEItem::Role::camera], int(segments));

    for (const auto& [format, path] : result->timelines) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Looks only for the file names, which is a test that works on every format whatever its
        // structure.
        for (const char* name :
             {"cursor.mov", "camera.mov", "background.png", "screen-corners-side.png", "freeze-02-camera.png"}) {
            EXPECT_TRUE(text.contains(name)) << name << " in " << path.toStdString();
        }
    }
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString data = qEnvironmentVariable("VORLEN_TEST_DATA");
    // The schema check needs both node and the folder with the test data; without either it is
    // left out and the rest of the test still counts.
    if (!node.isEmpty() && !data.isEmpty()) {
        QProcess process;
        process.start(node, {QDir(data).filePath(QStringLiteral("handoff/check-otio.mjs")),
                             QDir(data).filePath(QStringLiteral("handoff/otio.schema.json")),
                             result->timelines.at(NLEFormat::otio)});
        ASSERT_TRUE(process.waitForFinished(60000));
        // 77: ajv is not installed (npm ci in tests/sdk).
        EXPECT_TRUE(process.exitCode() == 0 || process.exitCode() == 77)
            << process.readAllStandardOutput().toStdString() << process.readAllStandardError().toStdString();
    }
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        QProcess process;
        // Without a schema this checks that both XML timelines are well formed, not what they say.
        process.start(xmllint, {QStringLiteral("--noout"), result->timelines.at(NLEFormat::fcpxml),
                                result->timelines.at(NLEFormat::xmeml)});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}

TEST_F(HandoffLayersRun, LayersOffLeaveOnlyTheStills)
{
    NLEOptions options;
    // Both moving layers are switched off, while the stills are still made.
    options.cursorLayer = false;
    options.cameraLayer = false;
    const Result<NLEResult> result = run(QStringLiteral("Plain"), options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_FALSE(result->media.cursor || result->media.camera || result->media.cameraOriginal);
    // The margin is worked out even when no cursor layer is written.
    EXPECT_GT(result->media.cursorMargin, 0);
    EXPECT_TRUE(result->media.background.has_value());
    EXPECT_FALSE(QFileInfo::exists(QDir(result->media.folder).filePath(QStringLiteral("cursor.mov"))));
}

TEST_F(HandoffLayersRun, CancellingDuringTheLayersLeavesNoPartialMovie)
{
    // Built here and not through run, because the progress callback has to reach the exporter to
    // cancel it.
    NLEExporter exporter(project_, bundle_, {});
    const QString folder = root_.filePath(QStringLiteral("Cancelled"));
    const Result<NLEResult> result = exporter.run(folder, [&](double, const QString& label) {
        // Compares the exact label. If it never matched, nothing would be cancelled and the run
        // would succeed, which the next assertion catches.
        if (label == QStringLiteral("Rendering the cursor layer")) {
            exporter.cancel();
        }
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, Error::Code::cancelled);
    // Files finished before the cancelling may stay; what must not is the cursor movie or a file
    // with a dot name, which would be a partial one.
    const QStringList left = QDir(folder + QStringLiteral("/Media")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(left.contains(QStringLiteral("cursor.mov")));
    for (const QString& name : left) {
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
    }
}

// A short recording at an NTSC rate with a 30 fps camera, cut one second in: the cursor and camera layers run at
// the timeline's exact rate, hold as many frames as the timeline, and every cut the timeline makes in them lands
// on one of their frames.
struct LayerNTSCCase {
    const char* name;
    std::int64_t num; // frames per second × 1001
    // Chosen with the rate so that both rows last 60 × 1001 ÷ 30000 = 2.002 s, close to the two
    // seconds of the sample.
    int frames;
};

// The base is already a test, so only the parameter interface is added; TestWithParam would bring
// in a second testing::Test.
class HandoffLayersNTSC : public HandoffLayersRun, public testing::WithParamInterface<LayerNTSCCase> {};

TEST_P(HandoffLayersNTSC, LayersRunOnTheTimelinesFrameGrid)
{
    const LayerNTSCCase& row = GetParam();
    const NLERate rate(row.num, 1001);
    // The new movie is written over the bundle's own screen recording, so the project can keep its
    // file name.
    const Result<QString> screen = ProjectBundle::resolve(bundle_, project_.recording->screenFile);
    ASSERT_TRUE(screen.has_value());
    fixtures::MovieSpec spec;
    spec.video->width = 320;
    spec.video->height = 200;
    spec.video->frameRateNumerator = int(row.num);
    spec.video->frameRateDenominator = 1001;
    spec.video->frameCount = row.frames;
    ASSERT_TRUE(fixtures::writeTestMovie(*screen, spec).has_value());
    const Result<MediaInfo> recorded = probeMedia(*screen);
    ASSERT_TRUE(recorded.has_value());
    // The project still describes the replaced movie. Rate and duration are taken from the new one
    // before the clips and the export rate are derived from them.
    project_.recording->frameRate = recorded->videoTracks.at(0).nominalFrameRate;
    project_.recording->duration = recorded->durationSeconds;
    project_.clips = {Clip(0, 1, RecordingSource{}), Clip(1, project_.recording->duration, RecordingSource{})};
    NLEOptions options;
    options.frameRate = NLEOptions::defaultFrameRate(project_);
    const Result<NLEResult> result = run(QStringLiteral("NTSC"), options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    // Compared as an exact fraction, since a rate of 29.97 would drift away from 30000/1001 over a
    // long timeline.
    ASSERT_EQ(result->plan.fps, rate);
    ASSERT_EQ(result->plan.durationFrames, row.frames);
    ASSERT_TRUE(result->media.cursor && result->media.camera);

    for (const NLEAsset* layer : {&*result->media.cursor, &*result->media.camera}) {
        const std::string name = QFileInfo(layer->path).fileName().toStdString();
        // The asset stores its rate as a double; turned back into a fraction it must give the same
        // 1001 based rate.
        EXPECT_EQ(NLERate::fromFramesPerSecond(layer->frameRate).text(), rate.text()) << name;
        EXPECT_NEAR(layer->frameRate, rate.value(), 1e-6) << name;
        Result<VideoReader> reader = VideoReader::open(layer->path);
        ASSERT_TRUE(reader.has_value()) << name;
        std::int64_t frames = 0;
        double last = -1;
        while (true) {
            // Decodes to a tiny size, as only the number of frames and their times matter here.
            Result<std::optional<VideoFrame>> frame = reader->nextFrame(QSize(16, 16));
            ASSERT_TRUE(frame.has_value()) << name;
            if (!frame->has_value()) {
                break;
            }
            last = (*frame)->timeSeconds;
            ++frames;
        }
        EXPECT_EQ(frames, row.frames) << name;
        // The last of 60 frames starts after 59 whole frames, at 59 × 1001 ÷ 30000 = 1.9686 s.
        // Rounded frame lengths would add up to a visible difference by then.
        EXPECT_NEAR(last, NLETime::frames(row.frames - 1, rate).seconds(), 1e-6) << name;
    }
    // The second clip starts 1.001 s into the recording: a whole frame of the layers, not a fraction of one.
    int cuts = 0;
    for (const NLEItem& item : result->items) {
        if (item.role != NLEItem::Role::cursor && item.role != NLEItem::Role::camera) {
            continue;
        }
        const double layerRate = item.asset->frameRate;
        const double frame = item.sourceStart.seconds() * layerRate;
        // 1.001 s times 30000/1001 is frame 30, and at 60000/1001 it is frame 60. A start between
        // two frames would leave it to the editing program which one to show.
        EXPECT_NEAR(frame, std::round(frame), 1e-6) << item.sourceStart.text().toStdString();
        cuts += item.sourceStart.isZero() ? 0 : 1;
    }
    // One cut in the cursor layer and one in the camera layer, both for the second clip, as the
    // first starts at zero. This also proves that the loop had cuts to check.
    EXPECT_EQ(cuts, 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandoffLayersNTSC,
                         testing::Values(LayerNTSCCase{"at2997", 30000, 60}, LayerNTSCCase{"at5994", 60000, 120}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
