#include "Render/BaseLayer.h"

#include "FrameFixtures.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Render/LayerSupport.h"
#include "Render/SceneLayout.h"
#include "Render/ShadowCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using namespace frame_fixtures;

const QSize kBaseOutput(320, 180);

// The base of `project` over the quadrant source at 320 × 180 (k = 1), optionally zoomed.
QImage drawBase(BaseLayer& layer, const Project& project, bool isExport = false,
                std::optional<CameraState> camera = std::nullopt, const QImage& screen = quadrantPicture())
{
    RenderState state = stateFor(project);
    state.isExport = isExport;
    BaseLayerInput input;
    input.state = &state;
    input.size = kBaseOutput;
    input.layout = state.layout;
    input.k = 1;
    input.screen = &screen;
    input.camera = camera;
    return layer.draw(input);
}

struct Probe {
    const char* name;
    QPoint at;
    QColor expected;
};

void expectProbes(const QImage& frame, const std::vector<Probe>& probes)
{
    ASSERT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
    for (const Probe& probe : probes) {
        const QRgb actual = frame.pixel(probe.at);
        EXPECT_TRUE(near(actual, probe.expected))
            << probe.name << " at (" << probe.at.x() << ", " << probe.at.y() << ") is " << describe(actual);
    }
}

class BaseLayerDrawTest : public testing::Test {
protected:
    ShadowCache shadows;
    BaseLayer layer{std::nullopt, shadows};
    const QColor grey{128, 128, 128};
};

TEST_F(BaseLayerDrawTest, PlacesEachQuadrantOfTheSourceWhereTheLayoutSays)
{
    // Screen at (32, 18, 256, 144): each source pixel is 4 output pixels; x 150 is source 29.6, x 170 is 34.6.
    for (const bool isExport : {false, true}) {
        SCOPED_TRACE(isExport ? "export" : "preview");
        const QImage frame = drawBase(layer, plainProject(), isExport);
        ASSERT_EQ(frame.size(), kBaseOutput);
        expectProbes(frame, {{"top-left", {40, 25}, kRed},
                             {"left of the middle", {150, 80}, kRed},
                             {"right of the middle", {170, 80}, kGreen},
                             {"top-right", {280, 25}, kGreen},
                             {"bottom-left", {40, 155}, kBlue},
                             {"bottom-right", {280, 155}, kWhite},
                             {"first screen column", {32, 50}, kRed},
                             {"last screen row", {280, 161}, kWhite},
                             {"padding left", {31, 50}, grey},
                             {"padding below", {280, 162}, grey},
                             {"corner", {0, 0}, grey}});
    }
}

TEST_F(BaseLayerDrawTest, CropShowsOnlyTheCroppedPart)
{
    Project project = plainProject();
    project.screen.crop = CGRectCodable(0.5, 0, 0.5, 0.5); // the green quadrant, same aspect
    expectProbes(drawBase(layer, project), {{"top-left", {40, 25}, kGreen}, {"bottom-right", {280, 155}, kGreen}});
}

TEST_F(BaseLayerDrawTest, DegenerateCropsClampInsteadOfFailing)
{
    for (const CGRectCodable& crop : {CGRectCodable(0.2, 0.2, 0, 0), CGRectCodable(3, -2, 0.5, 0.5),
                                      CGRectCodable(std::nan(""), 0, 1, 1), CGRectCodable(1, 1, -1, -1)}) {
        Project project = plainProject();
        project.screen.crop = crop;
        const QImage frame = drawBase(layer, project);
        EXPECT_EQ(frame.size(), kBaseOutput);
        EXPECT_TRUE(near(frame.pixel(0, 0), grey));
    }
}

TEST_F(BaseLayerDrawTest, RoundedCornersShowTheBackgroundInTheCorner)
{
    Project project = plainProject();
    project.screen.cornerStyle = CornerStyle::rounded;
    project.screen.radius = 120; // 20 pixels: the layout unit is 180 / 1080
    expectProbes(drawBase(layer, project), {{"cut corner", {32, 18}, grey},
                                            {"cut far corner", {287, 161}, grey},
                                            {"inside the arc", {40, 25}, kRed},
                                            {"straight edge", {32, 120}, kBlue}});
}

TEST_F(BaseLayerDrawTest, BorderIsARingInsideTheScreenEdge)
{
    Project project = plainProject();
    project.screen.borderWidth = 24; // 4 pixels
    project.screen.borderHex = QStringLiteral("#FF00FF");
    const QColor magenta(255, 0, 255);
    expectProbes(drawBase(layer, project), {{"outer edge of ring", {32, 50}, magenta},
                                            {"inner edge of ring", {35, 50}, magenta},
                                            {"inside the ring", {36, 50}, kRed},
                                            {"bottom ring", {200, 159}, magenta},
                                            {"outside", {31, 50}, grey}});
}

TEST_F(BaseLayerDrawTest, ShadowFallsBelowMoreThanAbove)
{
    Project project = plainProject();
    project.screen.shadow = ShadowLevel::medium;
    project.screen.shadowOpacity = 1;
    const QImage frame = drawBase(layer, project);
    // Three pixels below the screen's bottom edge (162) and four above its top edge (18); the shadow is moved
    // down by 10 units (1.7 pixels) and blurred with sigma 14 units (2.3 pixels).
    const int below = qRed(frame.pixel(160, 165));
    const int above = qRed(frame.pixel(160, 14));
    EXPECT_LT(below, above - 20);
    EXPECT_LE(above, 128);
    EXPECT_EQ(shadows.count(), 1);
    drawBase(layer, project);
    EXPECT_EQ(shadows.count(), 1);
}

TEST_F(BaseLayerDrawTest, ZoomDrawsTheCanvasWindowAroundTheCameraCentre)
{
    // Scale 2 on canvas point (96, 54), the middle of the red quadrant: the output shows canvas (16, 9) to
    // (176, 99). Output (300, 170) is canvas (166, 94): source (33.5, 19), the white quadrant.
    const CameraState camera{2, QPointF(96, 54), 0, 1};
    for (const bool isExport : {false, true}) {
        SCOPED_TRACE(isExport ? "export" : "preview");
        expectProbes(drawBase(layer, plainProject(), isExport, camera), {{"centre", {160, 90}, kRed},
                                                                         {"below right", {300, 170}, kWhite},
                                                                         {"top-left padding", {5, 5}, grey},
                                                                         {"left edge of screen", {33, 60}, kRed},
                                                                         {"padding left of screen", {30, 60}, grey}});
    }
}

TEST_F(BaseLayerDrawTest, ZoomAtTheThresholdIsNoZoom)
{
    const QImage plain = drawBase(layer, plainProject());
    EXPECT_EQ(drawBase(layer, plainProject(), false, CameraState{1.0005, QPointF(96, 54), 0, 1}), plain);
    EXPECT_NE(drawBase(layer, plainProject(), false, CameraState{1.0006, QPointF(96, 54), 0, 1}), plain);
}

TEST_F(BaseLayerDrawTest, BackgroundKindNoneIsACheckerboardInThePreviewAndTransparentOnExport)
{
    Project project = plainProject();
    project.background.kind = BackgroundKind::none;
    const QImage preview = drawBase(layer, project, false);
    // Squares of 8 at 320 × 180; the bottom-left square is light.
    expectProbes(preview, {{"bottom-left square", {0, 179}, QColor(209, 209, 209)},
                           {"next square", {8, 179}, QColor(158, 158, 158)},
                           {"square above", {0, 171}, QColor(158, 158, 158)}});
    const QImage exported = drawBase(layer, project, true);
    EXPECT_EQ(qAlpha(exported.pixel(0, 179)), 0);
    EXPECT_TRUE(near(exported.pixel(40, 25), kRed));
}

TEST_F(BaseLayerDrawTest, CameraOnlySceneAndMissingScreenDrawTheBackgroundAlone)
{
    RenderState state = stateFor(plainProject());
    const QImage screen = quadrantPicture();
    BaseLayerInput input;
    input.state = &state;
    input.size = kBaseOutput;
    input.layout = state.layout;
    input.scene = CameraScene::Layout::cameraOnly;
    input.screen = &screen;
    EXPECT_TRUE(near(layer.draw(input).pixel(40, 25), grey));
    input.scene = CameraScene::Layout::pictureInPicture;
    input.screen = nullptr;
    EXPECT_TRUE(near(layer.draw(input).pixel(40, 25), grey));
}

TEST_F(BaseLayerDrawTest, MotionBlurOnlyWhenTheCameraMoves)
{
    Project project = plainProject();
    project.motion.motionBlur = true;
    project.motion.amount = 1;
    for (const RenderQuality quality : {RenderQuality::fast, RenderQuality::balanced, RenderQuality::best}) {
        project.motion.quality = quality;
        const QImage still = drawBase(layer, project, true, CameraState{2, QPointF(96, 54), 0.02, 1});
        const QImage moving = drawBase(layer, project, true, CameraState{2, QPointF(96, 54), 0.5, 1});
        EXPECT_EQ(still, drawBase(layer, plainProject(), true, CameraState{2, QPointF(96, 54), 0.02, 1}));
        EXPECT_NE(moving, still);
        // The middle of the output stays sharp; the blur grows towards the edges.
        EXPECT_TRUE(near(moving.pixel(160, 90), still.pixel(160, 90), 8));
    }
}

// An opaque screen lets the layer leave out the backdrop beneath the screen's core; nothing may show it. The
// backdrops have hard edges (the preview's checkerboard) or fine shading (a gradient under a strong shadow), so
// a backdrop resampled a fraction of a pixel off, a missed band or a seam shows as changed bytes.
struct OpaqueCase {
    const char* name;
    std::optional<CameraState> camera;
    CornerStyle corners = CornerStyle::square;
    double radius = 0;
    bool deviceMockup = false;
    bool checkerboard = true; // the preview's checkerboard; otherwise an exported gradient with a strong shadow
    double borderWidth = 0;
    QSize source{67, 38}; // larger than the screen's rectangle: reduced with area averages on export
};

class OpaqueScreenTest : public testing::TestWithParam<OpaqueCase> {};

TEST_P(OpaqueScreenTest, DrawsTheSameFrameAsWithTheWholeBackdrop)
{
    const OpaqueCase& row = GetParam();
    Project project = plainProject();
    project.screen.cornerStyle = row.corners;
    project.screen.radius = row.radius;
    project.screen.deviceMockup = row.deviceMockup;
    project.screen.borderWidth = row.borderWidth;
    project.screen.borderHex = QStringLiteral("#FF00FF,#00FFFF");
    project.motion.motionBlur = true;
    project.motion.amount = 1;
    if (row.checkerboard) {
        project.background.kind = BackgroundKind::none;
    } else {
        project.background.kind = BackgroundKind::gradient;
        project.screen.shadow = ShadowLevel::strong;
        project.screen.shadowOpacity = 1;
    }
    RenderState state = stateFor(project);
    state.isExport = !row.checkerboard;
    // Odd sizes: the screen's edges fall between pixels.
    const QSize size(333, 187);
    const QImage screen = quadrantPicture(row.source.width(), row.source.height());
    const auto draw = [&](BaseLayer& layer, bool isScreenOpaque, bool checksScreenOpacity = true) {
        BaseLayerInput input;
        input.state = &state;
        input.size = size;
        input.layout = state.layout;
        input.k = size.width() / kCanvas.width();
        input.screen = &screen;
        input.camera = row.camera;
        input.isScreenOpaque = isScreenOpaque;
        input.checksScreenOpacity = checksScreenOpacity;
        return layer.draw(input);
    };
    ShadowCache wholeShadows;
    BaseLayer wholeLayer(std::nullopt, wholeShadows);
    const QImage whole = draw(wholeLayer, false, false);
    ASSERT_EQ(whole.size(), size);
    // Twice: the second draw reuses the layer's kept backdrop and scratch. Vouched for, or found opaque.
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(draw(layer, true), whole) << "round " << round;
        EXPECT_EQ(draw(layer, false), whole) << "checked, round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpaqueScreenTest,
    testing::Values(
        OpaqueCase{"noZoom", std::nullopt},
        OpaqueCase{"noZoomRoundedGradient", std::nullopt, CornerStyle::rounded, 150, false, false},
        OpaqueCase{"zoomIn", CameraState{1.37, QPointF(151.3, 77.9), 0, 1}},
        OpaqueCase{"zoomInGradient", CameraState{1.21, QPointF(171.7, 95.2), 0, 1}, CornerStyle::square, 0, false,
                   false},
        OpaqueCase{"zoomInLargeCorners", CameraState{1.37, QPointF(151.3, 77.9), 0, 1}, CornerStyle::squircle, 400},
        // Scale 2.6: the screen reaches past every side of the frame and no backdrop shows.
        OpaqueCase{"screenLargerThanTheFrame", CameraState{2.6, QPointF(161.1, 88.4), 0, 1}},
        OpaqueCase{"screenLargerWithCornersInView", CameraState{2.2, QPointF(60.2, 40.7), 0, 1}, CornerStyle::rounded,
                   200},
        OpaqueCase{"deviceMockup", CameraState{1.15, QPointF(158.4, 92.6), 0, 1}, CornerStyle::rounded, 90, true},
        OpaqueCase{"deviceMockupNoZoom", std::nullopt, CornerStyle::rounded, 90, true, false},
        OpaqueCase{"borderAndZoomBlur", CameraState{1.5, QPointF(140.9, 70.1), 0.4, 1}, CornerStyle::rounded, 60, false,
                   false, 18},
        OpaqueCase{"reducedRounded", std::nullopt, CornerStyle::rounded, 120, false, false, 0, QSize(671, 383)},
        OpaqueCase{"reducedAndZoomed", CameraState{1.21, QPointF(171.7, 95.2), 0, 1}, CornerStyle::squircle, 90, false,
                   false, 0, QSize(671, 383)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(BaseLayerDrawTest, AScreenWithTransparencyShowsTheBackdropThroughIt)
{
    // Half-transparent white over the grey padding colour: (128 + 255) / 2.
    const QImage screen = filled(QSize(64, 36), QColor(255, 255, 255, 128));
    for (const std::optional<CameraState>& camera :
         {std::optional<CameraState>(), std::optional<CameraState>(CameraState{1.4, QPointF(160, 90), 0, 1})}) {
        SCOPED_TRACE(camera ? "zoomed" : "unzoomed");
        expectProbes(drawBase(layer, plainProject(), true, camera, screen),
                     {{"middle of the screen", {160, 90}, QColor(192, 192, 192)}});
    }
}

TEST_F(BaseLayerDrawTest, AScreenFoundOpaqueDrawsWhatTheWholeBackdropDraws)
{
    // Opaque but for one transparent pixel in the picture's top-left corner: a 3× zoom on the middle leaves it
    // out of what the resampling reads (the backdrop is then left out), one on the corner reads it (then the
    // backdrop must show through it). Either way the frame is the one drawn over the whole backdrop.
    QImage screen = filled(QSize(64, 36), QColor(255, 255, 255));
    screen.setPixel(0, 0, qRgba(0, 0, 0, 0));
    RenderState state = stateFor(plainProject());
    state.isExport = true;
    for (const CameraState& camera : {CameraState{3, QPointF(160, 90), 0, 1}, CameraState{3, QPointF(40, 25), 0, 1}}) {
        SCOPED_TRACE(camera.center.x());
        const auto draw = [&](bool checksScreenOpacity) {
            BaseLayerInput input;
            input.state = &state;
            input.size = kBaseOutput;
            input.layout = state.layout;
            input.screen = &screen;
            input.camera = camera;
            input.checksScreenOpacity = checksScreenOpacity;
            return layer.draw(input);
        };
        EXPECT_EQ(draw(true), draw(false));
    }
}

TEST(BaseLayerTest, BackgroundKeyTruncatesTheSizeAndLeavesOutPadding)
{
    BackgroundSettings settings;
    const QString key = BaseLayer::backgroundKey(settings, QSizeF(1920.7, 1080));
    EXPECT_TRUE(key.startsWith(QStringLiteral("1920x1080|")));
    EXPECT_EQ(key, BaseLayer::backgroundKey(settings, QSizeF(1920, 1080)));
    BackgroundSettings padded = settings;
    padded.padding = 0.2;
    EXPECT_EQ(BaseLayer::backgroundKey(padded, QSizeF(1920, 1080)), key);
    BackgroundSettings other = settings;
    other.customGradient = {QStringLiteral("#000000"), QStringLiteral("#FFFFFF")};
    EXPECT_NE(BaseLayer::backgroundKey(other, QSizeF(1920, 1080)), key);
    other = settings;
    other.imagePath = QStringLiteral("a.png");
    EXPECT_NE(BaseLayer::backgroundKey(other, QSizeF(1920, 1080)), key);
}

TEST(BaseLayerTest, BackgroundIsPaintedOncePerKeyAndKeepsItsWarnings)
{
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    BackgroundSettings settings;
    settings.kind = BackgroundKind::image;
    settings.imagePath = QStringLiteral("/nonexistent/vorlen-missing.png");
    RenderWarnings first;
    const QImage painted = layer.background(settings, QSize(64, 36), &first);
    ASSERT_EQ(first.items().size(), 1u);
    RenderWarnings second;
    const QImage again = layer.background(settings, QSize(64, 36), &second);
    EXPECT_EQ(again.constBits(), painted.constBits()); // the cached picture, not a new one
    EXPECT_EQ(second, first);
}

TEST(BaseLayerTest, ThreadsMissingTheBackgroundTogetherShareOnePainting)
{
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    BackgroundSettings settings;
    settings.kind = BackgroundKind::gradient;
    settings.gradientID = QStringLiteral("bigsur");
    constexpr int kThreads = 4;
    std::vector<QImage> painted(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            painted[size_t(i)] = layer.background(settings, QSize(960, 540));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const QImage& picture : painted) {
        EXPECT_EQ(picture.constBits(), painted[0].constBits()); // one picture, painted once
    }
}

struct CheckerCase {
    const char* name;
    QSize size;
    int square;
};

class CheckerSquareTest : public testing::TestWithParam<CheckerCase> {};

TEST_P(CheckerSquareTest, SquareFollowsTheShorterSide)
{
    EXPECT_EQ(BaseLayer::checkerSquare(GetParam().size), GetParam().square);
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckerSquareTest,
                         testing::Values(CheckerCase{"fullHD", {1920, 1080}, 18}, // 1080 / 60
                                         CheckerCase{"uhd", {3840, 2160}, 36},
                                         CheckerCase{"portrait", {1080, 1920}, 18},
                                         CheckerCase{"under510", {900, 509}, 8}, // 8.48 rounds to 8
                                         CheckerCase{"tiny", {10, 10}, 8},
                                         CheckerCase{"halfRoundsUp", {1000, 570}, 10}), // 9.5 goes to 10
                         [](const auto& row) { return std::string(row.param.name); });

struct RadiusCase {
    const char* name;
    CornerStyle style;
    double radius;
    double ku;
    double expected;
};

class CornerRadiusTest : public testing::TestWithParam<RadiusCase> {};

TEST_P(CornerRadiusTest, RadiusByStyleClampedToHalfTheShorterSide)
{
    ScreenStyle style;
    style.cornerStyle = GetParam().style;
    style.radius = GetParam().radius;
    EXPECT_DOUBLE_EQ(BaseLayer::cornerRadius(style, QRectF(0, 0, 400, 100), GetParam().ku), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CornerRadiusTest,
                         testing::Values(RadiusCase{"square", CornerStyle::square, 12, 2, 0},
                                         RadiusCase{"rounded", CornerStyle::rounded, 12, 2, 24},
                                         RadiusCase{"squircle", CornerStyle::squircle, 12, 2, 38.4}, // 24 × 1.6
                                         RadiusCase{"clamped", CornerStyle::rounded, 40, 2, 50},     // half of 100
                                         RadiusCase{"squircleClamped", CornerStyle::squircle, 20, 2, 50},
                                         RadiusCase{"negative", CornerStyle::rounded, -5, 1, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BaseLayerTest, ShadowLevelNoneDrawsNothingAndOpacityZeroIsStillCached)
{
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    const QRectF screen(20, 20, 100, 60);
    EXPECT_FALSE(layer.screenShadow(screen, 8, ShadowLevel::none, 1, 1, 180));
    const std::optional<QImage> clear = layer.screenShadow(screen, 8, ShadowLevel::soft, 0, 1, 180);
    ASSERT_TRUE(clear);
    EXPECT_EQ(shadows.count(), 1);
    for (int y = 0; y < clear->height(); ++y) {
        for (int x = 0; x < clear->width(); ++x) {
            ASSERT_EQ(qAlpha(clear->pixel(x, y)), 0);
        }
    }
}

TEST(BaseLayerTest, ShadowReachesTwiceTheBlurAroundTheMovedRectangle)
{
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    // soft at ku 1: blur 14, offset 4; the moved rectangle (20, 24, 100, 60) grown by 28 on every side.
    const std::optional<QImage> shadow = layer.screenShadow(QRectF(20, 20, 100, 60), 0, ShadowLevel::soft, 1, 1, 180);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->offset(), QPoint(-8, -4));
    EXPECT_EQ(shadow->size(), QSize(156, 116));
    // Deep inside: black at alpha 0.6.
    EXPECT_NEAR(qAlpha(shadow->pixel(78, 58)), 153, 2);
    EXPECT_EQ(qRed(shadow->pixel(78, 58)), 0);
}

// The shadow as one blur of the whole rounded rectangle: what screenShadow() must look like however it draws it.
QImage shadowByWholeBlur(const QRectF& screen, double radius, BaseLayer::ShadowShape shape, double ku)
{
    const double blur = ku * shape.blur;
    const QRectF moved = screen.translated(0, ku * shape.offset);
    const QRect extent = moved.adjusted(-2 * blur, -2 * blur, 2 * blur, 2 * blur).toAlignedRect();
    QImage coverage = std::move(makeMask(extent.size())).value();
    const RoundedRectMask mask = roundedRectMask(moved.translated(-QPointF(extent.topLeft())), radius);
    for (int y = 0; y < mask.coverage.height(); ++y) {
        std::memcpy(coverage.scanLine(mask.origin.y() + y) + mask.origin.x(), mask.coverage.constScanLine(y),
                    size_t(mask.coverage.width()));
    }
    gaussianBlur(maskView(coverage), blur * 0.5);
    QImage shadow = newFrame(extent.size());
    fillOver(imageView(shadow), QColor(0, 0, 0), constMaskView(coverage), QPoint(), shape.alphaFactor);
    return shadow;
}

struct ShadowLookCase {
    const char* name;
    QRectF screen;
    double radius;
    ShadowLevel level;
    double ku;
};

class BaseLayerShadowLookTest : public testing::TestWithParam<ShadowLookCase> {};

TEST_P(BaseLayerShadowLookTest, LooksLikeOneBlurOfTheWholeRectangle)
{
    const ShadowLookCase& row = GetParam();
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    const std::optional<QImage> shadow = layer.screenShadow(row.screen, row.radius, row.level, 1, row.ku, 1080);
    ASSERT_TRUE(shadow);
    const QImage expected = shadowByWholeBlur(row.screen, row.radius, *BaseLayer::shadowShape(row.level), row.ku);
    ASSERT_EQ(shadow->size(), expected.size());
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < expected.height(); ++y) {
        const QRgb* got = reinterpret_cast<const QRgb*>(shadow->constScanLine(y));
        const QRgb* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const int off =
                std::max({std::abs(qAlpha(got[x]) - qAlpha(want[x])), qRed(got[x]), qGreen(got[x]), qBlue(got[x])});
            if (off > worst) {
                worst = off;
                worstAt = QPoint(x, y);
            }
        }
    }
    EXPECT_LE(worst, 1) << "at (" << worstAt.x() << ", " << worstAt.y() << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BaseLayerShadowLookTest,
    testing::Values(
        // The preview's 1080p screen at its usual units, fractional edges, each level.
        ShadowLookCase{"screenSoft", QRectF(110.4, 62.3, 1699.2, 955.7), 24, ShadowLevel::soft, 1.7},
        ShadowLookCase{"screenMedium", QRectF(110.4, 62.3, 1699.2, 955.7), 24, ShadowLevel::medium, 1.7},
        ShadowLookCase{"screenStrong", QRectF(110.4, 62.3, 1699.2, 955.7), 61.5, ShadowLevel::strong, 1.7},
        ShadowLookCase{"squareCorners", QRectF(40, 30, 900, 500), 0, ShadowLevel::medium, 1},
        ShadowLookCase{"halfRound", QRectF(40.5, 30.25, 900, 500), 250, ShadowLevel::medium, 1},
        // A fine blur (full-resolution kernel) and a wide one (coarse grid).
        ShadowLookCase{"fineBlur", QRectF(20.3, 20.6, 700, 400), 10, ShadowLevel::soft, 0.5},
        ShadowLookCase{"wideBlur", QRectF(300.5, 200.5, 3000, 1700), 80, ShadowLevel::strong, 4},
        // Too narrow one way to gain anything there: drawn whole across, narrowed down.
        ShadowLookCase{"tall", QRectF(30.7, 10.2, 120, 1500), 20, ShadowLevel::strong, 1.5},
        ShadowLookCase{"small", QRectF(10, 10, 100, 60), 8, ShadowLevel::soft, 1}),
    [](const auto& row) { return std::string(row.param.name); });

// The timeline's small pictures and the preview's half-size frames are drawn by the preview's own renderer: none
// of them may cost the full-size frame its kept background.
TEST(BaseLayerTest, BackdropsOfOtherSizesLeaveTheFullSizeOneKept)
{
    for (const BackgroundKind kind : {BackgroundKind::gradient, BackgroundKind::none}) {
        SCOPED_TRACE(int(kind));
        ShadowCache shadows;
        BaseLayer layer(std::nullopt, shadows);
        Project project = plainProject();
        project.background.kind = kind;
        project.screen.shadow = ShadowLevel::medium;
        const RenderState state = stateFor(project);
        const auto backdropAt = [&](QSize size) {
            BaseLayerInput input;
            input.state = &state;
            input.size = size;
            input.layout = state.layout;
            input.k = size.width() / kCanvas.width();
            return layer.backdrop(input, true);
        };
        const QImage full = backdropAt(kBaseOutput);
        const QImage background = layer.background(project.background, kBaseOutput);
        ASSERT_FALSE(full.isNull());
        for (const QSize other : {QSize(40, 22), QSize(160, 90)}) {
            EXPECT_EQ(backdropAt(other).size(), other);
        }
        EXPECT_EQ(backdropAt(kBaseOutput).cacheKey(), full.cacheKey());
        EXPECT_EQ(layer.background(project.background, kBaseOutput).cacheKey(), background.cacheKey());
        // The size unused longest goes once a fourth arrives.
        backdropAt(QSize(40, 22));
        backdropAt(QSize(160, 90));
        backdropAt(QSize(80, 44));
        const QImage again = backdropAt(kBaseOutput);
        EXPECT_NE(again.cacheKey(), full.cacheKey());
        EXPECT_TRUE(again == full);
    }
}

// The backdrop is the background with the whole shadow over it, however the shadow is kept and laid on: also when
// the previous radius's picture is written over for the next, when a backdrop still held elsewhere must stay as it
// was, and when the shadow reaches past the frame.
TEST(BaseLayerTest, BackdropIsTheBackgroundUnderTheWholeShadow)
{
    struct Row {
        const char* name;
        double padding;
        QSize size;
        ShadowLevel level;
    };
    for (const Row& row : {Row{"padded1080p", 0.1, QSize(1920, 1080), ShadowLevel::medium},
                           Row{"noPadding1080p", 0, QSize(1920, 1080), ShadowLevel::strong},
                           Row{"small", 0.1, QSize(320, 180), ShadowLevel::soft}}) {
        SCOPED_TRACE(row.name);
        ShadowCache shadows;
        BaseLayer layer(std::nullopt, shadows);
        Project project = plainProject();
        project.background.kind = BackgroundKind::gradient;
        project.background.gradientID = QStringLiteral("bigsur");
        project.background.padding = row.padding;
        project.screen.cornerStyle = CornerStyle::rounded;
        project.screen.shadow = row.level;
        QImage held;
        QImage heldAsDrawn;
        for (const double radius : {12.0, 40.0, 12.5, 90.0}) {
            SCOPED_TRACE(radius);
            project.screen.radius = radius;
            const RenderState state = stateFor(project);
            BaseLayerInput input;
            input.state = &state;
            input.size = row.size;
            input.layout = state.layout;
            input.k = row.size.width() / kCanvas.width();
            const QImage backdrop = layer.backdrop(input, true);
            if (held.isNull()) {
                held = backdrop;
                heldAsDrawn = backdrop.copy();
            }
            const QRectF& rect = state.layout.screenRect;
            const QRectF screen(rect.x() * input.k, rect.y() * input.k, rect.width() * input.k,
                                rect.height() * input.k);
            const double ku = input.k * state.layout.unit;
            const std::optional<QImage> shadow =
                layer.screenShadow(screen, BaseLayer::cornerRadius(project.screen, screen, ku), row.level,
                                   project.screen.shadowOpacity, ku, row.size.height());
            ASSERT_TRUE(shadow);
            QImage expected = layer.background(project.background, row.size).copy();
            compositeOver(imageView(expected), constImageView(*shadow), shadow->offset());
            EXPECT_TRUE(backdrop == expected);
        }
        EXPECT_TRUE(held == heldAsDrawn);
    }
}

TEST(BaseLayerTest, ShadowCacheEmptiesWhenTheThirtyFourthKeyArrives)
{
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(layer.screenShadow(QRectF(10 + i, 10, 40, 20), 4, ShadowLevel::soft, 0.5, 1, 100));
    }
    EXPECT_EQ(shadows.count(), 33);
    ASSERT_TRUE(layer.screenShadow(QRectF(200, 10, 40, 20), 4, ShadowLevel::soft, 0.5, 1, 100));
    EXPECT_EQ(shadows.count(), 1);
}

TEST(BaseLayerTest, DeviceFrameIsADarkBezelInsideALighterRim)
{
    ShadowCache shadows;
    BaseLayer layer(std::nullopt, shadows);
    QImage frame = filled(QSize(400, 300), kWhite);
    // Bezel to 14 units outside the rectangle (x 86), rim to 15.5 (x 84.5).
    layer.drawDeviceFrame(frame, QRectF(100, 100, 200, 100), 0, 1);
    const QColor bezel(20, 20, 23);
    const QColor rim(89, 89, 97);
    expectProbes(frame, {{"bezel", {95, 150}, bezel},
                         {"inside the rectangle", {150, 150}, bezel},
                         {"bezel's first column", {86, 150}, bezel},
                         {"rim", {85, 150}, rim},
                         {"outside", {83, 150}, kWhite}});
    QImage zoomed = filled(QSize(400, 300), kWhite);
    layer.drawDeviceFrame(zoomed, QRectF(50, 50, 100, 50), 0, 1, QTransform(2, 0, 0, 2, 0, 0));
    expectProbes(zoomed, {{"zoomed bezel", {95, 150}, bezel}, {"zoomed rim", {70, 150}, rim}});
}

TEST(BaseLayerTest, BorderFillIsSolidOrATwoColourDiagonal)
{
    const PlacedImage solid = BaseLayer::borderFill(QRectF(10.5, 20, 40, 30), 0, QStringLiteral("#00FF00"));
    ASSERT_FALSE(solid.image.isNull());
    EXPECT_EQ(solid.at, QPoint(10, 20));
    EXPECT_EQ(solid.image.size(), QSize(41, 30));
    EXPECT_TRUE(near(solid.image.pixel(20, 15), kGreen));
    EXPECT_EQ(qAlpha(solid.image.pixel(0, 15)), 128); // half of the first column is covered

    const PlacedImage gradient = BaseLayer::borderFill(QRectF(0, 0, 100, 100), 30, QStringLiteral("#FF0000,,#0000FF"));
    ASSERT_FALSE(gradient.image.isNull());
    EXPECT_EQ(qAlpha(gradient.image.pixel(0, 0)), 0); // rounded corner
    const QRgb nearStart = gradient.image.pixel(20, 20);
    const QRgb nearEnd = gradient.image.pixel(80, 80);
    EXPECT_GT(qRed(nearStart), qBlue(nearStart));
    EXPECT_GT(qBlue(nearEnd), qRed(nearEnd));

    EXPECT_TRUE(near(BaseLayer::borderFill(QRectF(0, 0, 4, 4), 0, QString()).image.pixel(1, 1), kWhite));
    EXPECT_TRUE(BaseLayer::borderFill(QRectF(0, 0, 0, 4), 0, QStringLiteral("#FFFFFF")).image.isNull());
}

struct CropCase {
    const char* name;
    CGRectCodable crop;
    QRectF expected; // in pixels of a 64 × 36 picture
};

class SourceCropTest : public testing::TestWithParam<CropCase> {};

TEST_P(SourceCropTest, CropIsHeldInsideThePicture)
{
    EXPECT_EQ(BaseLayer::sourceCrop(GetParam().crop, QSize(64, 36)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SourceCropTest,
    testing::Values(CropCase{"whole", {0, 0, 1, 1}, {0, 0, 64, 36}},
                    CropCase{"quarter", {0.5, 0, 0.5, 0.5}, {32, 0, 32, 18}},
                    CropCase{"zeroSize", {0.25, 0.5, 0, 0}, {16, 18, 1, 1}},          // one pixel at least
                    CropCase{"pastTheEdge", {1.5, 0.5, 0.5, 1}, {63, 18, 1, 18}},     // pulled back inside
                    CropCase{"negativeSize", {0.5, 0.5, -0.5, -0.5}, {0, 0, 32, 18}}, // standardised
                    CropCase{"notANumber", {std::nan(""), 0, 1, 1}, {0, 0, 64, 36}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BaseLayerTest, ZoomTransformMapsTheCameraCentreToTheOutputCentre)
{
    EXPECT_FALSE(BaseLayer::zoomTransform(CameraState{1.0005, QPointF(10, 10), 0, 1}, QSizeF(320, 180), 2));
    EXPECT_FALSE(BaseLayer::zoomTransform(CameraState{std::nan(""), QPointF(10, 10), 0, 1}, QSizeF(320, 180), 2));
    const std::optional<QTransform> zoom =
        BaseLayer::zoomTransform(CameraState{2, QPointF(100, 50), 0, 1}, QSizeF(320, 180), 2);
    ASSERT_TRUE(zoom);
    // Canvas (100, 50) is output (200, 100) before the zoom; it lands on the middle of 640 × 360.
    EXPECT_EQ(zoom->map(QPointF(200, 100)), QPointF(320, 180));
    EXPECT_EQ(zoom->map(QPointF(210, 100)), QPointF(340, 180));
}

TEST(BaseLayerTest, ZoomBlurAmountStartsAboveTheVelocityThresholdAndIsCapped)
{
    MotionSettings motion;
    motion.amount = 1;
    EXPECT_EQ(BaseLayer::zoomBlurAmount(motion, CameraState{2, {}, 0.02, 1}, 1), 0);
    EXPECT_DOUBLE_EQ(BaseLayer::zoomBlurAmount(motion, CameraState{2, {}, 0.5, 1}, 1), 9); // 0.5 × 18
    EXPECT_EQ(BaseLayer::zoomBlurAmount(motion, CameraState{2, {}, 50, 1}, 1), 14);
    motion.motionBlur = false;
    EXPECT_EQ(BaseLayer::zoomBlurAmount(motion, CameraState{2, {}, 0.5, 1}, 1), 0);
}

} // namespace
} // namespace vorlen
