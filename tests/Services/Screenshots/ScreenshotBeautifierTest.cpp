/*
 * Checks how a screenshot is dressed with background, padding and corners: the default style, its
 * saving and reading back, the output size worked out from source and style, and the rendered
 * pixels. The size cases and the render test hang together, since the first case predicts the
 * canvas that the render test then probes at exact positions. Tests that save a style do so
 * through a scoped preferences file.
 */
#include "Services/Screenshots/ScreenshotBeautifier.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace vorlen {
namespace {

using ScreenshotBeautifier::Style;

TEST(ScreenshotBeautifierTest, DefaultStyleDiffersFromTheProjectDefaultsInThreeValues)
{
    const Style style;
    // The render test below leaves the padding alone, so its 80 and 40 pixel margins rest on this
    // value.
    EXPECT_EQ(style.background.padding, 0.08);
    EXPECT_EQ(style.screen.radius, 14);
    EXPECT_EQ(style.screen.shadow, ShadowLevel::strong);
    EXPECT_EQ(style.aspect, AspectPreset::automatic);
    EXPECT_EQ(style.background.kind, BackgroundKind::gradient);
    EXPECT_EQ(style.background.gradientID, QStringLiteral("bigsur"));
}

TEST(ScreenshotBeautifierTest, SavedStyleRoundTripsAndIgnoresAnIncompleteValue)
{
    // Has to come before the first read: the next check expects the default style, which holds
    // only while none is stored.
    ScopedPrefsFile prefs;
    EXPECT_EQ(ScreenshotBeautifier::savedStyle(), Style());

    Style style;
    style.background.kind = BackgroundKind::color;
    style.background.colorHex = QStringLiteral("#102030");
    style.screen.radius = 33;
    style.aspect = AspectPreset::square;
    ASSERT_TRUE(ScreenshotBeautifier::setSavedStyle(style));
    EXPECT_EQ(ScreenshotBeautifier::savedStyle(), style);

    // Without "aspect" the whole stored value is ignored, not merged with defaults.
    JSONValue stored = style.toJSON();
    stored.objectValue()->erase(QStringLiteral("aspect"));
    // Written straight to the store under the key savedStyle() reads. Under another key the
    // complete style saved above would come back and the last check would fail.
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("screenshot.style"), stored));
    EXPECT_EQ(ScreenshotBeautifier::savedStyle(), Style());
}

TEST(ScreenshotBeautifierTest, OutputSizeFollowsPaddingOrTheAspectOnly)
{
    struct Case {
        QSize source;
        AspectPreset aspect;
        double padding;
        QSize expected;
    };
    // Automatic adds the padding fraction of each dimension on both sides: 1000 + 2 * 80 = 1160
    // and 500 + 2 * 40 = 580. Odd results drop to even, 1001x601 to 1000x600. With a fixed aspect
    // the padding has no say, as the two youtube rows show.
    const std::vector<Case> cases{
        {{1000, 500}, AspectPreset::automatic, 0.08, {1160, 580}},
        {{1001, 601}, AspectPreset::automatic, 0.0, {1000, 600}},
        {{3024, 1964}, AspectPreset::youtube, 0.08, {3840, 2160}},
        {{3024, 1964}, AspectPreset::youtube, 0.3, {3840, 2160}},
        {{800, 600}, AspectPreset::square, 0.08, {1280, 1280}},
        {{1920, 1080}, AspectPreset::reels, 0.08, {1080, 1920}},
    };
    for (const Case& c : cases) {
        Style style;
        style.aspect = c.aspect;
        style.background.padding = c.padding;
        EXPECT_EQ(ScreenshotBeautifier::outputSize(c.source, style), c.expected)
            << c.source.width() << "x" << c.source.height() << " " << int(c.aspect) << " " << c.padding;
    }
}

TEST(ScreenshotBeautifierTest, AutomaticAspectDrawsTheShotAtItsOwnSizeInsideItsPadding)
{
    QImage shot(1000, 500, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(240, 240, 240));
    QPainter painter(&shot);
    painter.fillRect(QRect(100, 100, 200, 100), QColor(200, 30, 30));
    // Leaves a 4x4 square at columns 498 to 501 and rows 248 to 251, small enough that scaling or
    // a slight shift shows in the probes at 497 and 499.
    painter.fillRect(QRect(0, 0, 1000, 500).adjusted(498, 248, -498, -248), QColor(30, 30, 200));
    painter.end();

    Style style;
    style.background.kind = BackgroundKind::color;
    style.background.colorHex = QStringLiteral("#00FF00");
    const std::optional<QImage> rendered = ScreenshotBeautifier::render(shot, style);
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->size(), QSize(1160, 580));
    // 80 pixels of background at the sides, 40 above and below, the shot unscaled in between.
    EXPECT_EQ(rendered->pixelColor(10, 290).green(), 255);
    EXPECT_EQ(rendered->pixelColor(580, 10).green(), 255);
    EXPECT_EQ(rendered->pixelColor(80 + 200, 40 + 150), QColor(200, 30, 30));
    EXPECT_EQ(rendered->pixelColor(80 + 499, 40 + 249), QColor(30, 30, 200));
    EXPECT_EQ(rendered->pixelColor(80 + 497, 40 + 249), QColor(240, 240, 240));
    EXPECT_FALSE(ScreenshotBeautifier::render(QImage(), style));
}

} // namespace
} // namespace vorlen
