#include "Platform/Vision/NeuralKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace vorlen::neural {

namespace portable {
#include "Platform/Vision/ConvolutionLoops.inc"
} // namespace portable

#ifdef VORLEN_AVX2_KERNELS
// NeuralKernelsAvx2.cpp: the same loops built for AVX2 and FMA.
namespace avx2 {
void convolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window, float* out,
                 Dims outDims, Activation activation);
void depthwiseConvolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window,
                          float* out, Dims outDims, Activation activation);
} // namespace avx2
#endif

namespace {

using portable::activate;
using portable::multiplyAdd;

std::atomic<bool> portableOnly = false;

bool hasAvx2()
{
#ifdef VORLEN_AVX2_KERNELS
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has && !portableOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace

void usePortableLoopsForTesting(bool portable)
{
    portableOnly = portable;
}

void convolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window, float* out,
                 Dims outDims, Activation activation)
{
#ifdef VORLEN_AVX2_KERNELS
    if (hasAvx2()) {
        avx2::convolution(in, inDims, weights, bias, window, out, outDims, activation);
        return;
    }
#endif
    portable::convolution(in, inDims, weights, bias, window, out, outDims, activation);
}

void depthwiseConvolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window,
                          float* out, Dims outDims, Activation activation)
{
#ifdef VORLEN_AVX2_KERNELS
    if (hasAvx2()) {
        avx2::depthwiseConvolution(in, inDims, weights, bias, window, out, outDims, activation);
        return;
    }
#endif
    portable::depthwiseConvolution(in, inDims, weights, bias, window, out, outDims, activation);
}

void transposedConvolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window,
                           float* out, Dims outDims)
{
    const int inChannels = inDims.channels;
    const int outChannels = outDims.channels;
    for (std::size_t p = 0; p < static_cast<std::size_t>(outDims.height) * outDims.width; ++p) {
        for (int c = 0; c < outChannels; ++c) {
            out[p * outChannels + c] = bias ? bias[c] : 0.0f;
        }
    }
    const std::size_t tapSize = static_cast<std::size_t>(inChannels) * outChannels;
    for (int iy = 0; iy < inDims.height; ++iy) {
        for (int ix = 0; ix < inDims.width; ++ix) {
            const float* x = in + (static_cast<std::size_t>(iy) * inDims.width + ix) * inChannels;
            for (int ky = 0; ky < window.kernelHeight; ++ky) {
                const int oy = iy * window.strideHeight - window.padTop + ky;
                if (oy < 0 || oy >= outDims.height) {
                    continue;
                }
                for (int kx = 0; kx < window.kernelWidth; ++kx) {
                    const int ox = ix * window.strideWidth - window.padLeft + kx;
                    if (ox < 0 || ox >= outDims.width) {
                        continue;
                    }
                    float* o = out + (static_cast<std::size_t>(oy) * outDims.width + ox) * outChannels;
                    const float* w = weights + (static_cast<std::size_t>(ky) * window.kernelWidth + kx) * tapSize;
                    if (outChannels == 1) {
                        // A mask: one dot product over the input channels, in four partial sums.
                        float partial[4] = {0, 0, 0, 0};
                        int i = 0;
                        for (; i + 4 <= inChannels; i += 4) {
                            for (int k = 0; k < 4; ++k) {
                                partial[k] += x[i + k] * w[i + k];
                            }
                        }
                        for (; i < inChannels; ++i) {
                            partial[0] += x[i] * w[i];
                        }
                        o[0] += (partial[0] + partial[1]) + (partial[2] + partial[3]);
                        continue;
                    }
                    for (int i = 0; i < inChannels; ++i) {
                        multiplyAdd(o, x[i], w + static_cast<std::size_t>(i) * outChannels, outChannels);
                    }
                }
            }
        }
    }
}

void add(const float* a, const float* b, float* out, std::size_t count, Activation activation)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = a[i] + b[i];
    }
    activate(out, count, activation);
}

void multiply(const float* a, Dims dims, const float* b, bool bChannelsOnly, float* out, Activation activation)
{
    if (bChannelsOnly) {
        const std::size_t pixels = static_cast<std::size_t>(dims.height) * dims.width;
        for (std::size_t p = 0; p < pixels; ++p) {
            const float* __restrict x = a + p * dims.channels;
            float* __restrict o = out + p * dims.channels;
            for (int c = 0; c < dims.channels; ++c) {
                o[c] = x[c] * b[c];
            }
        }
    } else {
        for (std::size_t i = 0; i < dims.count(); ++i) {
            out[i] = a[i] * b[i];
        }
    }
    activate(out, dims.count(), activation);
}

void relu(const float* in, float* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = std::max(in[i], 0.0f);
    }
}

void hardSwish(const float* in, float* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = in[i] * std::clamp(in[i] + 3.0f, 0.0f, 6.0f) * (1.0f / 6.0f);
    }
}

void logistic(const float* in, float* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = 1.0f / (1.0f + std::exp(-in[i]));
    }
}

void globalAverage(const float* in, Dims dims, float* out)
{
    std::fill(out, out + dims.channels, 0.0f);
    const std::size_t pixels = static_cast<std::size_t>(dims.height) * dims.width;
    for (std::size_t p = 0; p < pixels; ++p) {
        const float* __restrict x = in + p * dims.channels;
        for (int c = 0; c < dims.channels; ++c) {
            out[c] += x[c];
        }
    }
    const float scale = pixels > 0 ? 1.0f / static_cast<float>(pixels) : 0.0f;
    for (int c = 0; c < dims.channels; ++c) {
        out[c] *= scale;
    }
}

void resizeBilinear(const float* in, Dims inDims, float* out, Dims outDims, bool alignCorners, bool halfPixelCenters)
{
    const auto scaleOf = [&](int inSize, int outSize) {
        return alignCorners && outSize > 1 ? static_cast<float>(inSize - 1) / static_cast<float>(outSize - 1)
                                           : static_cast<float>(inSize) / static_cast<float>(outSize);
    };
    struct Tap {
        int low;
        int high;
        float fraction;
    };
    // The lower and upper source index and the weight of the upper one, as TensorFlow Lite's reference works
    // them out (the lower index clamped to 0 while the fraction keeps the unclamped position).
    const auto taps = [&](int inSize, int outSize) {
        const float scale = scaleOf(inSize, outSize);
        std::vector<Tap> list(static_cast<std::size_t>(outSize));
        for (int o = 0; o < outSize; ++o) {
            const float position =
                halfPixelCenters ? (static_cast<float>(o) + 0.5f) * scale - 0.5f : static_cast<float>(o) * scale;
            const float floorValue = std::floor(position);
            const int low = std::max(static_cast<int>(floorValue), 0);
            const int high = std::min(static_cast<int>(std::ceil(position)), inSize - 1);
            list[static_cast<std::size_t>(o)] = Tap{low, high, position - static_cast<float>(low)};
        }
        return list;
    };
    const std::vector<Tap> rows = taps(inDims.height, outDims.height);
    const std::vector<Tap> columns = taps(inDims.width, outDims.width);
    const int channels = inDims.channels;
    for (int oy = 0; oy < outDims.height; ++oy) {
        const Tap& row = rows[static_cast<std::size_t>(oy)];
        const float* top = in + static_cast<std::size_t>(row.low) * inDims.width * channels;
        const float* bottom = in + static_cast<std::size_t>(row.high) * inDims.width * channels;
        for (int ox = 0; ox < outDims.width; ++ox) {
            const Tap& column = columns[static_cast<std::size_t>(ox)];
            const float* __restrict tl = top + static_cast<std::size_t>(column.low) * channels;
            const float* __restrict tr = top + static_cast<std::size_t>(column.high) * channels;
            const float* __restrict bl = bottom + static_cast<std::size_t>(column.low) * channels;
            const float* __restrict br = bottom + static_cast<std::size_t>(column.high) * channels;
            float* __restrict o = out + (static_cast<std::size_t>(oy) * outDims.width + ox) * channels;
            const float fy = row.fraction;
            const float fx = column.fraction;
            for (int c = 0; c < channels; ++c) {
                o[c] = tl[c] * (1 - fy) * (1 - fx) + tr[c] * (1 - fy) * fx + bl[c] * fy * (1 - fx) + br[c] * fy * fx;
            }
        }
    }
}

} // namespace vorlen::neural
