/*
 * Checks convertToYuv420 against a floating-point model, against itself with wide vectors switched
 * off, and against fixed studio values for flat colours. A test builds a QImage, hands it over
 * through viewOf, and lets the conversion write into a Planes object whose rows are longer than
 * the picture. The samples are then read back through the accessors of Planes. The size tests
 * share the seeded noise picture, so a failing position can be reproduced by running again.
 */
#include "Platform/Image/Yuv420.h"

#include "Platform/Image/WideVectors.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vorlen {
namespace {

// Limited-range BT.709 from full-range RGB, exact.
double lumaOf(double red, double green, double blue)
{
    return 16 + (0.2126 * red + 0.7152 * green + 0.0722 * blue) * 219 / 255;
}
// The divisor 1.8556 is 2 × (1 - 0.0722), which brings blue minus luma into ±127.5 before the
// scaling to ±112. Pure blue: luma is 18.4, (255 - 18.4) / 1.8556 = 127.5, and 128 + 112 = 240.
double blueDifferenceOf(double red, double green, double blue)
{
    return 128 + (blue - (0.2126 * red + 0.7152 * green + 0.0722 * blue)) / 1.8556 * 224 / 255;
}
// Same scheme as for blue, with 1.5748 = 2 × (1 - 0.2126), so pure red also reaches 240.
double redDifferenceOf(double red, double green, double blue)
{
    return 128 + (red - (0.2126 * red + 0.7152 * green + 0.0722 * blue)) / 1.5748 * 224 / 255;
}

// Planes with a margin after each row that must stay untouched.
struct Planes {
    static constexpr int kMargin = 16;
    // Lies inside the range of valid samples, so it proves something only in the margin, where no
    // sample belongs.
    static constexpr std::uint8_t kUntouched = 0xA5;
    int width;
    int height;
    // Declared before the vectors because members are initialised in declaration order and the
    // sizes of cb and cr are computed from these two.
    int chromaWidth;
    int chromaHeight;
    std::vector<std::uint8_t> y, cb, cr;

    // Chroma sizes round up, so an odd last column or row still gets a sample: 7 × 5 pixels give 4
    // × 3 chroma samples.
    Planes(int width, int height)
        : width(width), height(height), chromaWidth((width + 1) / 2), chromaHeight((height + 1) / 2),
          y(std::size_t((width + kMargin) * height), kUntouched),
          cb(std::size_t((chromaWidth + kMargin) * chromaHeight), kUntouched),
          cr(std::size_t((chromaWidth + kMargin) * chromaHeight), kUntouched)
    {
    }
    // Passes the padded widths as strides. The pointers go into this object's vectors, so it must
    // outlive the view.
    Yuv420Planes view()
    {
        return {y.data(), cb.data(), cr.data(), width + kMargin, chromaWidth + kMargin, chromaWidth + kMargin};
    }
    int luma(int x, int row) const { return y[std::size_t(row * (width + kMargin) + x)]; }
    int blue(int x, int row) const { return cb[std::size_t(row * (chromaWidth + kMargin) + x)]; }
    int red(int x, int row) const { return cr[std::size_t(row * (chromaWidth + kMargin) + x)]; }
};

// constBits gives a pointer into the image without detaching it, so the image must stay alive and
// unchanged while the view is used.
ConstImageView viewOf(const QImage& image)
{
    return ConstImageView(image.constBits(), image.width(), image.height(), image.bytesPerLine());
}

// The fixed seed gives the same picture for the same size within a build. qRgb sets alpha to 255,
// which keeps the pixels valid as premultiplied ones.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(7);
    for (int row = 0; row < height; ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < width; ++x) {
            pixels[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
        }
    }
    return image;
}

struct Yuv420SizeCase {
    const char* name;
    int width;
    int height;
};

class Yuv420SizeTest : public testing::TestWithParam<Yuv420SizeCase> {};

// Every sample within 1 of the exact value, chroma from each 2 × 2 block (edge pixels repeated on odd sizes),
// and nothing written past a row's end; the larger sizes run in bands on several threads.
TEST_P(Yuv420SizeTest, MatchesTheExactConversionWithinOne)
{
    const char* const name = GetParam().name;
    const int width = GetParam().width;
    const int height = GetParam().height;
    const QImage image = noise(width, height);
    Planes planes(width, height);
    convertToYuv420(viewOf(image), planes.view());

    // Clamping repeats the edge: at width 7, chroma column 3 covers pixels 6 and 7, and 7 reads
    // pixel 6 again. The shift picks the byte: 16 red, 8 green, 0 blue.
    const auto channel = [&](int x, int row, int shift) {
        return double((image.pixel(std::min(x, width - 1), std::min(row, height - 1)) >> shift) & 0xff);
    };
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const double expected = lumaOf(channel(x, row, 16), channel(x, row, 8), channel(x, row, 0));
            ASSERT_LE(std::abs(planes.luma(x, row) - expected), 1.0) << name << " luma at " << x << ", " << row;
        }
        // The first byte after the row is the one an overlong write would hit first.
        ASSERT_EQ(planes.y[std::size_t(row * (width + Planes::kMargin) + width)], Planes::kUntouched) << name;
    }
    for (int row = 0; row < planes.chromaHeight; ++row) {
        for (int x = 0; x < planes.chromaWidth; ++x) {
            double red = 0;
            double green = 0;
            double blue = 0;
            // Averaging RGB before the matrix equals averaging the chroma of the four pixels,
            // because the matrix is linear. Quarters of integers are exact in a double, so the
            // model adds no rounding here.
            for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                red += channel(2 * x + dx, 2 * row + dy, 16) / 4;
                green += channel(2 * x + dx, 2 * row + dy, 8) / 4;
                blue += channel(2 * x + dx, 2 * row + dy, 0) / 4;
            }
            ASSERT_LE(std::abs(planes.blue(x, row) - blueDifferenceOf(red, green, blue)), 1.0)
                << name << " Cb at " << x << ", " << row;
            ASSERT_LE(std::abs(planes.red(x, row) - redDifferenceOf(red, green, blue)), 1.0)
                << name << " Cr at " << x << ", " << row;
        }
        ASSERT_EQ(planes.cb[std::size_t(row * (planes.chromaWidth + Planes::kMargin) + planes.chromaWidth)],
                  Planes::kUntouched)
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Yuv420SizeTest,
                         testing::Values(Yuv420SizeCase{"onePixel", 1, 1}, Yuv420SizeCase{"oddBoth", 7, 5},
                                         Yuv420SizeCase{"evenSmall", 16, 8}, Yuv420SizeCase{"bandsOddHeight", 333, 201},
                                         Yuv420SizeCase{"fullHD", 1920, 1080}),
                         [](const testing::TestParamInfo<Yuv420SizeCase>& info) {
                             return std::string(info.param.name);
                         });

// The AVX2 form and the plain one give the very same bytes, on every size the vector loops split unevenly.
TEST(Yuv420Test, WideVectorsGiveTheSameBytesAsThePlainLoops)
{
    // 31 and 33 lie on either side of 32, the bytes in an AVX2 register, and 1921 is 60 × 32 + 1,
    // so leftovers of different lengths occur.
    for (const auto& [width, height] : {std::pair{1, 1}, {7, 5}, {31, 3}, {33, 17}, {1921, 1081}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const QImage image = noise(width, height);
        Planes wide(width, height);
        Planes plain(width, height);
        convertToYuv420(viewOf(image), wide.view());
        // The switch stays in force after the call, so it is turned back on before the comparisons
        // and later tests.
        allowWideVectorsForTesting(false);
        convertToYuv420(viewOf(image), plain.view());
        allowWideVectorsForTesting(true);
        // Whole vectors are compared, margins included, so a stray write by one of the two forms
        // shows as well.
        EXPECT_EQ(wide.y, plain.y);
        EXPECT_EQ(wide.cb, plain.cb);
        EXPECT_EQ(wide.cr, plain.cr);
    }
}

struct ColorCase {
    const char* name;
    QRgb color;
    int luma;
    int blue;
    int red;
};

class Yuv420ColorTest : public testing::TestWithParam<ColorCase> {};

// The studio range and the BT.709 primaries: black and white at the range's ends, grey without colour, and the
// primaries where a BT.601 matrix or full-range output would put them elsewhere. The alpha byte is ignored.
TEST_P(Yuv420ColorTest, FlatColourGivesItsStudioValues)
{
    const ColorCase& row = GetParam();
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // QRgb is an unsigned int, so this fill stores the raw value. 0x00ff0000 thus keeps full red
    // under zero alpha instead of being premultiplied to black.
    image.fill(row.color);
    Planes planes(4, 4);
    convertToYuv420(viewOf(image), planes.view());
    // The last sample of each plane is checked for equality with the rounded value: grey gives 16
    // + 128 × 219 / 255 = 125.9, so 126.
    EXPECT_EQ(planes.luma(3, 3), row.luma) << row.name;
    EXPECT_EQ(planes.blue(1, 1), row.blue) << row.name;
    EXPECT_EQ(planes.red(1, 1), row.red) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Colors, Yuv420ColorTest,
                         testing::Values(ColorCase{"black", qRgb(0, 0, 0), 16, 128, 128},
                                         ColorCase{"white", qRgb(255, 255, 255), 235, 128, 128},
                                         ColorCase{"grey", qRgb(128, 128, 128), 126, 128, 128},
                                         ColorCase{"red", qRgb(255, 0, 0), 63, 102, 240},
                                         ColorCase{"green", qRgb(0, 255, 0), 173, 42, 26},
                                         ColorCase{"blue", qRgb(0, 0, 255), 32, 240, 118},
                                         ColorCase{"transparentAlphaIgnored", 0x00ff0000u, 63, 102, 240}),
                         [](const testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorlen
