#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageKernels.h"
#include "Platform/Image/ImageView.h"

#include "Platform/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using namespace testing_support;

struct SizeCase {
    const char* name;
    QSize size;
    bool accepted;
};

class FrameSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FrameSizeTest, AcceptsOnlySizesWithinTheLimits)
{
    const Result<void> checked = checkFrameSize(GetParam().size);
    EXPECT_EQ(checked.has_value(), GetParam().accepted);
    if (!checked) {
        EXPECT_EQ(checked.error().code, Error::Code::invalidArgument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameSizeTest,
    testing::Values(SizeCase{"onePixel", QSize(1, 1), true}, SizeCase{"fullHD", QSize(1920, 1080), true},
                    SizeCase{"longestSide", QSize(16384, 8), true}, SizeCase{"zeroWidth", QSize(0, 10), false},
                    SizeCase{"negative", QSize(-5, 10), false}, SizeCase{"sideTooLong", QSize(16385, 1), false},
                    // 16384 × 16384 is 2^28 pixels, twice the pixel limit.
                    SizeCase{"tooManyPixels", QSize(16384, 16384), false},
                    SizeCase{"absurd", QSize(2000000000, 2000000000), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FrameTest, MakesTransparentPremultipliedFramesAndZeroMasks)
{
    const QImage frame = makeFrame(QSize(64, 36)).value();
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(frame.size(), QSize(64, 36));
    EXPECT_EQ(pixel(frame, 63, 35), 0u);
    EXPECT_TRUE(checkFrame(frame).has_value());

    const QImage mask = makeMask(QSize(5, 3)).value();
    EXPECT_EQ(mask.format(), QImage::Format_Alpha8);
    EXPECT_EQ(mask.constScanLine(2)[4], 0);

    EXPECT_FALSE(makeFrame(QSize(0, 0)).has_value());
    EXPECT_FALSE(checkFrame(QImage()).has_value());
    EXPECT_FALSE(checkFrame(QImage(4, 4, QImage::Format_RGB32)).has_value());
}

// Drawing on a frame that shares its pixels with a cached picture must not change the cached one; a frame that
// owns its pixels keeps them. Small and frame-sized pictures take different roads.
TEST(FrameTest, OwnFrameCopiesSharedPixelsOnly)
{
    for (const QSize size : {QSize(7, 5), QSize(1280, 720)}) {
        SCOPED_TRACE(size.width());
        QImage cached = makeFrame(size).value();
        cached.fill(qRgba(10, 20, 30, 255));
        QImage frame = cached;
        ASSERT_TRUE(ownFrame(frame));
        EXPECT_NE(frame.constBits(), cached.constBits());
        EXPECT_EQ(frame, cached);
        frame.setPixel(size.width() - 1, size.height() - 1, qRgba(0, 0, 0, 0));
        EXPECT_EQ(pixel(cached, size.width() - 1, size.height() - 1), qRgba(10, 20, 30, 255));

        const uchar* own = frame.constBits();
        ASSERT_TRUE(ownFrame(frame));
        EXPECT_EQ(frame.constBits(), own);
    }
    QImage null;
    EXPECT_TRUE(ownFrame(null));
}

TEST(ImageViewTest, SubViewAddressesTheRectangleOfTheSameMemory)
{
    QImage frame = redBlockFixture();
    const ImageView whole = imageView(frame);
    ASSERT_EQ(whole.size(), QSize(64, 36));
    EXPECT_EQ(whole.bytesPerLine, frame.bytesPerLine());

    const ImageView part = whole.sub(QRect(10, 5, 20, 4));
    EXPECT_EQ(part.data, frame.bits() + 5 * frame.bytesPerLine() + 10 * 4);
    EXPECT_EQ(part.bytesPerLine, whole.bytesPerLine);
    // Row 2, column 5 of the part is pixel (15, 7) of the frame: the last red one.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(part.row(2))[5], 0xffff0000u);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(part.row(3))[6], 0xffffffffu);
    EXPECT_TRUE(whole.sub(QRect()).isEmpty());

    const ConstImageView readOnly = part;
    EXPECT_EQ(readOnly.data, part.data);
}

TEST(ImageViewTest, OpenCVHeaderSharesThePixels)
{
    QImage frame = redBlockFixture();
    const ImageView part = imageView(frame).sub(QRect(8, 4, 16, 8));
    cv::Mat mat = image::toMat(part);
    EXPECT_EQ(mat.data, part.data);
    EXPECT_EQ(mat.step[0], size_t(frame.bytesPerLine()));
    EXPECT_EQ(mat.cols, 16);
    EXPECT_EQ(mat.rows, 8);
    // BGRA in memory: red is the third byte.
    EXPECT_EQ(mat.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
    mat.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 255, 0, 255);
    EXPECT_EQ(pixel(frame, 8, 4), 0xff00ff00u);
}

TEST(ImageViewTest, OverlapsOnlyWhenTheMemoryIsShared)
{
    QImage frame = frameOf(QSize(64, 36));
    QImage other = frameOf(QSize(64, 36));
    const ImageView whole = imageView(frame);
    EXPECT_TRUE(overlaps(whole.sub(QRect(0, 0, 10, 10)), whole.sub(QRect(5, 5, 10, 10))));
    // Consecutive row bands of one frame share no byte.
    EXPECT_FALSE(overlaps(whole.sub(QRect(0, 0, 64, 10)), whole.sub(QRect(0, 10, 64, 10))));
    EXPECT_FALSE(overlaps(whole, imageView(other)));
}

} // namespace
} // namespace vorlen
