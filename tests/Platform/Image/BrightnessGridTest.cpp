#include "Platform/Image/BrightnessGrid.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(BrightnessGridTest, SamplesAboutEightByEightPixelsPerCell)
{
    // 1280 × 800: cells of 20 × 20 pixels, every 2nd row and column sampled (an eighth of 20, whole pixels).
    // A one-pixel line on odd columns is never sampled; one on even columns is, in 10 of the 100 samples.
    QImage picture(1280, 800, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 0; y < 800; ++y) {
        picture.setPixel(1, y, qRgb(255, 255, 255));
        picture.setPixel(22, y, qRgb(255, 255, 255));
    }
    const std::vector<float> grid = brightnessGrid(picture, 64, 40);
    ASSERT_EQ(grid.size(), 2560u);
    EXPECT_FLOAT_EQ(grid[0], 0.0f);
    EXPECT_FLOAT_EQ(grid[1], 25.5f); // white is (54 + 183 + 19) × 255 >> 8 = 255, in 10 of 100 samples
    EXPECT_TRUE(brightnessGrid(QImage(), 64, 40).empty());
}

} // namespace
} // namespace vorlen
