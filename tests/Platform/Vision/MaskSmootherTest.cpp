#include "Platform/Vision/MaskSmoother.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

QImage plainMask(uchar value, QSize size = QSize(4, 3))
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(value);
    return mask;
}

uchar valueOf(const QImage& mask)
{
    return mask.constScanLine(0)[0];
}

TEST(MaskSmoother, BlendsEachMaskWithTheFrameJustBefore)
{
    MaskSmoother smoother;
    EXPECT_EQ(valueOf(smoother.smooth(plainMask(200), 1.0)), 200) << "the first mask is taken as it is";
    EXPECT_EQ(valueOf(smoother.smooth(plainMask(0), 1.0 + 1.0 / 30)), 100);
    EXPECT_EQ(valueOf(smoother.smooth(plainMask(0), 1.0 + 2.0 / 30)), 50);
    EXPECT_EQ(valueOf(smoother.smooth(plainMask(255), 1.0 + 2.0 / 30)), 50) << "the same frame again";
    EXPECT_EQ(valueOf(smoother.smooth(plainMask(255), 1.0 + 3.0 / 30)), 153);
}

TEST(MaskSmoother, StartsAfreshWhenTheFramesDoNotFollowEachOther)
{
    const struct {
        const char* name;
        double nextTime;
        QSize nextSize;
    } cases[] = {
        {"a jump back", 1.9, QSize(4, 3)},
        {"a gap", 2.0 + MaskSmoother::kLongestStepSeconds + 0.01, QSize(4, 3)},
        {"another size", 2.04, QSize(5, 3)},
    };
    for (const auto& c : cases) {
        MaskSmoother smoother;
        (void)smoother.smooth(plainMask(0), 2.0);
        EXPECT_EQ(valueOf(smoother.smooth(plainMask(240, c.nextSize), c.nextTime)), 240) << c.name;
    }
    MaskSmoother smoother;
    const QImage colour(4, 3, QImage::Format_RGB32);
    EXPECT_EQ(smoother.smooth(colour, 0).format(), QImage::Format_RGB32);
}

} // namespace
} // namespace vorlen
