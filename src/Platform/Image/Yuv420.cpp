#include "Platform/Image/Yuv420.h"

#include "Platform/Image/WideVectors.h"

#include "Platform/Image/ImageKernels.h"

#include <algorithm>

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

// Whole pixels as words (0xAARRGGBB on little-endian machines) keep the loops below free of byte shuffles, so the
// compiler runs them on vectors. They are inlined into a plain and an AVX2 form of the row-pair step: the 32-bit
// products need pmulld, which the baseline x86-64 lacks (the AVX2 form is about 3.5 times as fast, same bytes).
[[gnu::always_inline]] inline std::uint8_t lumaOf(std::uint32_t pixel)
{
    return std::uint8_t(
        (kYR * int((pixel >> 16) & 0xff) + kYG * int((pixel >> 8) & 0xff) + kYB * int(pixel & 0xff) + kYOffset) >>
        kShift);
}

[[gnu::always_inline]] inline void convertLuma(const std::uint32_t* pixels, int width, std::uint8_t* luma)
{
    for (int x = 0; x < width; ++x) {
        luma[x] = lumaOf(pixels[x]);
    }
}

// Cb and Cr of each 2 × 2 block of `top` and `bottom` (which may be the same row); an odd last column repeats.
[[gnu::always_inline]] inline void convertChroma(const std::uint32_t* top, const std::uint32_t* bottom, int width,
                                                 std::uint8_t* cb, std::uint8_t* cr)
{
    const auto store = [&](int at, std::uint32_t redBlue, std::uint32_t green) {
        const int red = int(redBlue >> 16);
        const int blue = int(redBlue & 0xffff);
        const int g = int(green);
        cb[at] = std::uint8_t((kUR * red + kUG * g + kUB * blue + kCOffset) >> (kShift + 2));
        cr[at] = std::uint8_t((kVR * red + kVG * g + kVB * blue + kCOffset) >> (kShift + 2));
    };
    const int pairs = width / 2;
    for (int pair = 0; pair < pairs; ++pair) {
        const std::uint32_t a0 = top[2 * pair];
        const std::uint32_t a1 = top[2 * pair + 1];
        const std::uint32_t b0 = bottom[2 * pair];
        const std::uint32_t b1 = bottom[2 * pair + 1];
        // Red and blue summed in the two halves of one word (at most 4 × 255 each).
        const std::uint32_t redBlue = (a0 & 0xff00ffu) + (a1 & 0xff00ffu) + (b0 & 0xff00ffu) + (b1 & 0xff00ffu);
        const std::uint32_t green =
            ((a0 >> 8) & 0xffu) + ((a1 >> 8) & 0xffu) + ((b0 >> 8) & 0xffu) + ((b1 >> 8) & 0xffu);
        store(pair, redBlue, green);
    }
    if (width % 2 != 0) {
        const std::uint32_t a = top[width - 1];
        const std::uint32_t b = bottom[width - 1];
        store(pairs, 2 * ((a & 0xff00ffu) + (b & 0xff00ffu)), 2 * (((a >> 8) & 0xffu) + ((b >> 8) & 0xffu)));
    }
}

[[gnu::always_inline]] inline void convertRowPairsInline(ConstImageView source, const Yuv420Planes& destination,
                                                         int first, int end)
{
    for (int pair = first; pair < end; ++pair) {
        const int top = 2 * pair;
        const int bottom = std::min(top + 1, source.height - 1);
        const auto* topPixels = reinterpret_cast<const std::uint32_t*>(source.row(top));
        const auto* bottomPixels = reinterpret_cast<const std::uint32_t*>(source.row(bottom));
        convertLuma(topPixels, source.width, destination.y + top * destination.yStride);
        if (bottom != top) {
            convertLuma(bottomPixels, source.width, destination.y + bottom * destination.yStride);
        }
        convertChroma(topPixels, bottomPixels, source.width, destination.cb + pair * destination.cbStride,
                      destination.cr + pair * destination.crStride);
    }
}

void convertRowPairs(ConstImageView source, const Yuv420Planes& destination, int first, int end)
{
    convertRowPairsInline(source, destination, first, end);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void convertRowPairsAvx2(ConstImageView source, const Yuv420Planes& destination,
                                                         int first, int end)
{
    convertRowPairsInline(source, destination, first, end);
}
#endif

} // namespace

void convertToYuv420(ConstImageView source, const Yuv420Planes& destination)
{
    if (source.isEmpty()) {
        return;
    }
    const int rowPairs = (source.height + 1) / 2;
    const bool wide = useWideVectors();
    image::parallelRows(rowPairs, source.width * 2, [&](int first, int end) {
#if defined(__x86_64__) || defined(__i386__)
        if (wide) {
            convertRowPairsAvx2(source, destination, first, end);
            return;
        }
#endif
        convertRowPairs(source, destination, first, end);
    });
}

} // namespace vorlen
