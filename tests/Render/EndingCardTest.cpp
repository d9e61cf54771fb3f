#include "Render/EndingCard.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Render/RenderState.h"

#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using testing_pictures::changedArea;

QImage filledFrame(QSize size, const QColor& color)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(color);
    return frame;
}

// Left half black, right half white: a hard edge the blur must soften.
QImage splitFrame(QSize size)
{
    QImage frame = filledFrame(size, Qt::black);
    QPainter painter(&frame);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::white);
    return frame;
}

int maxAlpha(const QImage& image)
{
    int result = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            result = std::max(result, qAlpha(image.pixel(x, y)));
        }
    }
    return result;
}

class WatermarkTest : public testing::Test {
protected:
    void SetUp() override { WatermarkArt::resetForTesting(); }
    void TearDown() override { WatermarkArt::resetForTesting(); }

    ScopedPrefsFile prefs_;
};

// ---- corners

TEST(WatermarkCorner, HasItsRawValuesTitlesAndSides)
{
    struct Row {
        WatermarkCorner corner;
        const char* raw;
        const char* title;
        bool left;
        bool top;
    };
    const std::vector<Row> rows{
        {WatermarkCorner::topLeft, "topLeft", "Top left", true, true},
        {WatermarkCorner::topRight, "topRight", "Top right", false, true},
        {WatermarkCorner::bottomLeft, "bottomLeft", "Bottom left", true, false},
        {WatermarkCorner::bottomRight, "bottomRight", "Bottom right", false, false},
    };
    ASSERT_EQ(allWatermarkCorners.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allWatermarkCorners[index], row.corner);
        EXPECT_EQ(rawValue(row.corner), QString::fromLatin1(row.raw));
        EXPECT_EQ(fromRawValue<WatermarkCorner>(QString::fromLatin1(row.raw)), row.corner);
        EXPECT_EQ(title(row.corner), QString::fromLatin1(row.title));
        EXPECT_EQ(isLeft(row.corner), row.left);
        EXPECT_EQ(isTop(row.corner), row.top);
    }
    for (const char* other : {"TopLeft", "center", "", "bottomleft"}) {
        EXPECT_FALSE(fromRawValue<WatermarkCorner>(QString::fromLatin1(other)).has_value()) << other;
    }
}

// ---- placement

struct SizeCase {
    std::string name;
    QSize size;
    int fontSize;
    double margin;
};

class WatermarkSizeTest : public WatermarkTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(WatermarkSizeTest, FontSizeAndMarginFollowTheShorterSide)
{
    const SizeCase& row = GetParam();
    const WatermarkPlacement placement = WatermarkPlacement::forOutput(row.size, WatermarkStyle{});
    EXPECT_EQ(placement.fontSize, row.fontSize);
    EXPECT_NEAR(placement.margin, row.margin, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WatermarkSizeTest,
    testing::Values(SizeCase{"hd", {1920, 1080}, 16, 30.24}, SizeCase{"uhd", {3840, 2160}, 31, 60.48},
                    SizeCase{"portrait", {1080, 1920}, 16, 30.24}, SizeCase{"short655", {1000, 655}, 9, 18.34},
                    SizeCase{"short656", {656, 1000}, 10, 18.368}, SizeCase{"tiny", {64, 36}, 9, 1.008}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST_F(WatermarkTest, DefaultsToOpaqueBottomLeft)
{
    const WatermarkPlacement placement = WatermarkPlacement::forOutput({1920, 1080}, WatermarkStyle{});
    EXPECT_EQ(placement.corner, WatermarkCorner::bottomLeft);
    EXPECT_DOUBLE_EQ(placement.opacity, 1.0);

    const std::optional<PlacedImage> badge = watermark({1920, 1080}, WatermarkStyle{});
    ASSERT_TRUE(badge.has_value());
    EXPECT_EQ(badge->image.height(), 64);
    // The bitmap's bottom edge sits 30.24 px above the frame's bottom, its left edge 30.24 px in.
    const QPointF origin = placement.origin({1920, 1080}, badge->image.size());
    EXPECT_NEAR(origin.x(), 30.24, 1e-9);
    EXPECT_NEAR(1080 - (origin.y() + 64), 30.24, 1e-9);
    EXPECT_EQ(badge->at, QPoint(30, 986));
}

TEST_F(WatermarkTest, SitsInTheStylesCorner)
{
    const QSize size(1280, 720); // font size 10, margin 20.16
    for (const WatermarkCorner corner : allWatermarkCorners) {
        SCOPED_TRACE(rawValue(corner).toStdString());
        RenderState state;
        state.watermark = true;
        state.isExport = true;
        state.watermarkStyle.corner = corner;
        const QImage before = filledFrame(size, Qt::white);
        QImage frame = before;
        drawFinishingLayers(state, 0, 720.0 / 1080, frame);

        const QRect area = changedArea(before, frame);
        ASSERT_FALSE(area.isEmpty());
        EXPECT_LT(area.width(), size.width() / 4);
        EXPECT_LT(area.height(), size.height() / 8);
        // The pill's dark body lies within a few pixels of the margin from its two edges.
        const int nearX = isLeft(corner) ? area.left() : size.width() - 1 - area.right();
        const int nearY = isTop(corner) ? area.top() : size.height() - 1 - area.bottom();
        EXPECT_GE(nearX, 20);
        EXPECT_LE(nearX, 20 + 8);
        EXPECT_GE(nearY, 20);
        EXPECT_LE(nearY, 20 + 8);
        // The pill's middle is dark.
        const QColor middle = frame.pixelColor(area.center());
        EXPECT_LT(middle.lightness(), 60);
    }
}

TEST_F(WatermarkTest, UnknownCornerTextGoesBottomLeft)
{
    for (const char* text : {"center", "TopLeft", "top left"}) {
        EXPECT_EQ(WatermarkStyle::fromStored(QString::fromLatin1(text), 1).corner, WatermarkCorner::bottomLeft) << text;
    }
    EXPECT_EQ(WatermarkStyle::fromStored(QStringLiteral("topRight"), 1).corner, WatermarkCorner::topRight);
}

TEST_F(WatermarkTest, OpacityIsHeldBetweenOneTenthAndOne)
{
    struct Row {
        double stored;
        double used;
    };
    for (const Row row : {Row{0, 0.1}, Row{-3, 0.1}, Row{0.5, 0.5}, Row{1.5, 1.0}, Row{std::nan(""), 1.0}}) {
        const WatermarkStyle style = WatermarkStyle::fromStored(QStringLiteral("bottomLeft"), row.stored);
        EXPECT_DOUBLE_EQ(style.opacity, row.used) << row.stored;
        EXPECT_DOUBLE_EQ(WatermarkPlacement::forOutput({1920, 1080}, style).opacity, row.used) << row.stored;
        const std::optional<PlacedImage> badge = watermark({1920, 1080}, style);
        ASSERT_TRUE(badge.has_value());
        EXPECT_NEAR(maxAlpha(badge->image), 255 * row.used, 1.5) << row.stored;
    }
}

// The preference never reaches a frame by itself: whoever makes the state (a preview too) decides.
TEST_F(WatermarkTest, FramesFollowTheStateAlone)
{
    struct Row {
        bool watermark;
        bool isExport;
        bool preference;
        bool shown;
    };
    const std::vector<Row> rows{
        {false, false, false, false}, {false, false, true, false}, {false, true, true, false},
        {false, true, false, false},  {true, true, false, true},   {true, false, false, true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(Prefs::set(Prefs::exportBrandWatermark, row.preference).has_value());
        RenderState state;
        state.watermark = row.watermark;
        state.isExport = row.isExport;
        EXPECT_EQ(watermarkShown(state), row.shown)
            << "watermark " << row.watermark << " export " << row.isExport << " preference " << row.preference;

        const QImage before = filledFrame({320, 180}, Qt::white);
        QImage frame = before;
        drawFinishingLayers(state, 0, 1.0 / 6, frame);
        EXPECT_EQ(frame != before, row.shown);
    }
}

// ---- badge drawing and cache

TEST_F(WatermarkTest, BadgeHasItsPillIconAndWord)
{
    struct Row {
        int fontSize;
        int height; // round(2.75 s) + 2 ceil(0.6 s)
        int border; // ceil(0.6 s)
    };
    for (const Row row : {Row{9, 37, 6}, Row{16, 64, 10}, Row{31, 123, 19}}) {
        SCOPED_TRACE(row.fontSize);
        const std::optional<QImage> badge = WatermarkArt::draw(row.fontSize);
        ASSERT_TRUE(badge.has_value());
        EXPECT_EQ(badge->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(badge->height(), row.height);
        EXPECT_GT(badge->width(), 4 * row.fontSize);
        // Transparent border all round, opaque dark pill inside.
        EXPECT_EQ(qAlpha(badge->pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(badge->pixel(badge->width() - 1, 0)), 0);
        const int middleY = badge->height() / 2;
        const QColor pillLeft = badge->pixelColor(row.border + 3, middleY);
        EXPECT_EQ(pillLeft.alpha(), 255);
        EXPECT_LT(pillLeft.lightness(), 20);
        // The icon sits left of the word: its red dot lies 1.05 s + 0.6 s in from the pill's left edge, about
        // the middle's height (at 9 points the dot is 1.5 pixels across over the dark screen, so the reddest pixel
        // around it counts).
        QColor iconMiddle;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor color =
                    badge->pixelColor(int(row.border + 1.05 * row.fontSize + 0.6 * row.fontSize) + dx, middleY + dy);
                if (color.red() - color.green() > iconMiddle.red() - iconMiddle.green()) {
                    iconMiddle = color;
                }
            }
        }
        EXPECT_GT(iconMiddle.red(), 100);
        EXPECT_GT(iconMiddle.red(), 2 * iconMiddle.green());
        EXPECT_GT(iconMiddle.red(), 2 * iconMiddle.blue());
        // Somewhere right of the icon the word is drawn in near-white.
        int brightest = 0;
        for (int x = int(row.border + 3.0 * row.fontSize); x < badge->width() - row.border; ++x) {
            for (int y = 0; y < badge->height(); ++y) {
                brightest = std::max(brightest, badge->pixelColor(x, y).lightness());
            }
        }
        EXPECT_GT(brightest, 200);
    }
}

TEST_F(WatermarkTest, ImpossibleSizesGiveNoBadge)
{
    for (const double size : {0.0, -4.0, std::nan(""), 1e9}) {
        EXPECT_FALSE(WatermarkArt::draw(size).has_value()) << size;
    }
    EXPECT_FALSE(WatermarkArt::image(-1).has_value());
    EXPECT_TRUE(WatermarkArt::cachedFontSizesForTesting().empty());
    EXPECT_FALSE(WatermarkArt::icon(0).has_value());
}

TEST_F(WatermarkTest, CacheEmptiesBeforeTheEighteenthSize)
{
    std::vector<int> sizes;
    for (int size = 9; size < 9 + WatermarkArt::kMaxCachedBadges; ++size) {
        ASSERT_TRUE(WatermarkArt::image(size).has_value());
        sizes.push_back(size);
    }
    EXPECT_EQ(WatermarkArt::cachedFontSizesForTesting(), sizes);
    const qint64 key = WatermarkArt::image(12)->cacheKey();
    EXPECT_EQ(WatermarkArt::image(12)->cacheKey(), key);
    EXPECT_EQ(WatermarkArt::cachedFontSizesForTesting().size(), sizes.size());

    ASSERT_TRUE(WatermarkArt::image(40).has_value());
    EXPECT_EQ(WatermarkArt::cachedFontSizesForTesting(), std::vector<int>{40});
}

TEST_F(WatermarkTest, IconLeavesATenthClearOnEverySide)
{
    const std::optional<QImage> icon = WatermarkArt::icon(100);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(icon->pixel(50, 11)), 255);
    EXPECT_EQ(qAlpha(icon->pixel(11, 50)), 255);
    EXPECT_EQ(qAlpha(icon->pixel(88, 50)), 255);
    EXPECT_EQ(qAlpha(icon->pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(icon->pixel(50, 2)), 0);
    EXPECT_EQ(qAlpha(icon->pixel(2, 50)), 0);
}

// ---- ending card

TEST(EndingScreen, AtProgressZeroOrBeforeLeavesTheFrame)
{
    const QImage before = splitFrame({320, 180});
    for (const double progress : {0.0, -1.0, std::nan("")}) {
        QImage frame = before;
        endingScreen(progress, 1.0 / 6, frame);
        EXPECT_EQ(frame, before) << progress;
    }
}

TEST(EndingScreen, ReachesFullStrengthAtProgressPointFour)
{
    const QImage before = splitFrame({640, 360});
    QImage atFull = before;
    endingScreen(0.4, 1.0 / 3, atFull);
    QImage later = before;
    endingScreen(3.0, 1.0 / 3, later);
    EXPECT_EQ(atFull, later);

    // Veil alpha 0.92 of (0.04, 0.04, 0.05) over the white half, away from the edge, icon and text.
    const QColor corner = atFull.pixelColor(630, 5);
    EXPECT_NEAR(corner.red(), 0.08 * 255 + 0.92 * 0.04 * 255, 2);
    EXPECT_NEAR(corner.blue(), 0.08 * 255 + 0.92 * 0.05 * 255, 2);
    // The blur (σ 6) softens the hard edge: just right of it is darker, just left brighter than the veil alone.
    const int row = 10;
    EXPECT_LT(atFull.pixelColor(322, row).red(), corner.red() - 3);
    EXPECT_GT(atFull.pixelColor(317, row).red(), atFull.pixelColor(5, row).red() + 3);
}

TEST(EndingScreen, HalfWayTheVeilIsHalfStrong)
{
    QImage frame = filledFrame({320, 180}, Qt::white);
    endingScreen(0.2, 1.0 / 6, frame); // e = 0.5, ease = 0.5: veil alpha 0.46
    EXPECT_NEAR(frame.pixelColor(2, 2).red(), 0.54 * 255 + 0.46 * 0.04 * 255, 2);
}

TEST(EndingScreen, IconAboveTheMiddleAndTheLineBelowIt)
{
    // u = 1 on 1920 × 1080: icon 180 px, bottom at 540 + 63 = 603, tile 144 px centred at x 960; line from y 623.
    QImage frame = filledFrame({1920, 1080}, Qt::black);
    endingScreen(1.0, 1.0, frame);
    const QColor veil = frame.pixelColor(10, 10);

    const QColor iconMiddle = frame.pixelColor(960, 603 - 90);
    EXPECT_GT(iconMiddle.red(), 200); // the red dot at the icon's centre
    EXPECT_LT(iconMiddle.green(), 120);
    const QColor tile = frame.pixelColor(960 - 60, 603 - 90 - 60);
    EXPECT_GT(tile.blue(), 120);                 // the tile's colour
    EXPECT_EQ(frame.pixelColor(960, 400), veil); // above the icon: the veil only
    EXPECT_EQ(frame.pixelColor(800, 513), veil); // left of the tile

    // The line: white text within rows 623 … 623 + the line's height, centred, nothing below it.
    int brightTop = 1080;
    int brightBottom = -1;
    int brightLeft = 1920;
    int brightRight = -1;
    for (int y = 610; y < 1080; ++y) {
        for (int x = 0; x < 1920; x += 1) {
            if (frame.pixelColor(x, y).lightness() > 200) {
                brightTop = std::min(brightTop, y);
                brightBottom = std::max(brightBottom, y);
                brightLeft = std::min(brightLeft, x);
                brightRight = std::max(brightRight, x);
            }
        }
    }
    EXPECT_GE(brightTop, 623);
    EXPECT_LE(brightTop, 623 + 30);
    EXPECT_LE(brightBottom, 623 + 80);
    EXPECT_NEAR((brightLeft + brightRight) / 2.0, 960, 6);
    EXPECT_GT(brightRight - brightLeft, 250);
}

TEST(EndingScreen, FramesOfOtherFormatsAreLeftAlone)
{
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(Qt::white);
    const QImage before = frame;
    endingScreen(1.0, 1.0, frame);
    EXPECT_EQ(frame, before);
    QImage null;
    endingScreen(1.0, 1.0, null);
    EXPECT_TRUE(null.isNull());
}

TEST(FinishingLayers, EndingCardStartsAtItsTimeAndGrowsHalfAUnitPerSecond)
{
    const ScopedPrefsFile prefs;
    RenderState state;
    state.isExport = true;
    state.endingStart = 10.0;
    const QImage before = splitFrame({320, 180});
    const double unit = 1.0 / 6;

    QImage early = before;
    drawFinishingLayers(state, 9.99, unit, early);
    EXPECT_EQ(early, before);
    QImage atStart = before;
    drawFinishingLayers(state, 10.0, unit, atStart);
    EXPECT_EQ(atStart, before);

    QImage later = before;
    drawFinishingLayers(state, 10.4, unit, later);
    QImage direct = before;
    endingScreen(0.2, unit, direct);
    EXPECT_EQ(later, direct);

    state.endingStart.reset();
    QImage none = before;
    drawFinishingLayers(state, 100, unit, none);
    EXPECT_EQ(none, before);
}

} // namespace
} // namespace vorlen
