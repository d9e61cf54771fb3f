#pragma once

#include <cstddef>

namespace vorlen::neural {

// The loops of a small convolutional network over float pictures stored height × width × channels (one batch),
// written so that the compiler vectorises the innermost loop over channels. One thread; no allocation.

// A picture's height, width and channel count.
struct Dims {
    int height = 0;
    int width = 0;
    int channels = 0;

    std::size_t count() const
    {
        return static_cast<std::size_t>(height) * static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    }
};

enum class Activation { none, relu, relu6 };

// Where a kernel window starts relative to the input and how far it steps.
struct Window {
    int kernelHeight = 1;
    int kernelWidth = 1;
    int strideHeight = 1;
    int strideWidth = 1;
    int padTop = 0;
    int padLeft = 0;
};

// out = activation(bias + Σ in × weights). `weights` is kernelHeight × kernelWidth × in.channels × out.channels;
// taps outside the input count as zero.
void convolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window, float* out,
                 Dims outDims, Activation activation);

// Each channel convolved with its own kernel: `weights` is kernelHeight × kernelWidth × channels, and in and out
// have the same channel count.
void depthwiseConvolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window,
                          float* out, Dims outDims, Activation activation);

// The transposed convolution: every input pixel adds its weighted kernel into the output at stride steps, less
// the padding; `weights` is kernelHeight × kernelWidth × in.channels × out.channels. out starts at the bias.
void transposedConvolution(const float* in, Dims inDims, const float* weights, const float* bias, Window window,
                           float* out, Dims outDims);

// out[i] = a[i] + b[i] over `count` values, then the activation.
void add(const float* a, const float* b, float* out, std::size_t count, Activation activation);

// out = a × b, where b is either as large as a or one value per channel (`bChannelsOnly`).
void multiply(const float* a, Dims dims, const float* b, bool bChannelsOnly, float* out, Activation activation);

void relu(const float* in, float* out, std::size_t count);
void hardSwish(const float* in, float* out, std::size_t count);
void logistic(const float* in, float* out, std::size_t count);

// The mean of every channel over the whole picture: out holds dims.channels values.
void globalAverage(const float* in, Dims dims, float* out);

// Bilinear resampling to outDims (same channels), with TensorFlow's corner conventions.
void resizeBilinear(const float* in, Dims inDims, float* out, Dims outDims, bool alignCorners, bool halfPixelCenters);

// Makes the convolutions use their portable loops even on processors with AVX2 (true), or choose again (false).
void usePortableLoopsForTesting(bool portable);

} // namespace vorlen::neural
