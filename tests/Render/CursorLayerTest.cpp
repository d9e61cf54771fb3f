#include "Render/CursorLayer.h"

#include "Core/Document/Project.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "Render/RenderArt.h"
#include "Render/RenderState.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vorlen {
namespace {

// One cursor standing still at `raw` (and at `smooth` on the smoothed path) from source second 0 on.
CursorTrack stillTrack(const QPointF& raw, const QPointF& smooth)
{
    return CursorTrack(120, 0, {raw}, {smooth}, {raw}, {});
}

struct Scene {
    Project project{QStringLiteral("Cursor")};
    std::vector<ClickEvent> clicks;
    CursorTrack track = stillTrack(QPointF(0.1, 0.1), QPointF(0.1, 0.1));
    QSizeF sourceSize{320, 180};
    CanvasLayout layout;

    // A 320 × 180 recording shown whole on a 320 × 180 canvas, recorded at 2 pixels per point; a dot cursor of
    // size 2, so the cursor is 2 × 24 × 2 = 96 pixels tall at k = 1.
    Scene()
    {
        project.recording = RecordingInfo(320, 180, QRectF(0, 0, 160, 90), 10);
        project.cursor.size = 2;
        project.cursor.kind = CursorKind::dot;
        project.cursor.clickColorHex = QStringLiteral("#FFFFFF");
        layout.canvas = QSizeF(320, 180);
        layout.screenRect = QRectF(0, 0, 320, 180);
        layout.sourceCrop = QRectF(0, 0, 320, 180);
    }

    RenderState state() const
    {
        RenderState state;
        state.project = std::make_shared<const Project>(project);
        RecordingEvents events;
        events.clicks = clicks;
        state.events = std::make_shared<const RecordingEvents>(events);
        state.cursor = track;
        state.sourceSize = sourceSize;
        state.layout = layout;
        return state;
    }

    QImage draw(double src, double k = 1, bool smooth = true, const QTransform& zoom = {}) const
    {
        QImage frame(int(layout.canvas.width() * k), int(layout.canvas.height() * k),
                     QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        CursorLayer::drawCursor(frame, state(), layout, src, k, smooth, zoom);
        return frame;
    }
};

ClickEvent press(double t, double x, double y, std::int64_t button = 0, bool isDown = true)
{
    return ClickEvent{t, x, y, button, isDown};
}

// What a region of a frame holds: the box of pixels with alpha above `threshold`, their centroid and the
// highest alpha.
struct Blob {
    QRect box;
    QPointF centre;
    int peakAlpha = 0;
};

Blob blob(const QImage& frame, const QRect& region, int threshold)
{
    Blob found;
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const int alpha = qAlpha(frame.pixel(x, y));
            found.peakAlpha = std::max(found.peakAlpha, alpha);
            if (alpha > threshold) {
                found.box |= QRect(x, y, 1, 1);
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    if (count > 0) {
        found.centre = QPointF(sumX / count, sumY / count);
    }
    return found;
}

// The dot's disc (alpha 0.9 and more; its shadow stays under 0.5) within `region`.
Blob dot(const QImage& frame, const QRect& region)
{
    return blob(frame, region, 200);
}

bool isTransparent(const QImage& frame)
{
    return blob(frame, frame.rect(), 0).box.isEmpty();
}

TEST(CursorLayerTest, HotSpotLandsOnTheSampledPositionUnderZoom)
{
    Scene scene;
    // The middle half of a 1920 × 1080 recording, letterboxed into (40, 20, 240, 135) of the canvas: a quarter
    // canvas pixel per source pixel, so the cursor is 2 × 24 × 2 × 0.25 = 24 pixels tall before the zoom.
    scene.sourceSize = QSizeF(1920, 1080);
    scene.layout.screenRect = QRectF(40, 20, 240, 135);
    scene.layout.sourceCrop = QRectF(480, 270, 960, 540);
    // Raw (0.375, 0.625) → source (720, 675) → canvas (40 + 240 × 240 / 960, 20 + 405 × 135 / 540) = (100, 121.25).
    // Smooth (0.5, 0.5) → source (960, 540) → canvas (160, 87.5).
    scene.track = stillTrack(QPointF(0.375, 0.625), QPointF(0.5, 0.5));
    const QTransform zoom(2, 0, 0, 2, -60, -150); // 2× about a point: (100, 121.25) → (140, 92.5)

    const Blob zoomedRaw = dot(scene.draw(1.0, 1, false, zoom), QRect(0, 0, 320, 180));
    EXPECT_NEAR(zoomedRaw.centre.x(), 140, 1.25);
    EXPECT_NEAR(zoomedRaw.centre.y(), 92.5, 1.25);
    EXPECT_NEAR(zoomedRaw.box.width(), 24, 1.5); // a dot half the 48-pixel zoomed cursor wide: drawn, not stretched

    // Sprites are placed on whole pixels, and a sprite's side is truncated at its top: up to a pixel off.
    const Blob unzoomedSmooth = dot(scene.draw(1.0, 1, true), QRect(0, 0, 320, 180));
    EXPECT_NEAR(unzoomedSmooth.centre.x(), 160, 1.25);
    EXPECT_NEAR(unzoomedSmooth.centre.y(), 87.5, 1.25);
    EXPECT_NEAR(unzoomedSmooth.box.width(), 12, 1.5);
}

TEST(CursorLayerTest, ArrowTipSitsOnThePosition)
{
    Scene scene;
    scene.project.cursor.kind = CursorKind::macOS;
    scene.track = stillTrack(QPointF(0.5, 0.5), QPointF(0.5, 0.5)); // (160, 90)
    const QImage frame = scene.draw(1.0);
    // The arrow's opaque body starts right at the hot spot and runs down and to the right of it.
    const Blob arrow = blob(frame, frame.rect(), 200);
    EXPECT_NEAR(arrow.box.left(), 160, 3);
    EXPECT_NEAR(arrow.box.top(), 90, 3);
    EXPECT_GT(arrow.box.bottom(), 90 + 60);
}

// Cursor height = size × 24 × recording scale (2 without a recording) × canvas pixels per source pixel × k × zoom;
// the dot is half of it (heights quantised to even pixels).
struct HeightCase {
    const char* name;
    std::optional<double> recordingScale;
    double size;
    double k;
    double zoomScale;
    double expectedDotWidth;
};

class CursorHeightTest : public testing::TestWithParam<HeightCase> {};

TEST_P(CursorHeightTest, DotIsHalfTheCursorHeight)
{
    Scene scene;
    scene.project.recording.reset();
    if (GetParam().recordingScale) {
        scene.project.recording = RecordingInfo(320, 180, QRectF(0, 0, 160, 90), 10);
        scene.project.recording->scale = *GetParam().recordingScale;
    }
    scene.project.cursor.size = GetParam().size;
    scene.track = stillTrack(QPointF(0.25, 0.4), QPointF(0.25, 0.4));
    const double s = GetParam().zoomScale;
    const QImage frame = scene.draw(1.0, GetParam().k, true, QTransform(s, 0, 0, s, 0, 0));
    EXPECT_NEAR(dot(frame, frame.rect()).box.width(), GetParam().expectedDotWidth, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Rows, CursorHeightTest,
                         testing::Values(HeightCase{"recordedAtTwo", 2.0, 1, 1, 1, 24}, // 48 tall
                                         HeightCase{"noRecordingCountsAsTwo", std::nullopt, 1, 1, 1, 24},
                                         HeightCase{"recordedAtOne", 1.0, 1, 1, 1, 12}, // 24 tall
                                         HeightCase{"sizeTwo", 2.0, 2, 1, 1, 48},       // 96 tall
                                         HeightCase{"doubleK", 2.0, 1, 2, 1, 48},
                                         HeightCase{"zoomedTwice", 2.0, 1, 1, 2, 48}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CursorLayerTest, ZoomingEqualsDoublingK)
{
    Scene scene;
    scene.project.cursor.kind = CursorKind::macOS;
    scene.clicks = {press(0.8, 0.6, 0.5), press(0.9, 0.35, 0.3)};
    scene.track = stillTrack(QPointF(0.3, 0.35), QPointF(0.3, 0.35));
    QImage zoomed(640, 360, QImage::Format_ARGB32_Premultiplied);
    zoomed.fill(Qt::transparent);
    CursorLayer::drawCursor(zoomed, scene.state(), scene.layout, 1.0, 1, true, QTransform::fromScale(2, 2));
    const QImage scaled = scene.draw(1.0, 2);
    EXPECT_FALSE(isTransparent(scaled));
    EXPECT_EQ(zoomed, scaled);
}

TEST(CursorLayerTest, EmptyTrackDrawsNothingEvenWithClicks)
{
    Scene scene;
    scene.track = CursorTrack::empty();
    scene.clicks = {press(0.9, 0.5, 0.5)};
    EXPECT_TRUE(isTransparent(scene.draw(1.0)));
    EXPECT_FALSE(CursorLayer::cursorKey(scene.state(), 1.0, true).has_value());
}

// Click marks at C = (224, 90) for a 96-pixel cursor. Ripple: D = 96 × (0.4 + 1.6 e), e the smootherstep of
// dt ÷ 0.55, alpha 0.9 (1 − e); the ring's outer edge is 0.96 D across. Highlight: a disc 1.4 × 96 = 134.4 across
// at alpha (1 − dt ÷ 0.6) × 0.35.
struct MarkCase {
    const char* name;
    ClickEffect effect;
    ClickEvent click;
    double expectedWidth; // 0: no mark
    int expectedPeakAlpha;
};

class ClickMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(ClickMarkTest, MarkSizeAndFadeFollowTheClickAge)
{
    Scene scene;
    scene.project.cursor.clickEffect = GetParam().effect;
    scene.clicks = {GetParam().click};
    const QImage frame = scene.draw(1.0);
    const Blob mark = blob(frame, QRect(100, 0, 220, 180), 4); // right of the cursor at (32, 18)
    if (GetParam().expectedWidth == 0) {
        EXPECT_TRUE(mark.box.isEmpty()) << mark.box.width();
        return;
    }
    EXPECT_NEAR(mark.box.width(), GetParam().expectedWidth, 2.5);
    EXPECT_NEAR(mark.box.height(), GetParam().expectedWidth, 2.5);
    EXPECT_NEAR(mark.box.center().x() + 0.5, 224, 1.0);
    EXPECT_NEAR(mark.box.center().y() + 0.5, 90, 1.0);
    EXPECT_NEAR(mark.peakAlpha, GetParam().expectedPeakAlpha, GetParam().expectedPeakAlpha * 0.12 + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClickMarkTest,
    testing::Values(MarkCase{"rippleAtThePress", ClickEffect::ripple, press(1.0, 0.7, 0.5), 36.9, 229}, // D 38.4
                    MarkCase{"rippleHalfway", ClickEffect::ripple, press(0.725, 0.7, 0.5), 110.6,
                             115}, // e 0.5, D 115.2
                    MarkCase{"rightButtonToo", ClickEffect::ripple, press(1.0, 0.7, 0.5, 1), 36.9, 229},
                    MarkCase{"rippleSpentAfter055", ClickEffect::ripple, press(0.43, 0.7, 0.5), 0, 0}, // alpha 0
                    MarkCase{"goneAt06", ClickEffect::ripple, press(0.4, 0.7, 0.5), 0, 0},
                    MarkCase{"releaseMakesNone", ClickEffect::ripple, press(0.9, 0.7, 0.5, 0, false), 0, 0},
                    MarkCase{"laterClickMakesNone", ClickEffect::ripple, press(1.1, 0.7, 0.5), 0, 0},
                    MarkCase{"highlightAtThePress", ClickEffect::highlight, press(1.0, 0.7, 0.5), 134.4, 89}, // 0.35
                    MarkCase{"highlightHalfway", ClickEffect::highlight, press(0.7, 0.7, 0.5), 134.4, 45},    // 0.175
                    MarkCase{"pressHasNoMark", ClickEffect::press, press(0.9, 0.7, 0.5), 0, 0},
                    MarkCase{"noneHasNoMark", ClickEffect::none, press(0.9, 0.7, 0.5), 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CursorLayerTest, LaterClickMarkLiesOnTop)
{
    Scene scene;
    scene.project.cursor.clickEffect = ClickEffect::highlight;
    scene.project.cursor.clickColorHex = QStringLiteral("#FF0000");
    scene.clicks = {press(0.9, 0.7, 0.5)};
    const QImage one = scene.draw(1.0);
    scene.clicks.push_back(press(1.0, 0.7, 0.5));
    const QImage two = scene.draw(1.0);
    // Two translucent discs over each other: 1 − (1 − a1)(1 − a2) with a1 = 0.35 × 5/6, a2 = 0.35.
    EXPECT_NEAR(qAlpha(one.pixel(224, 90)), 0.2917 * 255, 2);
    EXPECT_NEAR(qAlpha(two.pixel(224, 90)), (1 - (1 - 0.2917) * 0.65) * 255, 2);
}

// Presses squeeze the cursor to 1 − 0.15 sin(π dt ÷ 0.18) for 0.18 s, for every effect but none. Dot widths: a
// 96-pixel cursor gives 48; × 0.85 → 81.6 → 82 tall → 41; × 0.894 (dt 0.045) → 86 → 43.
struct SqueezeCase {
    const char* name;
    ClickEffect effect;
    double dt;
    double expectedDotWidth;
};

class CursorSqueezeTest : public testing::TestWithParam<SqueezeCase> {};

TEST_P(CursorSqueezeTest, PressSqueezesTheSprite)
{
    Scene scene;
    scene.project.cursor.clickEffect = GetParam().effect;
    scene.clicks = {press(1.0 - GetParam().dt, 0.9, 0.9)};
    const QImage frame = scene.draw(1.0);
    EXPECT_NEAR(dot(frame, QRect(0, 0, 100, 100)).box.width(), GetParam().expectedDotWidth, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rows, CursorSqueezeTest,
                         testing::Values(SqueezeCase{"notYetAtThePress", ClickEffect::press, 0, 48},
                                         SqueezeCase{"deepestPress", ClickEffect::press, 0.09, 41},
                                         SqueezeCase{"deepestRipple", ClickEffect::ripple, 0.09, 41},
                                         SqueezeCase{"deepestHighlight", ClickEffect::highlight, 0.09, 41},
                                         SqueezeCase{"noneNeverSqueezes", ClickEffect::none, 0.09, 48},
                                         SqueezeCase{"quarterWay", ClickEffect::press, 0.045, 43},
                                         SqueezeCase{"backAt018", ClickEffect::press, 0.18, 48}),
                         [](const auto& row) { return std::string(row.param.name); });

// A cursor still since source 0 with hide-when-idle after 2 s: full until 2 s, fading over 0.3 s, then gone
// with its click marks. The fade touches the sprite only, not the marks.
TEST(CursorLayerTest, IdleCursorFadesAndThenTakesItsMarksAlong)
{
    Scene scene;
    scene.project.cursor.hideWhenIdle = true;
    scene.project.cursor.idleDelay = 2;
    const QRect cursorArea(0, 0, 100, 100);
    const QRect markArea(100, 0, 220, 180);

    const int fullAlpha = dot(scene.draw(1.0), cursorArea).peakAlpha;
    // Idle 2.1667 s (whole 1/30 s steps): alpha 1 − 0.1667 ÷ 0.3 ≈ 0.44.
    scene.clicks = {press(2.1, 0.7, 0.5)};
    const QImage fading = scene.draw(2.15);
    EXPECT_NEAR(blob(fading, cursorArea, 0).peakAlpha, fullAlpha * 0.44, fullAlpha * 0.08);
    scene.project.cursor.hideWhenIdle = false;
    const QImage unfaded = scene.draw(2.15);
    EXPECT_EQ(fading.copy(markArea), unfaded.copy(markArea));

    scene.project.cursor.hideWhenIdle = true;
    scene.clicks = {press(2.4, 0.7, 0.5)};
    EXPECT_TRUE(isTransparent(scene.draw(2.45)));
    EXPECT_FALSE(CursorLayer::cursorKey(scene.state(), 2.45, true).has_value());
}

TEST(CursorKeyTest, KeyHoldsPositionFadeShapeAndClickTime)
{
    Scene scene;
    scene.track = CursorTrack(120, 0, {QPointF(0.2, 0.3)}, {QPointF(0.4, 0.5)}, {QPointF(0.2, 0.3)},
                              {CursorShapeChange{1.5, QStringLiteral("ibeam")}});
    scene.clicks = {press(1.0, 0.5, 0.5), press(1.2, 0.5, 0.5, 0, false)};
    const RenderState state = scene.state();

    const std::optional<CursorKey> atPress = CursorLayer::cursorKey(state, 1.0, true);
    ASSERT_TRUE(atPress.has_value());
    EXPECT_EQ(atPress->position, QPointF(0.4, 0.5));
    EXPECT_EQ(atPress->alpha, 1.0);
    EXPECT_EQ(atPress->shape, QStringLiteral("arrow"));
    EXPECT_EQ(atPress->clickTime, std::optional<double>(1.0));

    const std::optional<CursorKey> later = CursorLayer::cursorKey(state, 1.59, false);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->position, QPointF(0.2, 0.3));
    EXPECT_EQ(later->shape, QStringLiteral("ibeam"));
    EXPECT_EQ(later->clickTime, std::optional<double>(1.59)); // every frame of the animation has its own key

    EXPECT_EQ(CursorLayer::cursorKey(state, 1.6, true)->clickTime, std::nullopt);
}

} // namespace
} // namespace vorlen
