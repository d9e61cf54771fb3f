#include "Platform/Image/Composite.h"

#include "Platform/Image/ImageKernels.h"
#include "Platform/Image/WideVectors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vorlen {

namespace {

using image::alphaOf;
using image::byteMul;
using image::mul255;

uint32_t opacityByte(double opacity)
{
    return image::unitToByte(opacity);
}

// The part of a `size` rectangle placed at `at` that lies inside `bounds`, in the placed rectangle's own
// coordinates.
QRect clippedPlacement(const QRect& bounds, QPoint at, QSize size)
{
    return (QRect(at, size) & bounds).translated(-at);
}

const uint32_t* pixels(const uchar* row)
{
    return reinterpret_cast<const uint32_t*>(row);
}

uint32_t* pixels(uchar* row)
{
    return reinterpret_cast<uint32_t*>(row);
}

inline uint32_t over(uint32_t source, uint32_t destination)
{
    const uint32_t alpha = alphaOf(source);
    if (alpha == 255) {
        return source;
    }
    if (alpha == 0 && source == 0) {
        return destination;
    }
    return source + byteMul(destination, 255 - alpha);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels at a time in 16-bit lanes: unpacking works within 128-bit halves, so the low lanes hold pixels 0, 1,
// 4, 5 and the high lanes 2, 3, 6, 7, each channel a lane. Every step is the scalar one's arithmetic, so the bytes
// are the same.

// byteMul() of each lane.
__attribute__((target("avx2"))) inline __m256i byteMulLanes(__m256i channels, __m256i factors)
{
    const __m256i product = _mm256_mullo_epi16(channels, factors);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)), _mm256_set1_epi16(0x80)), 8);
}

// mul255() of each lane.
__attribute__((target("avx2"))) inline __m256i mul255Lanes(__m256i a, __m256i b)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Eight pixels' coverage in the channel lanes of the low and the high four (a struct: a pair of vector types
// drops their alignment attributes).
struct CoverageLanes {
    __m256i low;
    __m256i high;
};

// Eight coverage bytes spread over the channel lanes of their pixels, low and high.
__attribute__((target("avx2"))) inline CoverageLanes coverageLanes(const uchar* coverage)
{
    uint64_t bytes = 0;
    std::memcpy(&bytes, coverage, 8);
    const __m256i all = _mm256_set1_epi64x(static_cast<long long>(bytes));
    const __m256i low = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4, -1, 4,
                                         -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i high = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1, 6, -1,
                                          6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    return {_mm256_shuffle_epi8(all, low), _mm256_shuffle_epi8(all, high)};
}

// Eight pixels scaled by their factors (in lanes, as coverageLanes gives them), packed back to bytes.
__attribute__((target("avx2"))) inline __m256i scaledPixels(__m256i pixels, __m256i lowFactors, __m256i highFactors)
{
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi16(byteMulLanes(_mm256_unpacklo_epi8(pixels, zero), lowFactors),
                               byteMulLanes(_mm256_unpackhi_epi8(pixels, zero), highFactors));
}

// over() of eight pixels: source + destination × (255 − source alpha), the sum taken as 32-bit words as over()
// takes it. Alpha 255 and a zero source come out as over() gives them without its branches.
__attribute__((target("avx2"))) inline __m256i overPixels(__m256i source, __m256i destination)
{
    const __m256i lowAlpha = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                                              -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i highAlpha = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                                               11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i remaining = scaledPixels(destination, _mm256_sub_epi16(full, _mm256_shuffle_epi8(source, lowAlpha)),
                                           _mm256_sub_epi16(full, _mm256_shuffle_epi8(source, highAlpha)));
    return _mm256_add_epi32(source, remaining);
}

__attribute__((target("avx2"))) inline __m256i loadPixels(const uint32_t* from)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) inline void storePixels(uint32_t* to, __m256i pixels)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
}

// The row loops below for all but the last few pixels; each returns how many pixels it did.
__attribute__((target("avx2"))) int compositeRowAvx2(const uint32_t* in, uint32_t* out, int width, uint32_t strength)
{
    const __m256i factor = _mm256_set1_epi16(short(strength));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i source = loadPixels(in + x);
        if (strength != 255) {
            source = scaledPixels(source, factor, factor);
        }
        storePixels(out + x, overPixels(source, loadPixels(out + x)));
    }
    return x;
}

__attribute__((target("avx2"))) int compositeMaskedRowAvx2(const uint32_t* in, const uchar* coverage, uint32_t* out,
                                                           int width, uint32_t strength)
{
    const __m256i factor = _mm256_set1_epi16(short(strength));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        auto [low, high] = coverageLanes(coverage + x);
        if (strength != 255) {
            low = mul255Lanes(low, factor);
            high = mul255Lanes(high, factor);
        }
        storePixels(out + x, overPixels(scaledPixels(loadPixels(in + x), low, high), loadPixels(out + x)));
    }
    return x;
}

__attribute__((target("avx2"))) int fillMaskedRowAvx2(uint32_t paint, const uchar* coverage, uint32_t* out, int width)
{
    const __m256i paints = _mm256_set1_epi32(int(paint));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const auto [low, high] = coverageLanes(coverage + x);
        storePixels(out + x, overPixels(scaledPixels(paints, low, high), loadPixels(out + x)));
    }
    return x;
}
#endif

int compositeRowWide(const uint32_t* in, uint32_t* out, int width, uint32_t strength, bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        return compositeRowAvx2(in, out, width, strength);
    }
#endif
    Q_UNUSED(in);
    Q_UNUSED(out);
    Q_UNUSED(width);
    Q_UNUSED(strength);
    Q_UNUSED(wide);
    return 0;
}

int compositeMaskedRowWide(const uint32_t* in, const uchar* coverage, uint32_t* out, int width, uint32_t strength,
                           bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        return compositeMaskedRowAvx2(in, coverage, out, width, strength);
    }
#endif
    Q_UNUSED(in);
    Q_UNUSED(coverage);
    Q_UNUSED(out);
    Q_UNUSED(width);
    Q_UNUSED(strength);
    Q_UNUSED(wide);
    return 0;
}

int fillMaskedRowWide(uint32_t paint, const uchar* coverage, uint32_t* out, int width, bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        return fillMaskedRowAvx2(paint, coverage, out, width);
    }
#endif
    Q_UNUSED(paint);
    Q_UNUSED(coverage);
    Q_UNUSED(out);
    Q_UNUSED(width);
    Q_UNUSED(wide);
    return 0;
}

} // namespace

void compositeOver(ImageView destination, ConstImageView source, QPoint at, double opacity)
{
    const QRect part = clippedPlacement(destination.rect(), at, source.size());
    const uint32_t strength = opacityByte(opacity);
    if (part.isEmpty() || source.isEmpty() || strength == 0) {
        return;
    }
    const ConstImageView from = source.sub(part);
    const ImageView to = destination.sub(part.translated(at));
    const bool wide = useWideVectors();
    image::parallelRows(from.height, from.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* in = pixels(from.row(y));
            uint32_t* out = pixels(to.row(y));
            const int done = compositeRowWide(in, out, from.width, strength, wide);
            if (strength == 255) {
                for (int x = done; x < from.width; ++x) {
                    out[x] = over(in[x], out[x]);
                }
            } else {
                for (int x = done; x < from.width; ++x) {
                    out[x] = over(byteMul(in[x], strength), out[x]);
                }
            }
        }
    });
}

void compositeOverMasked(ImageView destination, ConstImageView source, ConstMaskView mask, QPoint at, double opacity)
{
    Q_ASSERT(mask.size() == source.size());
    const QRect part = clippedPlacement(destination.rect(), at, source.size());
    const uint32_t strength = opacityByte(opacity);
    if (part.isEmpty() || source.isEmpty() || strength == 0) {
        return;
    }
    const ConstImageView from = source.sub(part);
    const ConstMaskView cover = mask.sub(part);
    const ImageView to = destination.sub(part.translated(at));
    const bool wide = useWideVectors();
    image::parallelRows(from.height, from.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* in = pixels(from.row(y));
            const uchar* coverage = cover.row(y);
            uint32_t* out = pixels(to.row(y));
            for (int x = compositeMaskedRowWide(in, coverage, out, from.width, strength, wide); x < from.width; ++x) {
                const uint32_t scale = strength == 255 ? coverage[x] : mul255(coverage[x], strength);
                if (scale != 0) {
                    out[x] = over(scale == 255 ? in[x] : byteMul(in[x], scale), out[x]);
                }
            }
        }
    });
}

void fillOver(ImageView destination, const QColor& color, ConstMaskView mask, QPoint at, double opacity)
{
    const QRect part = clippedPlacement(destination.rect(), at, mask.size());
    const uint32_t paint = byteMul(image::premultipliedPixel(color), opacityByte(opacity));
    if (part.isEmpty() || mask.isEmpty() || paint == 0) {
        return;
    }
    const ConstMaskView cover = mask.sub(part);
    const ImageView to = destination.sub(part.translated(at));
    const bool wide = useWideVectors();
    image::parallelRows(cover.height, cover.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* coverage = cover.row(y);
            uint32_t* out = pixels(to.row(y));
            for (int x = fillMaskedRowWide(paint, coverage, out, cover.width, wide); x < cover.width; ++x) {
                if (coverage[x] != 0) {
                    out[x] = over(coverage[x] == 255 ? paint : byteMul(paint, coverage[x]), out[x]);
                }
            }
        }
    });
}

void fillOver(ImageView destination, const QColor& color, double opacity)
{
    const uint32_t paint = byteMul(image::premultipliedPixel(color), opacityByte(opacity));
    if (destination.isEmpty() || paint == 0) {
        return;
    }
    image::parallelRows(destination.height, destination.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = pixels(destination.row(y));
            for (int x = 0; x < destination.width; ++x) {
                out[x] = over(paint, out[x]);
            }
        }
    });
}

void fill(ImageView destination, const QColor& color)
{
    if (destination.isEmpty()) {
        return;
    }
    const uint32_t paint = image::premultipliedPixel(color);
    image::parallelRows(destination.height, destination.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::fill_n(pixels(destination.row(y)), destination.width, paint);
        }
    });
}

void multiplyByMask(ImageView image, ConstMaskView mask, QPoint at)
{
    if (image.isEmpty()) {
        return;
    }
    const QRect covered = QRect(at, mask.size()) & image.rect();
    image::parallelRows(image.height, image.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = pixels(image.row(y));
            if (covered.isEmpty() || y < covered.top() || y > covered.bottom()) {
                std::memset(out, 0, size_t(image.width) * 4);
                continue;
            }
            const uchar* coverage = mask.row(y - at.y()) - at.x();
            std::memset(out, 0, size_t(covered.left()) * 4);
            for (int x = covered.left(); x <= covered.right(); ++x) {
                const uint32_t scale = coverage[x];
                if (scale != 255) {
                    out[x] = byteMul(out[x], scale);
                }
            }
            std::memset(out + covered.right() + 1, 0, size_t(image.width - covered.right() - 1) * 4);
        }
    });
}

void fade(ImageView image, double opacity)
{
    const uint32_t strength = opacityByte(opacity);
    if (image.isEmpty() || strength == 255) {
        return;
    }
    image::parallelRows(image.height, image.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = pixels(image.row(y));
            for (int x = 0; x < image.width; ++x) {
                out[x] = byteMul(out[x], strength);
            }
        }
    });
}

void subtractMask(MaskView outer, ConstMaskView inner, QPoint at)
{
    const QRect part = clippedPlacement(outer.rect(), at, inner.size());
    if (part.isEmpty() || inner.isEmpty()) {
        return;
    }
    const ConstMaskView from = inner.sub(part);
    const MaskView to = outer.sub(part.translated(at));
    image::parallelRows(from.height, from.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* hole = from.row(y);
            uchar* out = to.row(y);
            for (int x = 0; x < from.width; ++x) {
                out[x] = uchar(mul255(out[x], 255 - hole[x]));
            }
        }
    });
}

bool isOpaque(ConstImageView image)
{
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = pixels(image.row(y));
        // A branch-free AND over the row, which the compiler vectorises; one test per row.
        uint32_t all = 0xffffffffu;
        for (int x = 0; x < image.width; ++x) {
            all &= row[x];
        }
        if (alphaOf(all) != 255) {
            return false;
        }
    }
    return true;
}

} // namespace vorlen
