#include "Platform/Image/ImageThreads.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/WideVectors.h"

#include "Platform/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using namespace testing_support;

QImage resampled(const QImage& source, const QRectF& window, QSize size, ResampleQuality quality)
{
    QImage out = frameOf(size, Qt::green); // every pixel must be replaced
    resample(constImageView(source), window, imageView(out), quality);
    return out;
}

// Column x of the frame counted red when its red byte is high and green low.
bool isRed(uint32_t value)
{
    return red(value) > 200 && green(value) < 60;
}

// The first column (scanning right along `row`) that is no longer red.
int firstNonRedColumn(const QImage& frame, int row)
{
    for (int x = 0; x < frame.width(); ++x) {
        if (!isRed(pixel(frame, x, row))) {
            return x;
        }
    }
    return frame.width();
}

struct QualityCase {
    const char* name;
    ResampleQuality quality;
};

class ResampleQualityTest : public testing::TestWithParam<QualityCase> {};

TEST_P(ResampleQualityTest, PlacesAFractionalWindow)
{
    // Window x 4.5 … 36.5, y 2 … 20, onto 64 × 36: scale 2. The red block (columns 0..15, rows 0..7) ends at
    // source x 16 → destination (16 − 4.5) × 2 = 23, and at source y 8 → (8 − 2) × 2 = 12.
    const QImage out = resampled(redBlockFixture(), QRectF(4.5, 2, 32, 18), QSize(64, 36), GetParam().quality);
    EXPECT_TRUE(isRed(pixel(out, 0, 0)));
    EXPECT_NEAR(firstNonRedColumn(out, 4), 23, 1);
    EXPECT_TRUE(isRed(pixel(out, 5, 10)));
    EXPECT_FALSE(isRed(pixel(out, 5, 13)));
    EXPECT_EQ(pixel(out, 63, 35), 0xffffffffu);
    EXPECT_TRUE(isValidPremultiplied(out));
}

TEST_P(ResampleQualityTest, RepeatsEdgesForAWindowBeyondTheSource)
{
    // 16 columns left of the source and 8 rows above: they repeat the red edge pixels.
    const QImage out = resampled(redBlockFixture(), QRectF(-16, -8, 64, 36), QSize(64, 36), GetParam().quality);
    EXPECT_TRUE(isRed(pixel(out, 0, 0)));
    EXPECT_TRUE(isRed(pixel(out, 20, 10)));
    EXPECT_EQ(alpha(pixel(out, 0, 0)), 255);
    EXPECT_NEAR(firstNonRedColumn(out, 2), 32, 1);
}

QImage stripes()
{
    QImage frame = frameOf(QSize(330, 66));
    for (int y = 0; y < 66; ++y) {
        for (int x = 0; x < 330; ++x) {
            frame.setPixel(x, y, x % 2 == 0 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
        }
    }
    return frame;
}

TEST_P(ResampleQualityTest, KeepsTheMeanOfFineDetail)
{
    const QImage out = resampled(stripes(), QRectF(0, 0, 330, 66), QSize(100, 20), GetParam().quality);
    double sum = 0;
    for (int x = 0; x < 100; ++x) {
        sum += green(pixel(out, x, 10));
    }
    EXPECT_NEAR(sum / 100, 127.5, 4);
}

TEST_P(ResampleQualityTest, KeepsPremultipliedBytesAtAHardAlphaEdge)
{
    QImage source = frameOf(QSize(40, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x = 20; x < 40; ++x) {
            source.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    EXPECT_TRUE(
        isValidPremultiplied(resampled(source, QRectF(3.3, 1.7, 30.1, 25.9), QSize(71, 53), GetParam().quality)));
    EXPECT_TRUE(isValidPremultiplied(resampled(source, QRectF(0.4, 0.2, 39, 39), QSize(23, 17), GetParam().quality)));
}

INSTANTIATE_TEST_SUITE_P(Qualities, ResampleQualityTest,
                         testing::Values(QualityCase{"fast", ResampleQuality::fast},
                                         QualityCase{"high", ResampleQuality::high}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ResampleTest, ExportReducesFineDetailToItsMeanWithoutMoire)
{
    // One-pixel black and white stripes reduced by 3.3: each output pixel covers 3.3 stripes, so it lies
    // between 1.3 and 2 white ones of 3.3: 100 … 155.
    const QImage out = resampled(stripes(), QRectF(0, 0, 330, 66), QSize(100, 20), ResampleQuality::high);
    for (int x = 0; x < 100; ++x) {
        EXPECT_NEAR(green(pixel(out, x, 10)), 128, 28) << x;
    }
}

TEST(ResampleTest, WholeNumberReductionIsTheBoxAverage)
{
    QImage source = frameOf(QSize(8, 4));
    // Columns alternate 0 and 100 in red, rows alternate alpha-255 grey levels 10 and 30 in blue.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            source.setPixel(x, y, qRgba(x % 2 == 0 ? 0 : 100, 0, y % 2 == 0 ? 10 : 30, 255));
        }
    }
    const QImage out = resampled(source, QRectF(0, 0, 8, 4), QSize(4, 2), ResampleQuality::high);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(pixel(out, x, y), qRgba(50, 0, 20, 255));
        }
    }
}

TEST(ResampleTest, IdentityWindowCopies)
{
    const QImage source = redBlockFixture();
    EXPECT_EQ(resampled(source, QRectF(0, 0, 64, 36), QSize(64, 36), ResampleQuality::high), source);
    EXPECT_EQ(resampled(source, QRectF(2, 1, 60, 30), QSize(60, 30), ResampleQuality::fast), source.copy(2, 1, 60, 30));
}

TEST(ResampleTest, UnusableWindowLeavesATransparentFrame)
{
    const QImage source = redBlockFixture();
    EXPECT_EQ(resampled(source, QRectF(0, 0, 0, 10), QSize(8, 8), ResampleQuality::high), frameOf(QSize(8, 8)));
    EXPECT_EQ(resampled(source, QRectF(0, 0, qQNaN(), 10), QSize(8, 8), ResampleQuality::fast), frameOf(QSize(8, 8)));
}

TEST(ResampleTest, LargeReductionOfAFractionalWindowKeepsPlacement)
{
    // 640 × 360 with a red block over the top-left 160 × 80; window (10.5, 5.25, 600, 337.5) onto 64 × 36,
    // a reduction of 9.375: the block ends at (160 − 10.5) ÷ 9.375 ≈ 15.9 and (80 − 5.25) ÷ 9.375 ≈ 8.0.
    QImage source = frameOf(QSize(640, 360), Qt::white);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 160; ++x) {
            source.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    for (const ResampleQuality quality : {ResampleQuality::fast, ResampleQuality::high}) {
        const QImage out = resampled(source, QRectF(10.5, 5.25, 600, 337.5), QSize(64, 36), quality);
        EXPECT_NEAR(firstNonRedColumn(out, 3), 16, 1);
        EXPECT_TRUE(isRed(pixel(out, 3, 6)));
        EXPECT_FALSE(isRed(pixel(out, 3, 9)));
        EXPECT_EQ(pixel(out, 40, 30), 0xffffffffu);
    }
}

TEST(ResampleTest, GivesTheSameBytesOnOneThreadAndOnMany)
{
    QImage source = frameOf(QSize(900, 500));
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 900; ++x) {
            source.setPixel(x, y, qRgba((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256, 255));
        }
    }
    const QRectF window(3.7, 2.2, 880.5, 490.25);
    const int threads = imageThreadCount();
    setImageThreadCount(1);
    const QImage serialHigh = resampled(source, window, QSize(400, 220), ResampleQuality::high);
    const QImage serialFast = resampled(source, window, QSize(400, 220), ResampleQuality::fast);
    setImageThreadCount(0);
    EXPECT_EQ(resampled(source, window, QSize(400, 220), ResampleQuality::high), serialHigh);
    EXPECT_EQ(resampled(source, window, QSize(400, 220), ResampleQuality::fast), serialFast);
    setImageThreadCount(threads);
}

// Premultiplied noise, transparent over the left quarter and half-transparent over the next: byte values that
// land near rounding boundaries, and an alpha edge.
QImage noiseWithAlphaEdge(QSize size)
{
    QImage frame = frameOf(size);
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return int(state >> 24);
    };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int a = x < size.width() / 4 ? 0 : x < size.width() / 2 ? 128 : 255;
            const int r = a == 0 ? 0 : next() % (a + 1);
            const int g = a == 0 ? 0 : next() % (a + 1);
            const int b = a == 0 ? 0 : next() % (a + 1);
            reinterpret_cast<uint32_t*>(frame.scanLine(y))[x] =
                uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    }
    return frame;
}

// The exact area average of each output pixel's footprint in doubles, edges repeated, clamped and rounded as
// premultiplied bytes.
// Every channel of `out` within one level of `reference`, off by one now and then but never biased: truncating
// instead of rounding stays within one but drifts by a half.
void expectWithinALevelUnbiased(const QImage& out, const QImage& reference, const std::string& label)
{
    ASSERT_EQ(out.size(), reference.size()) << label;
    double drift = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                const int shift = 8 * channel;
                const int got = int((pixel(out, x, y) >> shift) & 0xff);
                const int want = int((pixel(reference, x, y) >> shift) & 0xff);
                ASSERT_LE(std::abs(got - want), 1) << label << "x " << x << " y " << y << " channel " << channel;
                drift += got - want;
            }
        }
    }
    EXPECT_LT(std::abs(drift / (4.0 * out.width() * out.height())), 0.05) << label;
}

QImage areaAverageReference(const QImage& source, const QRectF& window, QSize size)
{
    const auto weights = [](double start, double ratio, int i, int length) {
        std::vector<std::pair<int, double>> taps;
        const double low = start + i * ratio;
        const double high = low + ratio;
        for (int k = int(std::floor(low)); k < high; ++k) {
            const double covered = std::min(high, k + 1.0) - std::max(low, double(k));
            if (covered > 0) {
                taps.emplace_back(std::clamp(k, 0, length - 1), covered / ratio);
            }
        }
        return taps;
    };
    const double ratioX = window.width() / size.width();
    const double ratioY = window.height() / size.height();
    QImage out = frameOf(size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            std::array<double, 4> sum{}; // b, g, r, a as stored
            for (const auto& [row, wy] : weights(window.y(), ratioY, y, source.height())) {
                for (const auto& [column, wx] : weights(window.x(), ratioX, x, source.width())) {
                    const uint32_t value = pixel(source, column, row);
                    for (int channel = 0; channel < 4; ++channel) {
                        sum[size_t(channel)] += wx * wy * double((value >> (8 * channel)) & 0xff);
                    }
                }
            }
            const double a = std::clamp(sum[3], 0.0, 255.0);
            uint32_t result = uint32_t(std::floor(a + 0.5)) << 24;
            for (int channel = 0; channel < 3; ++channel) {
                result |= uint32_t(std::floor(std::clamp(sum[size_t(channel)], 0.0, a) + 0.5)) << (8 * channel);
            }
            reinterpret_cast<uint32_t*>(out.scanLine(y))[x] = result;
        }
    }
    return out;
}

struct AreaCase {
    const char* name;
    QSize source;
    QRectF window;
    QSize size;
};

class ResampleAreaAverageTest : public testing::TestWithParam<AreaCase> {};

TEST_P(ResampleAreaAverageTest, ExportReductionMatchesTheExactAreaAverage)
{
    const AreaCase& row = GetParam();
    const QImage source = noiseWithAlphaEdge(row.source);
    const QImage out = resampled(source, row.window, row.size, ResampleQuality::high);
    const QImage reference = areaAverageReference(source, row.window, row.size);
    expectWithinALevelUnbiased(out, reference, "");
    EXPECT_TRUE(isValidPremultiplied(out));
}

TEST_P(ResampleAreaAverageTest, WideVectorsGiveTheSameBytes)
{
    const AreaCase& row = GetParam();
    const QImage source = noiseWithAlphaEdge(row.source);
    allowWideVectorsForTesting(false);
    const QImage narrow = resampled(source, row.window, row.size, ResampleQuality::high);
    allowWideVectorsForTesting(true);
    EXPECT_EQ(resampled(source, row.window, row.size, ResampleQuality::high), narrow);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ResampleAreaAverageTest,
    testing::Values(AreaCase{"ratio1_13", QSize(97, 61), QRectF(0.3, 0.7, 96.05, 59.89), QSize(85, 53)},
                    AreaCase{"ratio1_5", QSize(97, 61), QRectF(1.25, 0.5, 90, 57), QSize(60, 38)},
                    AreaCase{"ratio2_7", QSize(97, 61), QRectF(2.6, 1.1, 81, 54), QSize(30, 20)},
                    // A screen recording onto its rectangle in an HD frame, odd width: long rows and a tail.
                    AreaCase{"ratio1_25Wide", QSize(1201, 75), QRectF(0.4, 0.3, 1199.2, 74.1), QSize(961, 59)},
                    AreaCase{"ratio2_7BeyondTheSource", QSize(97, 61), QRectF(-3.5, -2.25, 110.7, 67.5), QSize(41, 25)},
                    AreaCase{"unequalAxes", QSize(97, 61), QRectF(0.45, 0.15, 96.3, 60.5), QSize(33, 47)},
                    // Narrower than one output's footprint plus a pixel: edge pixels repeat within a footprint.
                    AreaCase{"narrowSource", QSize(3, 61), QRectF(0.2, 1.1, 8.1, 54), QSize(3, 20)}),
    [](const auto& row) { return std::string(row.param.name); });

// The bilinear scaling of the fast quality against cv::warpAffine, which drew it before: each pixel at most one
// level away, without a bias, with and without the 256-bit forms (which must give the same bytes). Windows below
// a reduction of two, so no box averaging comes first.
struct BilinearCase {
    const char* name;
    QSize source;
    QRectF window;
    QSize size;
};

class ResampleBilinearTest : public testing::TestWithParam<BilinearCase> {};

QImage warpAffineReference(const QImage& source, const QRectF& window, QSize size)
{
    const double scaleX = window.width() / size.width();
    const double scaleY = window.height() / size.height();
    const cv::Matx23d map(scaleX, 0, window.x() + 0.5 * scaleX - 0.5, 0, scaleY, window.y() + 0.5 * scaleY - 0.5);
    const cv::Mat from(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                       size_t(source.bytesPerLine()));
    QImage out = frameOf(size);
    cv::Mat to(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    cv::warpAffine(from, to, map, to.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return out;
}

TEST_P(ResampleBilinearTest, StaysWithinALevelOfWarpAffine)
{
    const BilinearCase& row = GetParam();
    const QImage source = noiseWithAlphaEdge(row.source);
    const QImage reference = warpAffineReference(source, row.window, row.size);
    QImage previous;
    for (const bool wide : {false, true}) {
        allowWideVectorsForTesting(wide);
        const QImage out = resampled(source, row.window, row.size, ResampleQuality::fast);
        allowWideVectorsForTesting(true);
        expectWithinALevelUnbiased(out, reference, wide ? "wide " : "plain ");
        EXPECT_TRUE(isValidPremultiplied(out)) << "wide " << wide;
        if (!previous.isNull()) {
            EXPECT_EQ(out, previous) << "the 256-bit forms give other bytes";
        }
        previous = out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ResampleBilinearTest,
    testing::Values(BilinearCase{"zoom2", QSize(331, 187), QRectF(40.3, 20.7, 160.5, 90.25), QSize(321, 181)},
                    BilinearCase{"zoom1_37", QSize(331, 187), QRectF(41.3, 23.7, 255.8, 143.9), QSize(350, 197)},
                    // A screen row zoomed twice: long rows through the vector loops, then a tail.
                    BilinearCase{"zoom2Wide", QSize(1201, 75), QRectF(100.25, 3.5, 600.5, 37.5), QSize(1201, 75)},
                    BilinearCase{"beyondTheSource", QSize(331, 187), QRectF(-20.6, -11.3, 360.2, 203.4),
                                 QSize(500, 281)},
                    BilinearCase{"reductionBelowTwo", QSize(331, 187), QRectF(0.3, 0.6, 330.1, 186.2), QSize(211, 119)},
                    BilinearCase{"unequalAxes", QSize(97, 61), QRectF(5.5, 0.25, 40, 60), QSize(97, 31)},
                    BilinearCase{"oneColumnSource", QSize(1, 40), QRectF(-0.5, 0.3, 2, 20), QSize(7, 33)},
                    BilinearCase{"oneRowSource", QSize(40, 1), QRectF(0.3, -0.5, 20, 2), QSize(33, 7)}),
    [](const auto& row) { return std::string(row.param.name); });

// A part of the whole must come out as the same pixels of the whole, to the byte: callers draw only the parts
// they do not cover and rely on the seams being invisible. The destinations are wide enough to run through
// the vector loops and their tails, and the parts start at odd columns and rows.
struct PartCase {
    const char* name;
    QRectF window;
    QSize size;
};

class ResamplePartTest : public testing::TestWithParam<PartCase> {};

TEST_P(ResamplePartTest, GivesTheSamePixelsAsTheWhole)
{
    const PartCase& row = GetParam();
    const QImage source = noiseWithAlphaEdge(QSize(331, 187));
    const QImage whole = resampled(source, row.window, row.size, ResampleQuality::fast);
    const int w = row.size.width();
    const int h = row.size.height();
    const std::vector<QRect> parts{
        QRect(0, 0, w, 37),                        // top band
        QRect(0, h - 29, w, 29),                   // bottom band
        QRect(0, 37, 41, h - 66),                  // left band
        QRect(w - 53, 37, 53, h - 66),             // right band
        QRect(w / 3 + 1, h / 3 + 1, w / 3, h / 3), // inside
        QRect(w - 1, h - 1, 1, 1),                 // the last pixel
        QRect(0, 0, w, h),                         // all of it
    };
    for (const bool wide : {false, true}) {
        allowWideVectorsForTesting(wide);
        for (const QRect& part : parts) {
            QImage out = frameOf(part.size(), Qt::green);
            ASSERT_TRUE(resamplePart(constImageView(source), row.window, row.size, part, imageView(out),
                                     ResampleQuality::fast));
            EXPECT_EQ(out, whole.copy(part)) << "wide " << wide << " part " << part.x() << "," << part.y() << " "
                                             << part.width() << "x" << part.height();
        }
    }
    allowWideVectorsForTesting(true);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ResamplePartTest,
    testing::Values(PartCase{"zoom1_37", QRectF(41.3, 23.7, 350.4 / 1.37, 197.1 / 1.37), QSize(350, 197)},
                    PartCase{"zoomBarelyIn", QRectF(0.1, 0.05, 330.8, 186.9), QSize(331, 187)},
                    PartCase{"zoom3", QRectF(100.25, 60.5, 640 / 3.0, 360 / 3.0), QSize(640, 360)},
                    // The window reaches beyond the source: edge pixels repeat.
                    PartCase{"beyondTheSource", QRectF(-20.6, -11.3, 360.2, 203.4), QSize(500, 281)},
                    PartCase{"plainCopy", QRectF(7, 5, 300, 170), QSize(300, 170)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ResamplePartTest, RefusesWhatItCannotMatch)
{
    const QImage source = noiseWithAlphaEdge(QSize(331, 187));
    QImage out = frameOf(QSize(50, 20), Qt::green);
    const QImage untouched = out;
    const struct {
        const char* name;
        QRectF window;
        QSize size;
        QRect part;
        ResampleQuality quality;
    } cases[] = {
        {"reduction", QRectF(0, 0, 331, 187), QSize(150, 80), QRect(0, 0, 50, 20), ResampleQuality::fast},
        {"highQuality", QRectF(3.5, 2, 200, 100), QSize(300, 150), QRect(0, 0, 50, 20), ResampleQuality::high},
        {"partOutsideTheWhole", QRectF(3.5, 2, 200, 100), QSize(300, 150), QRect(260, 0, 50, 20),
         ResampleQuality::fast},
        {"partOfAnotherSize", QRectF(3.5, 2, 200, 100), QSize(300, 150), QRect(0, 0, 40, 20), ResampleQuality::fast},
    };
    for (const auto& row : cases) {
        EXPECT_FALSE(resamplePart(constImageView(source), row.window, row.size, row.part, imageView(out), row.quality))
            << row.name;
        EXPECT_EQ(out, untouched) << row.name;
    }
}

} // namespace
} // namespace vorlen
