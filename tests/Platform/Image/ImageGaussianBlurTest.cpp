#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageThreads.h"

#include "Platform/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <random>

namespace vorlen {
namespace {

using namespace testing_support;

QImage blurred(const QImage& source, double sigma)
{
    QImage out = frameOf(source.size());
    gaussianBlur(constImageView(source), source.rect(), sigma, imageView(out));
    return out;
}

uint64_t alphaSum(const QImage& frame)
{
    uint64_t sum = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            sum += uint64_t(alpha(pixel(frame, x, y)));
        }
    }
    return sum;
}

// Noise on the right half, flat colour on the left, stripes in blue: hard cases for a reduced blur.
QImage noisyFixture(QSize size)
{
    QImage frame = frameOf(size);
    std::mt19937 random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const uint32_t a = x < size.width() / 2 ? 255 : random() % 256;
            const uint32_t r = random() % (a + 1);
            const uint32_t g = y < size.height() / 3 ? a : 0;
            const uint32_t b = x % 17 < 8 ? a : 0;
            reinterpret_cast<uint32_t*>(frame.scanLine(y))[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return frame;
}

struct Difference {
    double worst = 0;
    double mean = 0;
};

Difference difference(const QImage& first, const QImage& second)
{
    const cv::Mat a(first.height(), first.width(), CV_8UC4, const_cast<uchar*>(first.constBits()),
                    size_t(first.bytesPerLine()));
    const cv::Mat b(second.height(), second.width(), CV_8UC4, const_cast<uchar*>(second.constBits()),
                    size_t(second.bytesPerLine()));
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    Difference result;
    cv::minMaxLoc(diff.reshape(1), nullptr, &result.worst);
    const cv::Scalar means = cv::mean(diff);
    result.mean = (means[0] + means[1] + means[2] + means[3]) / 4.0;
    return result;
}

QImage referenceBlur(const QImage& source, double sigma)
{
    QImage out = frameOf(source.size());
    const cv::Mat in(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                     size_t(source.bytesPerLine()));
    cv::Mat target(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    cv::GaussianBlur(in, target, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

class BlurSigmaTest : public testing::TestWithParam<double> {};

TEST_P(BlurSigmaTest, KeepsTheTotalOfAnIsolatedSpot)
{
    // An opaque square of side max(6, 2σ) in the middle of a transparent frame with 4σ of room on every side:
    // the blur spreads it, and the alpha total stays (up to 8-bit rounding of the spread values).
    const double sigma = GetParam();
    const int side = std::max(6, int(2 * sigma));
    const int room = std::max(8, int(4 * sigma));
    QImage source = frameOf(QSize(side + 2 * room, side + 2 * room));
    for (int y = room; y < room + side; ++y) {
        for (int x = room; x < room + side; ++x) {
            source.setPixel(x, y, qRgba(0, 0, 255, 255));
        }
    }
    const QImage out = blurred(source, sigma);
    const double total = double(alphaSum(source));
    EXPECT_NEAR(double(alphaSum(out)), total, total * 0.03);
    EXPECT_LT(alpha(pixel(out, room, room)), 255);
    EXPECT_GT(alpha(pixel(out, room - 1, room - 1)), 0);
    EXPECT_TRUE(isValidPremultiplied(out));
}

TEST_P(BlurSigmaTest, RepeatsEdgesSoAFlatFrameStaysFlat)
{
    const QImage source = frameOf(QSize(96, 54), QColor(200, 30, 90));
    const QImage out = blurred(source, GetParam());
    for (const QPoint corner : {QPoint(0, 0), QPoint(95, 0), QPoint(0, 53), QPoint(95, 53), QPoint(48, 0)}) {
        EXPECT_EQ(pixel(out, corner.x(), corner.y()), pixel(source, 0, 0)) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(difference(out, source).worst, 0);
}

TEST_P(BlurSigmaTest, StaysCloseToTheFullResolutionGaussian)
{
    const QImage source = noisyFixture(QSize(320, 180));
    const Difference diff = difference(blurred(source, GetParam()), referenceBlur(source, GetParam()));
    EXPECT_LE(diff.worst, 6) << "sigma " << GetParam();
    EXPECT_LE(diff.mean, 1.0) << "sigma " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Sigmas, BlurSigmaTest, testing::Values(0.5, 2.0, 7.0, 12.0, 30.0, 60.0, 100.0));

TEST(GaussianBlurTest, BlurredRedStaysAtTheTopLeft)
{
    const QImage out = blurred(redBlockFixture(), 2.0);
    EXPECT_GT(red(pixel(out, 2, 2)), 240);
    EXPECT_LT(green(pixel(out, 2, 2)), 20);
    EXPECT_EQ(pixel(out, 60, 32), 0xffffffffu);
    // The red bleeds right and down across the block's edges, by about half at the edge itself.
    EXPECT_NEAR((green(pixel(out, 15, 1)) + green(pixel(out, 16, 1))) / 2.0, 127.5, 2);
    EXPECT_NEAR((green(pixel(out, 1, 7)) + green(pixel(out, 1, 8))) / 2.0, 127.5, 2);
}

TEST(GaussianBlurTest, RegionMatchesTheSameRegionOfTheWholeBlur)
{
    const QImage source = noisyFixture(QSize(320, 180));
    const QRect region(40, 30, 100, 70);
    for (const double sigma : {3.0, 25.0}) {
        const QImage whole = blurred(source, sigma);
        QImage part = frameOf(region.size());
        gaussianBlur(constImageView(source), region, sigma, imageView(part));
        // OpenCV rounds a region of interest a little differently from the whole; the reduced grid is laid out
        // from the region, so it may round differently too.
        EXPECT_LE(difference(part, whole.copy(region)).worst, sigma < kExactBlurSigma ? 1 : 2) << sigma;
    }
}

// Every pixel outside gaussianBlurReach() replaced leaves the region's blur as it was, on the exact path and the
// reduced one, in the middle of the source and against its edges.
TEST(GaussianBlurTest, ReadsNothingBeyondItsReach)
{
    const QImage source = noisyFixture(QSize(400, 300));
    for (const double sigma : {3.0, 7.9, 8.0, 18.0, 45.0}) {
        for (const QRect region : {QRect(170, 130, 60, 30), QRect(0, 0, 50, 20), QRect(330, 270, 70, 30)}) {
            const QRect reach = gaussianBlurReach(source.size(), region, sigma);
            ASSERT_TRUE(reach.contains(region));
            ASSERT_TRUE(source.rect().contains(reach));
            QImage before = frameOf(region.size());
            gaussianBlur(constImageView(source), region, sigma, imageView(before));
            QImage changed = source.copy();
            for (int y = 0; y < changed.height(); ++y) {
                for (int x = 0; x < changed.width(); ++x) {
                    if (!reach.contains(x, y)) {
                        changed.setPixel(x, y, qRgba(0, 255, 0, 255));
                    }
                }
            }
            QImage after = frameOf(region.size());
            gaussianBlur(constImageView(changed), region, sigma, imageView(after));
            EXPECT_EQ(after, before) << "sigma " << sigma << " at " << region.x() << "," << region.y();
        }
    }
}

TEST(GaussianBlurTest, InPlaceEqualsSeparateOutput)
{
    const QImage source = noisyFixture(QSize(160, 90));
    for (const double sigma : {3.0, 25.0}) {
        QImage inPlace = source.copy();
        gaussianBlur(imageView(inPlace), sigma);
        EXPECT_EQ(inPlace, blurred(source, sigma)) << sigma;
    }
}

TEST(GaussianBlurTest, GivesTheSameBytesOnOneThreadAndOnMany)
{
    const QImage source = noisyFixture(QSize(640, 360));
    const int threads = imageThreadCount();
    setImageThreadCount(1);
    const QImage serialSmall = blurred(source, 3.0);
    const QImage serialLarge = blurred(source, 40.0);
    setImageThreadCount(0);
    EXPECT_EQ(blurred(source, 3.0), serialSmall);
    EXPECT_EQ(blurred(source, 40.0), serialLarge);
    setImageThreadCount(threads);
}

TEST(GaussianBlurTest, TinySigmaCopiesAndMasksBlurToo)
{
    const QImage source = redBlockFixture();
    EXPECT_EQ(blurred(source, 0.0), source);
    EXPECT_EQ(blurred(source, qQNaN()), source);

    QImage mask = makeMask(QSize(40, 20)).value();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            mask.scanLine(y)[x] = 255;
        }
    }
    gaussianBlur(maskView(mask), 3.0);
    EXPECT_EQ(mask.constScanLine(10)[2], 255);
    EXPECT_NEAR((mask.constScanLine(10)[19] + mask.constScanLine(10)[20]) / 2.0, 127.5, 3);
    EXPECT_EQ(mask.constScanLine(10)[39], 0);
}

} // namespace
} // namespace vorlen
