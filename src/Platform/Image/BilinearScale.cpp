#include "Platform/Image/BilinearScale.h"

#include "Platform/Image/ImageKernels.h"
#include "Platform/Image/WideVectors.h"

#include <opencv2/core/hal/intrin.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// warpAffine's fixed point: the map's terms in 1/1024 (AB_BITS), positions in 1/32 (INTER_BITS), rounded by
// adding half a 1/32 step before the shift.
constexpr int kPositionBits = 10;
constexpr double kPositionScale = 1 << kPositionBits;
constexpr int kFractionBits = 5;
constexpr int kFractionOne = 1 << kFractionBits;
constexpr int kRoundDelta = (1 << kPositionBits) / kFractionOne / 2;
// Filtered values are a byte times a weight in 1/32 (at most 8160, an int16); the second pass multiplies by
// another 1/32 weight, so the sum carries ten fraction bits.
constexpr int kOutputShift = 2 * kFractionBits;

// A position in 1/32 pixel as warpAffine makes it from one term of the map.
int fixedPosition(double term, int delta)
{
    return (cv::saturate_cast<int>(term * kPositionScale) + kRoundDelta + delta) >> (kPositionBits - kFractionBits);
}

int fixedTerm(double term)
{
    return cv::saturate_cast<int>(term * kPositionScale);
}

// The two source pixels one output reads along an axis and their weights in 1/32. `first` is the lower of two
// adjacent pixels (a pair read together): positions at or beyond an edge read the edge pixel at full weight.
struct Tap {
    int first = 0;
    int weightFirst = kFractionOne;
    int weightSecond = 0;
};

Tap tapAt(int position, int length)
{
    const int whole = position >> kFractionBits;
    const int fraction = position & (kFractionOne - 1);
    if (whole < 0) {
        return Tap{0, kFractionOne, 0};
    }
    if (whole >= length - 1) {
        return Tap{length - 2, 0, kFractionOne};
    }
    return Tap{whole, kFractionOne - fraction, fraction};
}

// Per output column: the byte offset of its pixel pair and the two weights, as one 32-bit pair of int16 (for
// pmaddwd) and as four byte pairs (for pmaddubsw). When every two neighbouring outputs read within four adjacent
// source pixels (any scale below two, sources four pixels wide or more), `windowed` is set and each two outputs
// also have the byte offset of those four pixels and a byte shuffle taking their two pairs out of them.
struct Columns {
    std::vector<int> offset;
    std::vector<int32_t> pair;
    std::vector<uint64_t> bytePairs;
    bool windowed = false;
    std::vector<int> windowOffset;
    std::vector<std::array<int8_t, 16>> windowShuffle;
};

// Fills the windowed form; false when some two outputs reach beyond four pixels.
bool setWindows(Columns& columns, int sourceWidth)
{
    const size_t count = columns.offset.size();
    if (sourceWidth < 4) {
        return false;
    }
    const size_t windows = (count + 1) / 2;
    columns.windowOffset.resize(windows);
    columns.windowShuffle.resize(windows);
    for (size_t w = 0; w < windows; ++w) {
        const int first = columns.offset[2 * w] / 4;
        const int base = std::min(first, sourceWidth - 4);
        columns.windowOffset[w] = base * 4;
        for (size_t j = 0; j < 2; ++j) {
            const size_t x = std::min(2 * w + j, count - 1);
            const int distance = columns.offset[x] / 4 - base;
            if (distance < 0 || distance > 2) {
                return false;
            }
            for (int channel = 0; channel < 4; ++channel) {
                columns.windowShuffle[w][8 * j + 2 * size_t(channel)] = int8_t(4 * distance + channel);
                columns.windowShuffle[w][8 * j + 2 * size_t(channel) + 1] = int8_t(4 * distance + 4 + channel);
            }
        }
    }
    return true;
}

Columns columnsOf(const BilinearMap& map, const QRect& part, int sourceWidth)
{
    Columns columns;
    const auto count = size_t(part.width());
    columns.offset.resize(count);
    columns.pair.resize(count);
    columns.bytePairs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int x = part.left() + int(i);
        const Tap tap = tapAt(fixedPosition(map.offsetX, fixedTerm(map.scaleX * x)), sourceWidth);
        columns.offset[i] = tap.first * 4;
        columns.pair[i] = int32_t(uint32_t(tap.weightFirst) | (uint32_t(tap.weightSecond) << 16));
        const uint64_t bytes = uint64_t(tap.weightFirst) | (uint64_t(tap.weightSecond) << 8);
        columns.bytePairs[i] = bytes * 0x0001000100010001ull;
    }
    columns.windowed = setWindows(columns, sourceWidth);
    return columns;
}

// The row pass: each output column's pixel pair weighted, as int16 per channel.
void filterRowPlain(const uchar* in, const Columns& columns, int16_t* out)
{
    const int count = int(columns.offset.size());
    const auto pixelSum = [&](int x) {
        const cv::v_uint16x8 words = cv::v_load_expand(in + columns.offset[size_t(x)]);
        cv::v_uint16x8 pairs;
        cv::v_uint16x8 unused;
        // (first, second) channel by channel.
        cv::v_zip(words, cv::v_rotate_right<4>(words), pairs, unused);
        return cv::v_dotprod(cv::v_reinterpret_as_s16(pairs),
                             cv::v_reinterpret_as_s16(cv::v_setall_s32(columns.pair[size_t(x)])));
    };
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        cv::v_store(out + size_t(x) * 4, cv::v_pack(pixelSum(x), pixelSum(x + 1)));
    }
    if (x < count) {
        const cv::v_int32x4 sum = pixelSum(x);
        cv::v_store_low(out + size_t(x) * 4, cv::v_pack(sum, sum));
    }
}

// The column pass: two filtered rows weighted (a 32-bit pair of int16 weights), rounded to bytes.
void combineRowsPlain(const int16_t* first, const int16_t* second, int32_t pair, int pixels, uchar* out)
{
    const cv::v_int16x8 weights = cv::v_reinterpret_as_s16(cv::v_setall_s32(pair));
    const cv::v_int32x4 half = cv::v_setall_s32(1 << (kOutputShift - 1));
    const auto twoPixels = [&](size_t at) {
        cv::v_int16x8 low;
        cv::v_int16x8 high;
        cv::v_zip(cv::v_load(first + at), cv::v_load(second + at), low, high);
        return cv::v_pack((cv::v_dotprod(low, weights) + half) >> kOutputShift,
                          (cv::v_dotprod(high, weights) + half) >> kOutputShift);
    };
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const size_t at = size_t(x) * 4;
        cv::v_store(out + at, cv::v_pack_u(twoPixels(at), twoPixels(at + 8)));
    }
    for (; x < pixels; ++x) {
        for (size_t channel = 0; channel < 4; ++channel) {
            const size_t at = size_t(x) * 4 + channel;
            out[at] = uchar(
                (first[at] * int(pair & 0xffff) + second[at] * int(uint32_t(pair) >> 16) + (1 << (kOutputShift - 1))) >>
                kOutputShift);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The pixel pairs of outputs x and x + 1 in one 128-bit register.
__attribute__((target("avx2"))) inline __m128i twoPairs(const uchar* in, const int* offset, int x)
{
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + offset[x]));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(in + offset[x + 1])));
}

// filterRowPlain four outputs per step: their pixel pairs gathered into one register, put channel by channel
// into (first, second) byte pairs and multiplied by the weight bytes with pmaddubsw. The same values.
__attribute__((target("avx2"))) void filterRowAvx2(const uchar* in, const Columns& columns, int16_t* out)
{
    const int count = int(columns.offset.size());
    const __m256i channelPairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                                  6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    // The tables are read here once: the compiler cannot tell the stores below from them and would load them anew.
    const int* offset = columns.offset.data();
    const uint64_t* bytePairs = columns.bytePairs.data();
    int x = 0;
    if (columns.windowed) {
        // Two loads of four pixels instead of four of two, each lane shuffled by its own pattern.
        const int* windowOffset = columns.windowOffset.data();
        const std::array<int8_t, 16>* windowShuffle = columns.windowShuffle.data();
        for (; x + 4 <= count; x += 4) {
            const size_t w = size_t(x) / 2;
            const __m256i pixels = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + windowOffset[w + 1]),
                                                       reinterpret_cast<const __m128i*>(in + windowOffset[w]));
            const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(windowShuffle[w].data()));
            const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytePairs + size_t(x)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4),
                                _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, shuffle), weights));
        }
    }
    for (; x + 4 <= count; x += 4) {
        const __m256i pixels =
            _mm256_inserti128_si256(_mm256_castsi128_si256(twoPairs(in, offset, x)), twoPairs(in, offset, x + 2), 1);
        const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytePairs + size_t(x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4),
                            _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, channelPairs), weights));
    }
    for (; x < count; ++x) {
        const uchar* pixel = in + offset[x];
        const int first = columns.pair[size_t(x)] & 0xffff;
        const int second = int(uint32_t(columns.pair[size_t(x)]) >> 16);
        for (size_t channel = 0; channel < 4; ++channel) {
            out[size_t(x) * 4 + channel] = int16_t(pixel[channel] * first + pixel[channel + 4] * second);
        }
    }
}

// Four pixels of two filtered rows weighted and rounded, as int16 in pixel order.
__attribute__((target("avx2"))) inline __m256i combinedFour(const int16_t* first, const int16_t* second,
                                                            __m256i weights, size_t at)
{
    const __m256i half = _mm256_set1_epi32(1 << (kOutputShift - 1));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + at));
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights);
    // Unpacking and packing both work within 128-bit lanes, so the values come back in order.
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(low, half), kOutputShift),
                              _mm256_srai_epi32(_mm256_add_epi32(high, half), kOutputShift));
}

// combineRowsPlain eight pixels per step; the same bytes.
__attribute__((target("avx2"))) void combineRowsAvx2(const int16_t* first, const int16_t* second, int32_t pair,
                                                     int pixels, uchar* out)
{
    const __m256i weights = _mm256_set1_epi32(pair);
    int x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const size_t at = size_t(x) * 4;
        const __m256i bytes = _mm256_packus_epi16(combinedFour(first, second, weights, at),
                                                  combinedFour(first, second, weights, at + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (x < pixels) {
        combineRowsPlain(first + size_t(x) * 4, second + size_t(x) * 4, pair, pixels - x, out + size_t(x) * 4);
    }
}
#endif

void filterRow(const uchar* in, const Columns& columns, int16_t* out, bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        filterRowAvx2(in, columns, out);
        return;
    }
#endif
    Q_UNUSED(wide);
    filterRowPlain(in, columns, out);
}

void combineRows(const int16_t* first, const int16_t* second, int32_t pair, int pixels, uchar* out, bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        combineRowsAvx2(first, second, pair, pixels, out);
        return;
    }
#endif
    Q_UNUSED(wide);
    combineRowsPlain(first, second, pair, pixels, out);
}

// Two filtered source rows kept while the output rows walk down, so each source row is filtered once per band.
class FilteredRows {
public:
    FilteredRows(ConstImageView source, const Columns& columns, bool wide)
        : source_(source), columns_(columns), wide_(wide)
    {
        const size_t values = columns.offset.size() * 4;
        for (Row& row : rows_) {
            row.values.resize(values);
        }
    }

    const int16_t* row(int index)
    {
        for (Row& row : rows_) {
            if (row.index == index) {
                row.lastUse = ++uses_;
                return row.values.data();
            }
        }
        Row& oldest = rows_[0].lastUse <= rows_[1].lastUse ? rows_[0] : rows_[1];
        filterRow(source_.row(index), columns_, oldest.values.data(), wide_);
        oldest.index = index;
        oldest.lastUse = ++uses_;
        return oldest.values.data();
    }

private:
    struct Row {
        int index = -1;
        long long lastUse = 0;
        std::vector<int16_t> values;
    };

    ConstImageView source_;
    const Columns& columns_;
    bool wide_;
    Row rows_[2];
    long long uses_ = 0;
};

// A copy of a one-pixel-wide source two pixels wide, so every output reads a pair of adjacent pixels.
std::vector<uint32_t> widened(ConstImageView source)
{
    std::vector<uint32_t> pixels(size_t(source.height) * 2);
    for (int y = 0; y < source.height; ++y) {
        std::memcpy(&pixels[size_t(y) * 2], source.row(y), 4);
        pixels[size_t(y) * 2 + 1] = pixels[size_t(y) * 2];
    }
    return pixels;
}

} // namespace

void scaleBilinear(ConstImageView source, const BilinearMap& map, const QRect& part, ImageView destination)
{
    Q_ASSERT(destination.size() == part.size());
    if (destination.isEmpty() || source.isEmpty()) {
        return;
    }
    std::vector<uint32_t> wide;
    if (source.width < 2) {
        wide = widened(source);
        source = ConstImageView(reinterpret_cast<const uchar*>(wide.data()), 2, source.height, 8);
    }
    const Columns columns = columnsOf(map, part, source.width);
    const bool useWide = useWideVectors();
    image::parallelRows(part.height(), part.width(), [&](int firstRow, int endRow) {
        FilteredRows filtered(source, columns, useWide);
        for (int r = firstRow; r < endRow; ++r) {
            const int y = part.top() + r;
            const int position = fixedPosition(map.scaleY * y + map.offsetY, 0);
            const int whole = position >> kFractionBits;
            const int fraction = position & (kFractionOne - 1);
            const int first = std::clamp(whole, 0, source.height - 1);
            const int second = std::clamp(whole + 1, 0, source.height - 1);
            const int32_t pair = int32_t(uint32_t(kFractionOne - fraction) | (uint32_t(fraction) << 16));
            combineRows(filtered.row(first), filtered.row(second), pair, part.width(), destination.row(r), useWide);
        }
    });
}

} // namespace vorlen
