#include "Platform/Image/Composite.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Platform/Image/WideVectors.h"

#include "Platform/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

namespace vorlen {
namespace {

using namespace testing_support;

struct OverCase {
    const char* name;
    QRgb destination; // premultiplied
    QRgb source;      // premultiplied
    double opacity;
    QRgb expected; // premultiplied
};

class CompositeOverTest : public testing::TestWithParam<OverCase> {};

TEST_P(CompositeOverTest, BlendsPremultipliedPixels)
{
    QImage destination = frameOf(QSize(3, 2));
    destination.fill(0);
    QImage source = frameOf(QSize(3, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            reinterpret_cast<uint32_t*>(destination.scanLine(y))[x] = GetParam().destination;
            reinterpret_cast<uint32_t*>(source.scanLine(y))[x] = GetParam().source;
        }
    }
    compositeOver(imageView(destination), constImageView(source), {}, GetParam().opacity);
    EXPECT_EQ(pixel(destination, 2, 1), GetParam().expected);
    EXPECT_TRUE(isValidPremultiplied(destination));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CompositeOverTest,
    testing::Values(OverCase{"opaqueCovers", 0xff0000ffu, 0xffff0000u, 1.0, 0xffff0000u},
                    OverCase{"transparentLeaves", 0xff0000ffu, 0x00000000u, 1.0, 0xff0000ffu},
                    // Half-transparent red (premultiplied 0x80800000) over opaque blue: blue × (1 − 128/255) = 127.
                    OverCase{"halfRedOverBlue", 0xff0000ffu, 0x80800000u, 1.0, 0xff80007fu},
                    // Opacity 0.5 turns opaque red into 0x80800000 (255 × 128/255 = 128), then as above.
                    OverCase{"opacityHalves", 0xff0000ffu, 0xffff0000u, 0.5, 0xff80007fu},
                    OverCase{"opacityZero", 0xff0000ffu, 0xffff0000u, 0.0, 0xff0000ffu},
                    OverCase{"opacityNaN", 0xff0000ffu, 0xffff0000u, qQNaN(), 0xff0000ffu},
                    // Over nothing the source stays as it is.
                    OverCase{"overTransparent", 0x00000000u, 0x40402010u, 1.0, 0x40402010u},
                    // Two half-covered layers: alpha 128 + 128 × 127/255 = 192.
                    OverCase{"halfOverHalf", 0x80008000u, 0x80800000u, 1.0, 0xc0804000u}),
    [](const auto& row) { return std::string(row.param.name); });

// Random pixels (valid premultiplied and not, alpha 0 and 255 among them) and coverage (0 and 255 among them),
// 37 wide so the wide loops leave a tail; each operation at full and partial opacity, placed off the edge.
TEST(CompositeTest, WideVectorsGiveTheSameBytes)
{
    std::mt19937 random(11);
    const auto noise = [&](QSize size, bool isPremultiplied) {
        QImage picture = frameOf(size);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const uint32_t pick = random() % 8;
                const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : random() % 256;
                const auto channel = [&] { return isPremultiplied ? random() % (a + 1) : random() % 256; };
                reinterpret_cast<uint32_t*>(picture.scanLine(y))[x] =
                    (a << 24) | (channel() << 16) | (channel() << 8) | channel();
            }
        }
        return picture;
    };
    QImage coverage(QSize(37, 9), QImage::Format_Alpha8);
    for (int y = 0; y < coverage.height(); ++y) {
        for (int x = 0; x < coverage.width(); ++x) {
            const uint32_t pick = random() % 4;
            coverage.scanLine(y)[x] = uchar(pick == 0 ? 0 : pick == 1 ? 255 : random() % 256);
        }
    }
    for (const bool isPremultiplied : {true, false}) {
        const QImage destination = noise(QSize(41, 12), true);
        const QImage source = noise(coverage.size(), isPremultiplied);
        for (const double opacity : {1.0, 0.6}) {
            for (const QPoint at : {QPoint(2, 1), QPoint(-3, 5)}) {
                const auto both = [&](const auto& operation) {
                    QImage narrow = destination.copy();
                    QImage wide = destination.copy();
                    allowWideVectorsForTesting(false);
                    operation(imageView(narrow));
                    allowWideVectorsForTesting(true);
                    operation(imageView(wide));
                    return std::pair(narrow, wide);
                };
                const std::string where = std::to_string(opacity) + " at " + std::to_string(at.x()) +
                                          (isPremultiplied ? "" : ", not premultiplied");
                const auto [narrowOver, wideOver] =
                    both([&](ImageView to) { compositeOver(to, constImageView(source), at, opacity); });
                EXPECT_EQ(narrowOver, wideOver) << "compositeOver " << where;
                const auto [narrowMasked, wideMasked] = both([&](ImageView to) {
                    compositeOverMasked(to, constImageView(source), constMaskView(coverage), at, opacity);
                });
                EXPECT_EQ(narrowMasked, wideMasked) << "compositeOverMasked " << where;
                const auto [narrowFill, wideFill] = both([&](ImageView to) {
                    fillOver(to, QColor(30, 200, 90, 170), constMaskView(coverage), at, opacity);
                });
                EXPECT_EQ(narrowFill, wideFill) << "fillOver " << where;
            }
        }
    }
}

TEST(CompositeTest, PlacementClipsAtTheDestinationEdges)
{
    QImage destination = frameOf(QSize(10, 10), Qt::white);
    const QImage source = frameOf(QSize(4, 4), Qt::red);
    compositeOver(imageView(destination), constImageView(source), QPoint(-2, 8));
    EXPECT_EQ(pixel(destination, 0, 8), 0xffff0000u);
    EXPECT_EQ(pixel(destination, 1, 9), 0xffff0000u);
    EXPECT_EQ(pixel(destination, 2, 9), 0xffffffffu);
    EXPECT_EQ(pixel(destination, 0, 7), 0xffffffffu);
    compositeOver(imageView(destination), constImageView(source), QPoint(50, 50)); // wholly outside: no-op
}

TEST(CompositeTest, MaskedCompositeScalesTheSourceByCoverage)
{
    QImage destination = frameOf(QSize(4, 1), Qt::white);
    const QImage source = frameOf(QSize(4, 1), Qt::black);
    QImage mask = makeMask(QSize(4, 1)).value();
    const uchar coverage[4] = {0, 128, 255, 255};
    std::copy(coverage, coverage + 4, mask.scanLine(0));
    compositeOverMasked(imageView(destination), constImageView(source), constMaskView(mask), {}, 1.0);
    EXPECT_EQ(pixel(destination, 0, 0), 0xffffffffu);
    EXPECT_EQ(pixel(destination, 1, 0), 0xff7f7f7fu); // white × (1 − 128/255)
    EXPECT_EQ(pixel(destination, 2, 0), 0xff000000u);

    QImage faded = frameOf(QSize(4, 1), Qt::white);
    compositeOverMasked(imageView(faded), constImageView(source), constMaskView(mask), {}, 0.5);
    EXPECT_EQ(pixel(faded, 3, 0), 0xff7f7f7fu);
}

TEST(CompositeTest, FillThroughARoundedMaskPaintsOnlyInside)
{
    QImage destination = frameOf(QSize(40, 30), Qt::white);
    const RoundedRectMask mask = roundedRectMask(QRectF(5, 5, 20, 10), 4);
    fillOver(imageView(destination), QColor(0, 0, 0, 128), constMaskView(mask.coverage), mask.origin);
    EXPECT_EQ(pixel(destination, 15, 10), 0xff7f7f7fu);
    EXPECT_EQ(pixel(destination, 5, 5), 0xffffffffu); // the rounded-off corner
    EXPECT_EQ(pixel(destination, 30, 10), 0xffffffffu);
}

TEST(CompositeTest, MultiplyByMaskKeepsOnlyTheCoveredPart)
{
    QImage image = frameOf(QSize(10, 4), Qt::red);
    QImage mask = makeMask(QSize(4, 2)).value();
    mask.fill(255);
    mask.scanLine(0)[0] = 128;
    multiplyByMask(imageView(image), constMaskView(mask), QPoint(3, 1));
    EXPECT_EQ(pixel(image, 0, 0), 0u);
    EXPECT_EQ(pixel(image, 2, 1), 0u);
    EXPECT_EQ(pixel(image, 3, 1), 0x80800000u);
    EXPECT_EQ(pixel(image, 4, 1), 0xffff0000u);
    EXPECT_EQ(pixel(image, 6, 2), 0xffff0000u);
    EXPECT_EQ(pixel(image, 7, 2), 0u);
    EXPECT_EQ(pixel(image, 4, 3), 0u);
}

TEST(CompositeTest, SubtractMaskLeavesARing)
{
    QImage outer = makeMask(QSize(10, 10)).value();
    outer.fill(255);
    QImage inner = makeMask(QSize(6, 6)).value();
    inner.fill(255);
    subtractMask(maskView(outer), constMaskView(inner), QPoint(2, 2));
    EXPECT_EQ(outer.constScanLine(0)[0], 255);
    EXPECT_EQ(outer.constScanLine(1)[5], 255);
    EXPECT_EQ(outer.constScanLine(2)[2], 0);
    EXPECT_EQ(outer.constScanLine(7)[7], 0);
    EXPECT_EQ(outer.constScanLine(8)[8], 255);
}

TEST(CompositeTest, FillsAndFades)
{
    QImage image = frameOf(QSize(300, 300)); // large enough to split across threads
    fill(imageView(image), QColor(255, 0, 0, 128));
    EXPECT_EQ(pixel(image, 299, 299), 0x80800000u);
    fade(imageView(image), 0.5);
    EXPECT_EQ(pixel(image, 150, 0), 0x40400000u);
    fillOver(imageView(image), QColor(0, 0, 255), 1.0);
    EXPECT_EQ(pixel(image, 0, 0), 0xff0000ffu);
    EXPECT_TRUE(isValidPremultiplied(image));
}

} // namespace
} // namespace vorlen
