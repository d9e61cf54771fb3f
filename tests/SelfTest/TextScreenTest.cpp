#include "SelfTest/TextScreen.h"

#include <gtest/gtest.h>

#include <set>

namespace vorlen::CaptureSelfTest {
namespace {

// Rows [first, first + count) of `image`, as bytes.
QByteArray textRows(const QImage& image, int first, int count)
{
    QByteArray bytes;
    for (int row = first; row < first + count; ++row) {
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(row)), image.width() * 4);
    }
    return bytes;
}

// Big enough for the cursor at (1200, 900) and several lines of text.
constexpr int kTestWidth = 1400;
constexpr int kTestHeight = 1000;

TEST(TextScreenTest, AStaticScreenChangesOnlyItsBlinkingCursor)
{
    const TextScreen screen(kTestWidth, kTestHeight, false, 3, 30);
    EXPECT_EQ(screen.extra(), 0);
    const QImage f0 = screen.frame(0);
    ASSERT_FALSE(f0.isNull());
    EXPECT_EQ(f0.size(), QSize(kTestWidth, kTestHeight));
    EXPECT_EQ(f0, screen.frame(14));
    EXPECT_NE(screen.frame(14), screen.frame(15));
    EXPECT_EQ(screen.frame(15), screen.frame(29));
    EXPECT_EQ(f0, screen.frame(30));
    // Lit, then dark; alpha stays opaque.
    EXPECT_EQ(f0.pixel(1201, 910), qRgba(220, 220, 220, 255));
    EXPECT_EQ(screen.frame(15).pixel(1201, 910), qRgba(31, 30, 30, 255));
    // Outside the block, frames 0 and 15 are the same picture.
    QImage lit = f0;
    QImage dark = screen.frame(15);
    for (QImage* image : {&lit, &dark}) {
        for (int y = 900; y < 934; ++y) {
            for (int x = 1200; x < 1204; ++x) {
                image->setPixel(x, y, 0);
            }
        }
    }
    EXPECT_EQ(lit, dark);
}

TEST(TextScreenTest, AScrollingScreenMovesFourRowsAFrameAndStopsAtTheCanvasEnd)
{
    const TextScreen screen(800, 400, true, 1, 10);
    EXPECT_EQ(screen.extra(), 10 * 1 * 4 + 8);
    EXPECT_EQ(screen.canvas().height(), 400 + 48);
    const QImage f0 = screen.frame(0);
    const QImage f1 = screen.frame(1);
    EXPECT_EQ(textRows(f0, 4, 396), textRows(f1, 0, 396));
    EXPECT_NE(f0, f1);
    // From frame 12 (48 / 4) on, the window stays at the canvas's end.
    EXPECT_EQ(screen.frame(12), screen.frame(13));
    EXPECT_EQ(screen.frame(12), screen.frame(100000));
    EXPECT_EQ(textRows(screen.frame(12), 0, 400), textRows(screen.canvas(), 48, 400));
    EXPECT_EQ(screen.frame(-5), f0);
}

TEST(TextScreenTest, TheCanvasIsTheSameEveryTimeAndHasText)
{
    const TextScreen first(kTestWidth, 600, true, 2, 30);
    const TextScreen second(kTestWidth, 600, true, 2, 30);
    EXPECT_EQ(first.canvas(), second.canvas());
    // Text pixels are lighter than the background and the panel.
    std::set<QRgb> colours;
    for (int x = 560; x < kTestWidth; ++x) {
        colours.insert(first.canvas().pixel(x, 32));
    }
    EXPECT_GT(colours.size(), 4u);
}

TEST(TextScreenTest, ACanvasOfFortyRowsOrLessHoldsNoText)
{
    const TextScreen screen(900, 40, false, 3, 30);
    std::set<QRgb> colours;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 900; ++x) {
            colours.insert(screen.canvas().pixel(x, y));
        }
    }
    EXPECT_EQ(colours.size(), 2u); // the editor and the file panel
}

TEST(TextScreenTest, LumaSamplesEveryStepFromTheTopLeft)
{
    QImage white(1, 1, QImage::Format_ARGB32_Premultiplied);
    white.fill(qRgba(255, 255, 255, 255));
    const std::vector<float> one = luma(white, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 255.0f, 0.01f);

    QImage grid(3, 3, QImage::Format_ARGB32_Premultiplied);
    grid.fill(qRgba(0, 0, 0, 255));
    grid.setPixel(2, 2, qRgba(0, 0, 100, 255)); // blue only
    grid.setPixel(1, 1, qRgba(255, 255, 255, 255));
    const std::vector<float> four = luma(grid, 2);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_FLOAT_EQ(four[3], 100 * 0.0722f);
    EXPECT_EQ(four[0], 0.0f);

    // Other formats are read as their 32-bit colours; nothing for a null image or a step below 1.
    EXPECT_EQ(luma(white.convertToFormat(QImage::Format_RGB888), 1).size(), 1u);
    EXPECT_TRUE(luma(QImage(), 2).empty());
    EXPECT_TRUE(luma(white, 0).empty());
}

TEST(TextScreenTest, TheFrameStoreKeepsOnlyWantedSlotsAndTheLatestFrame)
{
    QImage dark(4, 4, QImage::Format_ARGB32_Premultiplied);
    dark.fill(qRgba(0, 0, 0, 255));
    QImage light = dark;
    light.fill(qRgba(255, 255, 255, 255));

    FrameStore none({});
    none.keep(0, dark);
    none.keep(15, dark);
    EXPECT_TRUE(none.kept().empty());

    FrameStore store({15});
    store.keep(14, dark);
    store.keep(15, dark);
    store.keep(15, light);
    const auto kept = store.kept();
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept.at(15).size(), 4u); // step 2 on 4 × 4
    EXPECT_NEAR(kept.at(15)[0], 255.0f, 0.01f);
}

TEST(TextScreenTest, TheFrameStoreKeepsTheFramesRepeatedIntoWantedSlots)
{
    // An idle screen sends no live frame while the writer repeats the last one: slot 3 and, after the last live
    // frame, slot 9 show the frame before them.
    QImage dark(4, 4, QImage::Format_ARGB32_Premultiplied);
    dark.fill(qRgba(0, 0, 0, 255));
    QImage light = dark;
    light.fill(qRgba(255, 255, 255, 255));

    FrameStore store({3, 6, 9, 20});
    store.keep(0, dark);
    store.keep(5, light);
    store.keep(6, light);
    store.keep(7, dark);
    store.finish(12);
    const auto kept = store.kept();
    ASSERT_EQ(kept.size(), 3u); // slot 20 lies past the movie's end
    EXPECT_NEAR(kept.at(3)[0], 0.0f, 0.01f);
    EXPECT_NEAR(kept.at(6)[0], 255.0f, 0.01f);
    EXPECT_NEAR(kept.at(9)[0], 0.0f, 0.01f);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
