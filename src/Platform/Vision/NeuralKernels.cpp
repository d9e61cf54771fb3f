#include "Platform/Vision/NeuralKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The eight-float vectors below never cross a call boundary the ABI governs (every helper is internal and inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vorlen::neural {

namespace {

void activate(float* values, std::size_t count, Activation activation)
{
    if (activation == Activation::relu) {
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = std::max(values[i], 0.0f);
        }
    } else if (activation == Activation::relu6) {
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = std::clamp(values[i], 0.0f, 6.0f);
        }
    }
}

// acc[0..n) += a × w[0..n)
inline void multiplyAdd(float* __restrict acc, float a, const float* __restrict w, int n)
{
    for (int i = 0; i < n; ++i) {
        acc[i] += a * w[i];
    }
}

// Eight floats handled as one value; the compiler maps it onto whatever vector registers the target has (two SSE
// registers, or one AVX register), without relying on it to vectorise the loops itself.
using Vec8 = float __attribute__((vector_size(32)));

inline Vec8 load8(const float* from)
{
    Vec8 value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

inline void store8(float* to, Vec8 value)
{
    std::memcpy(to, &value, sizeof value);
}

inline Vec8 splat8(float value)
{
    return Vec8{value, value, value, value, value, value, value, value};
}

// Four pixels × eight output channels of a 1×1 convolution, summed in registers over every input channel: each
// weight row is read once for four pixels.
inline void pointwiseBlock(const float* const* x, int inChannels, const float* weights, int outChannels,
                           const float* bias, float* const* o)
{
    const Vec8 start = bias ? load8(bias) : splat8(0.0f);
    Vec8 acc0 = start;
    Vec8 acc1 = start;
    Vec8 acc2 = start;
    Vec8 acc3 = start;
    for (int i = 0; i < inChannels; ++i) {
        const Vec8 w = load8(weights + static_cast<std::size_t>(i) * outChannels);
        acc0 += splat8(x[0][i]) * w;
        acc1 += splat8(x[1][i]) * w;
        acc2 += splat8(x[2][i]) * w;
        acc3 += splat8(x[3][i]) * w;
    }
    store8(o[0], acc0);
    store8(o[1], acc1);
    store8(o[2], acc2);
    store8(o[3], acc3);
}

// A 1×1 convolution over `pixels` pixels.
void pointwise(const float* __restrict in, int pixels, int inChannels, const float* __restrict weights,
               const float* bias, float* __restrict out, int outChannels)
{
    constexpr int kBlock = 8;
    int p = 0;
    for (; p + 4 <= pixels; p += 4) {
        const float* x[4];
        float* o[4];
        for (int j = 0; j < 4; ++j) {
            x[j] = in + static_cast<std::size_t>(p + j) * inChannels;
            o[j] = out + static_cast<std::size_t>(p + j) * outChannels;
        }
        int c = 0;
        for (; c + kBlock <= outChannels; c += kBlock) {
            float* shifted[4] = {o[0] + c, o[1] + c, o[2] + c, o[3] + c};
            pointwiseBlock(x, inChannels, weights + c, outChannels, bias ? bias + c : nullptr, shifted);
        }
        for (; c < outChannels; ++c) {
            for (int j = 0; j < 4; ++j) {
                float sum = bias ? bias[c] : 0.0f;
                for (int i = 0; i < inChannels; ++i) {
                    sum += x[j][i] * weights[static_cast<std::size_t>(i) * outChannels + c];
                }
                o[j][c] = sum;
            }
        }
    }
    for (; p < pixels; ++p) {
        float* o = out + static_cast<std::size_t>(p) * outChannels;
        for (int c = 0; c < outChannels; ++c) {
            o[c] = bias ? bias[c] : 0.0f;
        }
        const float* x = in + static_cast<std::size_t>(p) * inChannels;
        for (int i = 0; i < inChannels; ++i) {
            multiplyAdd(o, x[i], weights + static_cast<std::size_t>(i) * outChannels, outChannels);
        }
    }
}

} // namespace

void convolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window, float* out,
                 Dims outDims, Activation activation)
{
    const int inChannels = inDims.channels;
    const int outChannels = outDims.channels;
    if (window.kernelHeight == 1 && window.kernelWidth == 1 && window.strideHeight == 1 && window.strideWidth == 1 &&
        window.padTop == 0 && window.padLeft == 0 && inDims.height == outDims.height && inDims.width == outDims.width) {
        pointwise(in, inDims.height * inDims.width, inChannels, weights, bias, out, outChannels);
        activate(out, outDims.count(), activation);
        return;
    }
    const std::size_t tapSize = static_cast<std::size_t>(inChannels) * outChannels;
    constexpr int kBlock = 8;
    for (int oy = 0; oy < outDims.height; ++oy) {
        for (int ox = 0; ox < outDims.width; ++ox) {
            float* o = out + (static_cast<std::size_t>(oy) * outDims.width + ox) * outChannels;
            // The taps inside the input, found once for all channel blocks.
            const float* pixels[64];
            const float* taps[64];
            int tapCount = 0;
            for (int ky = 0; ky < window.kernelHeight; ++ky) {
                const int iy = oy * window.strideHeight - window.padTop + ky;
                if (iy < 0 || iy >= inDims.height) {
                    continue;
                }
                for (int kx = 0; kx < window.kernelWidth; ++kx) {
                    const int ix = ox * window.strideWidth - window.padLeft + kx;
                    if (ix < 0 || ix >= inDims.width || tapCount == 64) {
                        continue;
                    }
                    pixels[tapCount] = in + (static_cast<std::size_t>(iy) * inDims.width + ix) * inChannels;
                    taps[tapCount] = weights + (static_cast<std::size_t>(ky) * window.kernelWidth + kx) * tapSize;
                    ++tapCount;
                }
            }
            int c = 0;
            // Eight output channels at a time, summed in registers.
            for (; c + kBlock <= outChannels; c += kBlock) {
                Vec8 acc = bias ? load8(bias + c) : splat8(0.0f);
                for (int t = 0; t < tapCount; ++t) {
                    const float* x = pixels[t];
                    const float* w = taps[t] + c;
                    for (int i = 0; i < inChannels; ++i) {
                        acc += splat8(x[i]) * load8(w + static_cast<std::size_t>(i) * outChannels);
                    }
                }
                store8(o + c, acc);
            }
            for (; c < outChannels; ++c) {
                float sum = bias ? bias[c] : 0.0f;
                for (int t = 0; t < tapCount; ++t) {
                    for (int i = 0; i < inChannels; ++i) {
                        sum += pixels[t][i] * taps[t][static_cast<std::size_t>(i) * outChannels + c];
                    }
                }
                o[c] = sum;
            }
        }
    }
    activate(out, outDims.count(), activation);
}

void depthwiseConvolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window,
                          float* out, Dims outDims, Activation activation)
{
    const int channels = inDims.channels;
    for (int oy = 0; oy < outDims.height; ++oy) {
        for (int ox = 0; ox < outDims.width; ++ox) {
            float* __restrict o = out + (static_cast<std::size_t>(oy) * outDims.width + ox) * channels;
            for (int c = 0; c < channels; ++c) {
                o[c] = bias ? bias[c] : 0.0f;
            }
            for (int ky = 0; ky < window.kernelHeight; ++ky) {
                const int iy = oy * window.strideHeight - window.padTop + ky;
                if (iy < 0 || iy >= inDims.height) {
                    continue;
                }
                for (int kx = 0; kx < window.kernelWidth; ++kx) {
                    const int ix = ox * window.strideWidth - window.padLeft + kx;
                    if (ix < 0 || ix >= inDims.width) {
                        continue;
                    }
                    const float* __restrict x = in + (static_cast<std::size_t>(iy) * inDims.width + ix) * channels;
                    const float* __restrict w =
                        weights + (static_cast<std::size_t>(ky) * window.kernelWidth + kx) * channels;
                    for (int c = 0; c < channels; ++c) {
                        o[c] += x[c] * w[c];
                    }
                }
            }
        }
    }
    activate(out, outDims.count(), activation);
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
