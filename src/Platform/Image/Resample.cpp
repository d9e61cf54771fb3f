#include "Platform/Image/Resample.h"

#include "Platform/Image/BilinearScale.h"
#include "Platform/Image/ImageKernels.h"
#include "Platform/Image/WideVectors.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

// The source pixels [start, start + count × factor) averaged into `count` cells along one axis: chosen to cover
// [low, high) and stay inside [0, length). When the source is too short for whole cells, up to factor − 1
// pixels at its far end are left out (less than one output pixel).
struct AxisCells {
    int start = 0;
    int count = 0;
    int factor = 1;
};

AxisCells cellsCovering(double low, double high, int factor, int margin, int length)
{
    int first = std::clamp(int(std::floor(low)) - margin, 0, length - 1);
    const int last = std::clamp(int(std::ceil(high)) + margin, first + 1, length);
    factor = std::min(factor, length);
    int count = (last - first + factor - 1) / factor;
    if (first + count * factor > length) {
        first = std::max(0, length - count * factor);
        count = std::min(count, (length - first) / factor);
    }
    return AxisCells{first, std::max(count, 1), factor};
}

int reductionFactor(double ratio)
{
    return ratio >= 2.0 ? int(std::floor(ratio)) : 1;
}

// Weights of one axis of the separable export resampler: output i reads source pixels first[i] … first[i] +
// taps − 1 (indices already clamped to the source, so edges repeat) with weights weight[i × taps + t].
struct AxisWeights {
    int taps = 0;
    std::vector<int> first;
    std::vector<int> index;
    std::vector<float> weight;
    int lowest = 0;  // smallest source index read
    int highest = 0; // largest source index read
};

// Catmull-Rom: no overshoot on linear ramps, little ringing.
double cubicWeight(double distance)
{
    const double x = std::abs(distance);
    if (x < 1.0) {
        return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    }
    if (x < 2.0) {
        return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
    }
    return 0.0;
}

// Reducing (ratio > 1): each output pixel averages the source over its footprint [start + i × ratio,
// start + (i + 1) × ratio), partly covered pixels by their covered fraction. Enlarging: Catmull-Rom at the
// output pixel's centre.
AxisWeights axisWeights(double start, double length, int outputs, int sourceLength)
{
    AxisWeights axis;
    const double ratio = length / outputs;
    const bool reducing = ratio > 1.0;
    axis.taps = reducing ? int(std::ceil(ratio)) + 1 : 4;
    axis.index.resize(size_t(outputs) * axis.taps);
    axis.weight.assign(size_t(outputs) * axis.taps, 0.0f);
    axis.lowest = sourceLength - 1;
    axis.highest = 0;
    for (int i = 0; i < outputs; ++i) {
        int* indices = axis.index.data() + size_t(i) * axis.taps;
        float* weights = axis.weight.data() + size_t(i) * axis.taps;
        if (reducing) {
            const double low = start + i * ratio;
            const double high = low + ratio;
            const int firstPixel = int(std::floor(low));
            for (int t = 0; t < axis.taps; ++t) {
                const int k = firstPixel + t;
                const double covered = std::max(0.0, std::min(high, k + 1.0) - std::max(low, double(k)));
                indices[t] = std::clamp(k, 0, sourceLength - 1);
                weights[t] = float(covered / ratio);
            }
        } else {
            const double centre = start + (i + 0.5) * ratio - 0.5;
            const int firstPixel = int(std::floor(centre)) - 1;
            for (int t = 0; t < axis.taps; ++t) {
                const int k = firstPixel + t;
                indices[t] = std::clamp(k, 0, sourceLength - 1);
                weights[t] = float(cubicWeight(centre - k));
            }
        }
        for (int t = 0; t < axis.taps; ++t) {
            if (weights[t] != 0.0f) {
                axis.lowest = std::min(axis.lowest, indices[t]);
                axis.highest = std::max(axis.highest, indices[t]);
            }
        }
    }
    axis.highest = std::max(axis.highest, axis.lowest);
    return axis;
}

// Source rows [low, high] read by output rows [firstRow, endRow).
std::pair<int, int> rowsRead(const AxisWeights& rows, int firstRow, int endRow)
{
    int low = std::numeric_limits<int>::max();
    int high = -1;
    for (int y = firstRow; y < endRow; ++y) {
        for (int t = 0; t < rows.taps; ++t) {
            if (rows.weight[size_t(y) * rows.taps + t] != 0.0f) {
                low = std::min(low, rows.index[size_t(y) * rows.taps + t]);
                high = std::max(high, rows.index[size_t(y) * rows.taps + t]);
            }
        }
    }
    if (high < low) {
        low = high = rows.index[size_t(firstRow) * rows.taps];
    }
    return {low, high};
}

void filterRow(const uchar* in, const AxisWeights& columns, int outputs, float* out)
{
    // One pixel's four bytes are one vector of four floats.
    for (int x = 0; x < outputs; ++x) {
        const int* indices = columns.index.data() + size_t(x) * columns.taps;
        const float* weights = columns.weight.data() + size_t(x) * columns.taps;
        cv::v_float32x4 sum = cv::v_setzero_f32();
        for (int t = 0; t < columns.taps; ++t) {
            const cv::v_float32x4 pixel =
                cv::v_cvt_f32(cv::v_reinterpret_as_s32(cv::v_load_expand_q(in + indices[t] * 4)));
            sum = cv::v_fma(pixel, cv::v_setall_f32(weights[t]), sum);
        }
        cv::v_store(out + size_t(x) * 4, sum);
    }
}

// One pixel of filtered sums as bytes: alpha clamped to 0…255, colours to 0…alpha (premultiplied), rounded.
cv::v_int32x4 roundedPixel(const cv::v_float32x4& sum)
{
    const cv::v_float32x4 zero = cv::v_setzero_f32();
    const cv::v_float32x4 alpha = cv::v_min(cv::v_max(cv::v_broadcast_element<3>(sum), zero), cv::v_setall_f32(255.0f));
    // The alpha lane is clamped to itself.
    const cv::v_float32x4 pixel = cv::v_min(cv::v_max(sum, zero), alpha);
    return cv::v_trunc(pixel + cv::v_setall_f32(0.5f));
}

// The weighted sum of filtered rows at one pixel.
cv::v_float32x4 columnSum(const float* const* rows, const cv::v_float32x4* weights, int taps, size_t offset)
{
    cv::v_float32x4 sum = cv::v_setzero_f32();
    for (int t = 0; t < taps; ++t) {
        sum = cv::v_fma(cv::v_load(rows[t] + offset), weights[t], sum);
    }
    return sum;
}

// One output row from the filtered rows it reads, straight to premultiplied bytes.
void combineRows(const float* const* rows, const cv::v_float32x4* weights, int taps, int pixels, uchar* out)
{
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const size_t at = size_t(x) * 4;
        const cv::v_int16x8 low = cv::v_pack(roundedPixel(columnSum(rows, weights, taps, at)),
                                             roundedPixel(columnSum(rows, weights, taps, at + 4)));
        const cv::v_int16x8 high = cv::v_pack(roundedPixel(columnSum(rows, weights, taps, at + 8)),
                                              roundedPixel(columnSum(rows, weights, taps, at + 12)));
        cv::v_store(out + at, cv::v_pack_u(low, high));
    }
    for (; x < pixels; ++x) {
        int values[4];
        cv::v_store(values, roundedPixel(columnSum(rows, weights, taps, size_t(x) * 4)));
        for (int channel = 0; channel < 4; ++channel) {
            out[size_t(x) * 4 + size_t(channel)] = uchar(values[channel]);
        }
    }
}

// Fixed-point form of non-negative weights (area averages): each output's weights in Q14, summing to exactly
// 1 << 14 so a flat area stays exact. Bounds: a byte times Q14 weights sums to at most 255 << 14; kept as Q7 it
// is at most 32640, which fits an int16; the second pass sums Q7 × Q14 to at most 255 << 21 < 2^31.
constexpr int kWeightBits = 14;
constexpr int kRowBits = 7;
constexpr int kOutputShift = 2 * kWeightBits - kRowBits;

bool hasNoNegativeWeights(const AxisWeights& axis)
{
    return std::none_of(axis.weight.begin(), axis.weight.end(), [](float w) { return w < 0.0f; });
}

// The weights of one output as Q14 integers summing to exactly 1 << 14; the rounding remainder goes to the
// largest weight, where it changes the result least.
void quantizeWeights(const float* weights, int taps, int* out)
{
    int sum = 0;
    int largest = 0;
    for (int t = 0; t < taps; ++t) {
        out[t] = int(std::lround(double(weights[t]) * (1 << kWeightBits)));
        sum += out[t];
        if (out[t] > out[largest]) {
            largest = t;
        }
    }
    out[largest] += (1 << kWeightBits) - sum;
}

// Two Q14 weights as one 32-bit word: broadcast, it is the (w0, w1) pattern `v_dotprod` multiplies interleaved
// pairs of 16-bit values by.
int32_t weightPair(int first, int second)
{
    return int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16));
}

// Column weights for the fixed-point row filter, in groups of four taps, each group as two pairs of weights.
// Where the source is at least one output's span wide, each output reads a run of 4 × groups adjacent pixels
// from offset[x] (repeated edge pixels folded into the pixel they repeat, unused pixels at weight zero), so a
// group is one 16-byte load; pairs are (w0, w2), (w1, w3). Narrower sources gather: offset holds a byte offset
// per tap (padding repeats the last tap at weight zero) and pairs are (w0, w1), (w2, w3).
struct FixedColumns {
    int groups = 0;
    bool adjacent = false;
    std::vector<int> offset;
    std::vector<int32_t> pair;
};

FixedColumns fixedColumns(const AxisWeights& columns, int outputs, int sourceLength)
{
    FixedColumns fixed;
    fixed.groups = (columns.taps + 3) / 4;
    const int span = fixed.groups * 4;
    fixed.adjacent = sourceLength >= span;
    fixed.offset.resize(size_t(outputs) * size_t(fixed.adjacent ? 1 : span));
    fixed.pair.resize(size_t(outputs) * size_t(span / 2));
    std::vector<int> quantized(static_cast<size_t>(columns.taps));
    std::vector<int> weights(static_cast<size_t>(span));
    for (int x = 0; x < outputs; ++x) {
        const int* indices = columns.index.data() + size_t(x) * columns.taps;
        quantizeWeights(columns.weight.data() + size_t(x) * columns.taps, columns.taps, quantized.data());
        std::fill(weights.begin(), weights.end(), 0);
        int32_t* pairs = fixed.pair.data() + size_t(x) * size_t(span / 2);
        if (fixed.adjacent) {
            int lowest = sourceLength - 1;
            for (int t = 0; t < columns.taps; ++t) {
                if (quantized[size_t(t)] != 0) {
                    lowest = std::min(lowest, indices[t]);
                }
            }
            const int first = std::min(lowest, sourceLength - span);
            for (int t = 0; t < columns.taps; ++t) {
                if (quantized[size_t(t)] != 0) {
                    weights[size_t(indices[t] - first)] += quantized[size_t(t)];
                }
            }
            fixed.offset[size_t(x)] = first * 4;
            for (int g = 0; g < fixed.groups; ++g) {
                const size_t at = size_t(g) * 4;
                pairs[2 * g] = weightPair(weights[at], weights[at + 2]);
                pairs[2 * g + 1] = weightPair(weights[at + 1], weights[at + 3]);
            }
        } else {
            std::copy(quantized.begin(), quantized.end(), weights.begin());
            for (int t = 0; t < span; ++t) {
                fixed.offset[size_t(x) * span + t] = indices[std::min(t, columns.taps - 1)] * 4;
            }
            for (int t = 0; t < span; t += 2) {
                pairs[t / 2] = weightPair(weights[size_t(t)], weights[size_t(t) + 1]);
            }
        }
    }
    return fixed;
}

uint32_t pixelWord(const uchar* in, int offset)
{
    uint32_t word;
    std::memcpy(&word, in + offset, sizeof word);
    return word;
}

// Pixels A, B (bytes 0–7 of `low`) and C, D (bytes 0–7 of `high`) interleaved channel by channel as 16-bit
// (A, C) and (B, D) pairs, each multiplied by its broadcast weight pair with `v_dotprod` (pmaddwd).
cv::v_int32x4 weightedQuad(const cv::v_uint8x16& low, const cv::v_uint8x16& high, const int32_t* pairs)
{
    cv::v_uint8x16 zipped;
    cv::v_uint8x16 unused;
    cv::v_zip(low, high, zipped, unused);
    cv::v_uint16x8 first;
    cv::v_uint16x8 second;
    cv::v_expand(zipped, first, second);
    return cv::v_dotprod(cv::v_reinterpret_as_s16(first), cv::v_reinterpret_as_s16(cv::v_setall_s32(pairs[0]))) +
           cv::v_dotprod(cv::v_reinterpret_as_s16(second), cv::v_reinterpret_as_s16(cv::v_setall_s32(pairs[1])));
}

// One output pixel of the row filter, in Q14, reading adjacent pixels.
inline cv::v_int32x4 adjacentPixelSum(const uchar* in, const FixedColumns& columns, int x)
{
    const int32_t* pairs = columns.pair.data() + size_t(x) * size_t(columns.groups) * 2;
    const uchar* run = in + columns.offset[size_t(x)];
    cv::v_int32x4 sum = cv::v_setzero_s32();
    for (int g = 0; g < columns.groups; ++g) {
        const cv::v_uint8x16 pixels = cv::v_load(run + size_t(g) * 16);
        sum += weightedQuad(pixels, cv::v_rotate_right<8>(pixels), pairs + 2 * g);
    }
    return sum;
}

// One output pixel of the row filter, in Q14, gathering its taps.
inline cv::v_int32x4 gatheredPixelSum(const uchar* in, const FixedColumns& columns, int x)
{
    const int32_t* pairs = columns.pair.data() + size_t(x) * size_t(columns.groups) * 2;
    const int* offsets = columns.offset.data() + size_t(x) * size_t(columns.groups) * 4;
    cv::v_int32x4 sum = cv::v_setzero_s32();
    for (int g = 0; g < columns.groups; ++g, offsets += 4) {
        // (t0, t2) and (t1, t3) zip to (t0, t1), (t2, t3): the order the gathered pairs are stored in.
        const cv::v_uint8x16 low(
            cv::v_reinterpret_as_u8(cv::v_uint32x4(pixelWord(in, offsets[0]), pixelWord(in, offsets[2]), 0, 0)));
        const cv::v_uint8x16 high(
            cv::v_reinterpret_as_u8(cv::v_uint32x4(pixelWord(in, offsets[1]), pixelWord(in, offsets[3]), 0, 0)));
        sum += weightedQuad(low, high, pairs + 2 * g);
    }
    return sum;
}

// One source row filtered to the output width as Q7 channels.
template <class PixelSum>
void filterRowFixed(const uchar* in, const FixedColumns& columns, int outputs, int16_t* out, PixelSum pixelSum)
{
    int x = 0;
    for (; x + 2 <= outputs; x += 2) {
        cv::v_store(out + size_t(x) * 4,
                    cv::v_rshr_pack<kWeightBits - kRowBits>(pixelSum(in, columns, x), pixelSum(in, columns, x + 1)));
    }
    if (x < outputs) {
        const cv::v_int32x4 sum = pixelSum(in, columns, x);
        cv::v_store_low(out + size_t(x) * 4, cv::v_rshr_pack<kWeightBits - kRowBits>(sum, sum));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The Q14 row-filter sums of output pixels x (low lane) and x + 1 (high lane), adjacent taps in one group of
// four: each 128-bit lane does what adjacentPixelSum does for one pixel.
__attribute__((target("avx2"))) inline __m256i twoAdjacentSums(const uchar* in, const FixedColumns& columns, int x)
{
    const __m256i pixels = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + columns.offset[size_t(x)]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + columns.offset[size_t(x) + 1])), 1);
    const __m256i zipped = _mm256_unpacklo_epi8(pixels, _mm256_srli_si256(pixels, 8));
    // (w0, w2) and (w1, w3) of pixel x, then of pixel x + 1.
    const __m256i pairs =
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.pair.data() + size_t(x) * 2)));
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi8(zipped, zero),
                          _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2))),
        _mm256_madd_epi16(_mm256_unpackhi_epi8(zipped, zero),
                          _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3))));
}

// Q14 sums to Q7, rounded half up (v_rshr_pack's shift).
__attribute__((target("avx2"))) inline __m256i toRowBits(__m256i sum)
{
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kWeightBits - kRowBits - 1))),
                             kWeightBits - kRowBits);
}

// filterRowFixed for adjacent taps in one group of four, two output pixels per 256-bit step; the same bytes as
// the 128-bit form.
__attribute__((target("avx2"))) void filterRowAdjacentAvx2(const uchar* in, const FixedColumns& columns, int outputs,
                                                           int16_t* out)
{
    int x = 0;
    for (; x + 4 <= outputs; x += 4) {
        // The pack leaves lanes (x, x + 2 | x + 1, x + 3); the permute puts them in order.
        const __m256i packed = _mm256_packs_epi32(toRowBits(twoAdjacentSums(in, columns, x)),
                                                  toRowBits(twoAdjacentSums(in, columns, x + 2)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; x < outputs; ++x) {
        const cv::v_int32x4 sum = adjacentPixelSum(in, columns, x);
        cv::v_store_low(out + size_t(x) * 4, cv::v_rshr_pack<kWeightBits - kRowBits>(sum, sum));
    }
}

#endif

void filterRowFixed(const uchar* in, const FixedColumns& columns, int outputs, int16_t* out)
{
#if defined(__x86_64__) || defined(__i386__)
    if (columns.adjacent && columns.groups == 1 && useWideVectors()) {
        filterRowAdjacentAvx2(in, columns, outputs, out);
        return;
    }
#endif
    // Lambdas rather than function pointers, so the per-pixel sum inlines.
    if (columns.adjacent) {
        filterRowFixed(in, columns, outputs, out,
                       [](const uchar* row, const FixedColumns& c, int x) { return adjacentPixelSum(row, c, x); });
    } else {
        filterRowFixed(in, columns, outputs, out,
                       [](const uchar* row, const FixedColumns& c, int x) { return gatheredPixelSum(row, c, x); });
    }
}

// Q21 sums of one pixel as bytes: alpha clamped to 0…255, colours to 0…alpha, rounded half up.
cv::v_int32x4 roundedFixedPixel(const cv::v_int32x4& sum)
{
    const cv::v_int32x4 zero = cv::v_setzero_s32();
    const cv::v_int32x4 alpha =
        cv::v_min(cv::v_max(cv::v_broadcast_element<3>(sum), zero), cv::v_setall_s32(255 << kOutputShift));
    const cv::v_int32x4 pixel = cv::v_min(cv::v_max(sum, zero), alpha);
    return (pixel + cv::v_setall_s32(1 << (kOutputShift - 1))) >> kOutputShift;
}

// Four pixels of Q21 sums as bytes, the same as `roundedFixedPixel` on each: rounding is monotonic, so rounding
// first and clamping after (0…255 by the saturating packs, colours to alpha byte-wise) gives the same bytes.
cv::v_uint8x16 clampedBytes(const cv::v_int32x4* sums)
{
    const cv::v_int32x4 half = cv::v_setall_s32(1 << (kOutputShift - 1));
    const cv::v_int16x8 first = cv::v_pack((sums[0] + half) >> kOutputShift, (sums[1] + half) >> kOutputShift);
    const cv::v_int16x8 second = cv::v_pack((sums[2] + half) >> kOutputShift, (sums[3] + half) >> kOutputShift);
    const cv::v_uint32x4 bytes = cv::v_reinterpret_as_u32(cv::v_pack_u(first, second));
    cv::v_uint32x4 alpha = bytes >> 24;
    alpha = alpha | (alpha << 8);
    alpha = alpha | (alpha << 16);
    return cv::v_min(cv::v_reinterpret_as_u8(bytes), cv::v_reinterpret_as_u8(alpha));
}

#if defined(__x86_64__) || defined(__i386__)
// combineRowsFixed for four pixels at `at` with 256-bit vectors: lanes hold pixels (x, x + 2) and (x + 1, x + 3)
// until the final permute; the same bytes as the 128-bit form.
__attribute__((target("avx2"))) void combineFourAvx2(const int16_t* const* rows, const int32_t* pairs, int pairCount,
                                                     size_t at, uchar* out)
{
    __m256i even = _mm256_setzero_si256(); // pixels x | x + 2
    __m256i odd = _mm256_setzero_si256();  // pixels x + 1 | x + 3
    for (int k = 0; k < pairCount; ++k) {
        const __m256i weights = _mm256_set1_epi32(pairs[k]);
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * k] + at));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * k + 1] + at));
        even = _mm256_add_epi32(even, _mm256_madd_epi16(_mm256_unpacklo_epi16(first, second), weights));
        odd = _mm256_add_epi32(odd, _mm256_madd_epi16(_mm256_unpackhi_epi16(first, second), weights));
    }
    const __m256i half = _mm256_set1_epi32(1 << (kOutputShift - 1));
    const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(even, half), kOutputShift),
                                             _mm256_srai_epi32(_mm256_add_epi32(odd, half), kOutputShift));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
    __m128i pixel = _mm256_castsi256_si128(bytes);
    // Colours clamped to alpha byte-wise, as clampedBytes does.
    __m128i alpha = _mm_srli_epi32(pixel, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_min_epu8(pixel, alpha));
}
#endif

// One output row from pairs of filtered rows (rows[2k], rows[2k + 1] weighted by pairs[k]).
void combineRowsFixed(const int16_t* const* rows, const int32_t* pairs, int pairCount, int pixels, uchar* out)
{
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (useWideVectors()) {
        for (; x + 4 <= pixels; x += 4) {
            combineFourAvx2(rows, pairs, pairCount, size_t(x) * 4, out);
        }
    }
#endif
    for (; x + 4 <= pixels; x += 4) {
        const size_t at = size_t(x) * 4;
        cv::v_int32x4 sums[4] = {cv::v_setzero_s32(), cv::v_setzero_s32(), cv::v_setzero_s32(), cv::v_setzero_s32()};
        for (int k = 0; k < pairCount; ++k) {
            const cv::v_int16x8 weights = cv::v_reinterpret_as_s16(cv::v_setall_s32(pairs[k]));
            for (int half = 0; half < 2; ++half) {
                cv::v_int16x8 low;
                cv::v_int16x8 high;
                cv::v_zip(cv::v_load(rows[2 * k] + at + size_t(half) * 8),
                          cv::v_load(rows[2 * k + 1] + at + size_t(half) * 8), low, high);
                sums[2 * half] += cv::v_dotprod(low, weights);
                sums[2 * half + 1] += cv::v_dotprod(high, weights);
            }
        }
        cv::v_store(out + at, clampedBytes(sums));
    }
    for (; x < pixels; ++x) {
        const size_t at = size_t(x) * 4;
        cv::v_int32x4 sum = cv::v_setzero_s32();
        for (int k = 0; k < pairCount; ++k) {
            cv::v_int16x8 low;
            cv::v_int16x8 high;
            cv::v_zip(cv::v_load_low(rows[2 * k] + at), cv::v_load_low(rows[2 * k + 1] + at), low, high);
            sum += cv::v_dotprod(low, cv::v_reinterpret_as_s16(cv::v_setall_s32(pairs[k])));
        }
        int values[4];
        cv::v_store(values, roundedFixedPixel(sum));
        for (int channel = 0; channel < 4; ++channel) {
            out[at + size_t(channel)] = uchar(values[channel]);
        }
    }
}

// The separable resampler in 16-bit fixed point, for weights that are all non-negative: same chunks as the
// float form, filtered rows kept as Q7 int16.
void resampleSeparableFixed(const cv::Mat& source, const AxisWeights& columnWeights, const AxisWeights& rows,
                            cv::Mat& target)
{
    constexpr int kChunkRows = 16;
    const FixedColumns columns = fixedColumns(columnWeights, target.cols, source.cols);
    const size_t rowValues = size_t(target.cols) * 4;
    image::parallelRows(target.rows, target.cols, [&](int firstRow, int endRow) {
        std::vector<int16_t> filtered;
        std::vector<const int16_t*> tapRows(size_t(rows.taps + 1));
        std::vector<int32_t> tapPairs(size_t(rows.taps + 1) / 2);
        std::vector<int> weights(size_t(rows.taps));
        for (int chunk = firstRow; chunk < endRow; chunk += kChunkRows) {
            const int chunkEnd = std::min(endRow, chunk + kChunkRows);
            const auto [low, high] = rowsRead(rows, chunk, chunkEnd);
            if (filtered.size() < size_t(high - low + 1) * rowValues) {
                filtered.resize(size_t(high - low + 1) * rowValues);
            }
            for (int k = low; k <= high; ++k) {
                filterRowFixed(source.ptr(k), columns, target.cols, filtered.data() + size_t(k - low) * rowValues);
            }
            for (int y = chunk; y < chunkEnd; ++y) {
                quantizeWeights(rows.weight.data() + size_t(y) * rows.taps, rows.taps, weights.data());
                int taps = 0;
                int pending = 0;
                for (int t = 0; t < rows.taps; ++t) {
                    if (weights[size_t(t)] != 0) {
                        tapRows[size_t(taps)] =
                            filtered.data() + size_t(rows.index[size_t(y) * rows.taps + t] - low) * rowValues;
                        if (taps % 2 == 0) {
                            pending = weights[size_t(t)];
                        } else {
                            tapPairs[size_t(taps / 2)] = weightPair(pending, weights[size_t(t)]);
                        }
                        ++taps;
                    }
                }
                if (taps % 2 == 1) {
                    // An odd tap pairs with itself at weight zero.
                    tapRows[size_t(taps)] = tapRows[size_t(taps) - 1];
                    tapPairs[size_t(taps / 2)] = weightPair(pending, 0);
                    ++taps;
                }
                combineRowsFixed(tapRows.data(), tapPairs.data(), taps / 2, target.cols, target.ptr(y));
            }
        }
    });
}

// Separable export resampler: rows first (into float rows of the output width), then columns. Output rows go
// in chunks small enough that the filtered source rows they read stay in cache.
void resampleSeparable(const cv::Mat& source, const QRectF& window, cv::Mat& target)
{
    constexpr int kChunkRows = 16;
    const AxisWeights columns = axisWeights(window.x(), window.width(), target.cols, source.cols);
    const AxisWeights rows = axisWeights(window.y(), window.height(), target.rows, source.rows);
    if (hasNoNegativeWeights(columns) && hasNoNegativeWeights(rows)) {
        resampleSeparableFixed(source, columns, rows, target);
        return;
    }
    const size_t rowFloats = size_t(target.cols) * 4;
    image::parallelRows(target.rows, target.cols, [&](int firstRow, int endRow) {
        std::vector<float> filtered;
        std::vector<const float*> tapRows(size_t(rows.taps));
        std::vector<cv::v_float32x4> tapWeights(size_t(rows.taps));
        for (int chunk = firstRow; chunk < endRow; chunk += kChunkRows) {
            const int chunkEnd = std::min(endRow, chunk + kChunkRows);
            const auto [low, high] = rowsRead(rows, chunk, chunkEnd);
            if (filtered.size() < size_t(high - low + 1) * rowFloats) {
                filtered.resize(size_t(high - low + 1) * rowFloats);
            }
            for (int k = low; k <= high; ++k) {
                filterRow(source.ptr(k), columns, target.cols, filtered.data() + size_t(k - low) * rowFloats);
            }
            for (int y = chunk; y < chunkEnd; ++y) {
                int taps = 0;
                for (int t = 0; t < rows.taps; ++t) {
                    const float w = rows.weight[size_t(y) * rows.taps + t];
                    if (w != 0.0f) {
                        tapRows[size_t(taps)] =
                            filtered.data() + size_t(rows.index[size_t(y) * rows.taps + t] - low) * rowFloats;
                        tapWeights[size_t(taps)] = cv::v_setall_f32(w);
                        ++taps;
                    }
                }
                combineRows(tapRows.data(), tapWeights.data(), taps, target.cols, target.ptr(y));
            }
        }
    });
}

// A source window finite, not empty and within the range the fixed-point maps can hold.
bool isUsableWindow(const QRectF& window)
{
    return std::isfinite(window.x()) && std::isfinite(window.y()) && std::isfinite(window.width()) &&
           std::isfinite(window.height()) && window.width() > 0 && window.height() > 0 && std::abs(window.x()) < 1e9 &&
           std::abs(window.y()) < 1e9 && window.width() < 1e9 && window.height() < 1e9;
}

// Destination pixel centre x + 0.5 → source coordinate windowX + (x + 0.5) × scaleX, in the pixel-centre
// convention of BilinearMap. One place, so the whole and its parts are drawn from the very same numbers.
BilinearMap bilinearMap(double windowX, double windowY, double scaleX, double scaleY)
{
    return BilinearMap{scaleX, windowX + 0.5 * scaleX - 0.5, scaleY, windowY + 0.5 * scaleY - 0.5};
}

} // namespace

void resample(ConstImageView source, const QRectF& sourceWindow, ImageView destination, ResampleQuality quality)
{
    if (destination.isEmpty()) {
        return;
    }
    Q_ASSERT(!overlaps(source, destination));
    cv::Mat target = image::toMat(destination);
    const bool usable = isUsableWindow(sourceWindow);
    if (source.isEmpty() || !usable) {
        target.setTo(cv::Scalar::all(0));
        return;
    }
    const cv::Mat whole = image::toMat(source);
    const double ratioX = sourceWindow.width() / destination.width;
    const double ratioY = sourceWindow.height() / destination.height;
    const int factorX = reductionFactor(ratioX);
    const int factorY = reductionFactor(ratioY);

    // A whole-pixel window reduced by whole numbers is a plain box average.
    const QRectF bounds(0, 0, source.width, source.height);
    if ((factorX > 1 || factorY > 1) && isWhole(sourceWindow.x()) && isWhole(sourceWindow.y()) && isWhole(ratioX) &&
        isWhole(ratioY) && bounds.contains(sourceWindow)) {
        const cv::Rect window(int(std::lround(sourceWindow.x())), int(std::lround(sourceWindow.y())),
                              int(std::lround(sourceWindow.width())), int(std::lround(sourceWindow.height())));
        cv::resize(whole(window), target, target.size(), 0, 0, cv::INTER_AREA);
        return;
    }

    if (quality == ResampleQuality::high) {
        resampleSeparable(whole, sourceWindow, target);
        return;
    }

    // 1. Whole-number area reduction of the part of the source around the window.
    cv::Mat base = whole;
    double originX = 0;
    double originY = 0;
    double cellWidth = 1;
    double cellHeight = 1;
    if (factorX > 1 || factorY > 1) {
        const AxisCells cellsX =
            cellsCovering(sourceWindow.left(), sourceWindow.right(), factorX, 2 * factorX, source.width);
        const AxisCells cellsY =
            cellsCovering(sourceWindow.top(), sourceWindow.bottom(), factorY, 2 * factorY, source.height);
        base.create(cellsY.count, cellsX.count, CV_8UC4);
        cv::resize(
            whole(cv::Rect(cellsX.start, cellsY.start, cellsX.count * cellsX.factor, cellsY.count * cellsY.factor)),
            base, base.size(), 0, 0, cv::INTER_AREA);
        originX = cellsX.start;
        originY = cellsY.start;
        cellWidth = cellsX.factor;
        cellHeight = cellsY.factor;
    }

    // 2. The window in pixels of `base`, and what is left of the scale.
    const double windowX = (sourceWindow.x() - originX) / cellWidth;
    const double windowY = (sourceWindow.y() - originY) / cellHeight;
    const double scaleX = sourceWindow.width() / cellWidth / destination.width;
    const double scaleY = sourceWindow.height() / cellHeight / destination.height;
    if (std::abs(scaleX - 1) < 1e-9 && std::abs(scaleY - 1) < 1e-9 && isWhole(windowX) && isWhole(windowY)) {
        const cv::Rect window(int(std::lround(windowX)), int(std::lround(windowY)), destination.width,
                              destination.height);
        if ((cv::Rect(0, 0, base.cols, base.rows) & window) == window) {
            base(window).copyTo(target);
            return;
        }
    }

    // 3. Destination pixel centre x + 0.5 → base coordinate windowX + (x + 0.5) × scaleX.
    const ConstImageView from(base.data, base.cols, base.rows, qsizetype(base.step));
    scaleBilinear(from, bilinearMap(windowX, windowY, scaleX, scaleY), QRect(QPoint(), destination.size()),
                  destination);
}

bool resamplePart(ConstImageView source, const QRectF& sourceWindow, QSize size, const QRect& part,
                  ImageView destination, ResampleQuality quality)
{
    if (size.isEmpty() || part.isEmpty() || !QRect(QPoint(), size).contains(part) ||
        destination.size() != part.size()) {
        return false;
    }
    Q_ASSERT(!overlaps(source, destination));
    cv::Mat target = image::toMat(destination);
    // The same tests, in the same order, as resample makes, so a part goes the way its whole goes.
    const bool usable = isUsableWindow(sourceWindow);
    if (source.isEmpty() || !usable) {
        target.setTo(cv::Scalar::all(0));
        return true;
    }
    const double ratioX = sourceWindow.width() / size.width();
    const double ratioY = sourceWindow.height() / size.height();
    if (quality != ResampleQuality::fast || reductionFactor(ratioX) > 1 || reductionFactor(ratioY) > 1) {
        return false;
    }
    const cv::Mat whole = image::toMat(source);
    const double windowX = sourceWindow.x();
    const double windowY = sourceWindow.y();
    const double scaleX = ratioX;
    const double scaleY = ratioY;
    if (std::abs(scaleX - 1) < 1e-9 && std::abs(scaleY - 1) < 1e-9 && isWhole(windowX) && isWhole(windowY)) {
        const cv::Rect window(int(std::lround(windowX)), int(std::lround(windowY)), size.width(), size.height());
        if ((cv::Rect(0, 0, whole.cols, whole.rows) & window) == window) {
            whole(cv::Rect(window.x + part.x(), window.y + part.y(), part.width(), part.height())).copyTo(target);
            return true;
        }
    }
    scaleBilinear(source, bilinearMap(windowX, windowY, scaleX, scaleY), part, destination);
    return true;
}

} // namespace vorlen
