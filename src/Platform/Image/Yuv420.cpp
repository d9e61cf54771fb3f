#include "Platform/Image/Yuv420.h"

#include "Platform/Image/ImageKernels.h"

namespace vorlen {

namespace {

// BT.709 in Q16, scaled from full-range RGB to limited-range Y (219 steps) and Cb/Cr (224 steps).
constexpr int kShift = 16;
constexpr int kYR = 11966;  // 0.2126 × 219 ÷ 255
constexpr int kYG = 40254;  // 0.7152 × 219 ÷ 255
constexpr int kYB = 4064;   // 0.0722 × 219 ÷ 255
constexpr int kUR = -6596;  // −0.2126 ÷ 1.8556 × 224 ÷ 255
constexpr int kUG = -22189; // −0.7152 ÷ 1.8556 × 224 ÷ 255
constexpr int kUB = 28785;  // 0.5 × 224 ÷ 255
constexpr int kVR = 28785;  // 0.5 × 224 ÷ 255
constexpr int kVG = -26145; // −0.7152 ÷ 1.5748 × 224 ÷ 255
constexpr int kVB = -2640;  // −0.0722 ÷ 1.5748 × 224 ÷ 255
constexpr int kYOffset = (16 << kShift) + (1 << (kShift - 1));
// Cb and Cr take the sum of four pixels: two more bits.
constexpr int kCOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

inline std::uint8_t lumaOf(const std::uint8_t* pixel)
{
    return std::uint8_t((kYR * pixel[2] + kYG * pixel[1] + kYB * pixel[0] + kYOffset) >> kShift);
}

// One row pair: `top` and `bottom` may be the same row (an odd last row).
void convertRowPair(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* yTop,
                    std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr)
{
    const int pairs = width / 2;
    for (int pair = 0; pair < pairs; ++pair) {
        const std::uint8_t* a = top + 8 * pair;
        const std::uint8_t* b = bottom + 8 * pair;
        yTop[2 * pair] = lumaOf(a);
        yTop[2 * pair + 1] = lumaOf(a + 4);
        yBottom[2 * pair] = lumaOf(b);
        yBottom[2 * pair + 1] = lumaOf(b + 4);
        const int blue = a[0] + a[4] + b[0] + b[4];
        const int green = a[1] + a[5] + b[1] + b[5];
        const int red = a[2] + a[6] + b[2] + b[6];
        cb[pair] = std::uint8_t((kUR * red + kUG * green + kUB * blue + kCOffset) >> (kShift + 2));
        cr[pair] = std::uint8_t((kVR * red + kVG * green + kVB * blue + kCOffset) >> (kShift + 2));
    }
    if (width % 2 != 0) {
        const std::uint8_t* a = top + 8 * pairs;
        const std::uint8_t* b = bottom + 8 * pairs;
        yTop[2 * pairs] = lumaOf(a);
        yBottom[2 * pairs] = lumaOf(b);
        const int blue = 2 * (a[0] + b[0]);
        const int green = 2 * (a[1] + b[1]);
        const int red = 2 * (a[2] + b[2]);
        cb[pairs] = std::uint8_t((kUR * red + kUG * green + kUB * blue + kCOffset) >> (kShift + 2));
        cr[pairs] = std::uint8_t((kVR * red + kVG * green + kVB * blue + kCOffset) >> (kShift + 2));
    }
}

} // namespace

void convertToYuv420(ConstImageView source, const Yuv420Planes& destination)
{
    if (source.isEmpty()) {
        return;
    }
    const int rowPairs = (source.height + 1) / 2;
    image::parallelRows(rowPairs, source.width * 2, [&](int first, int end) {
        for (int pair = first; pair < end; ++pair) {
            const int top = 2 * pair;
            const int bottom = std::min(top + 1, source.height - 1);
            // An odd last row writes its luma twice into the same row.
            convertRowPair(source.row(top), source.row(bottom), source.width, destination.y + top * destination.yStride,
                           destination.y + bottom * destination.yStride, destination.cb + pair * destination.cbStride,
                           destination.cr + pair * destination.crStride);
        }
    });
}

} // namespace vorlen
