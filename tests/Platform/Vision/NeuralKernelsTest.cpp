/*
 * Compares the neural kernels with arithmetic simple enough to check by eye. Convolutions get
 * seeded random input, weights and bias, and their output is held against referenceConvolution,
 * first with the processor's best loops and then with the portable ones. The transposed
 * convolution is checked against a formula per output pixel, and resizing, activations, pooling
 * and multiplication against values worked out by hand. Pictures and tensors are flat float
 * vectors with rows first, then columns, then channels.
 */
#include "Platform/Vision/NeuralKernels.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace vorlen::neural {
namespace {

// Values lie in [-1, 1). The same seed gives the same values on each run, so a failing case can be
// repeated; the callers use different seeds for input, weights and bias so that these do not
// mirror one another.
std::vector<float> randomValues(std::size_t count, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<float> values(count);
    for (float& value : values) {
        value = float(random.generateDouble() * 2 - 1);
    }
    return values;
}

// The convolution written out plainly: weights [kh][kw][in][out], zero outside the input.
std::vector<float> referenceConvolution(const std::vector<float>& in, Dims inDims, const std::vector<float>& weights,
                                        const std::vector<float>& bias, Window w, Dims outDims, bool depthwise)
{
    std::vector<float> out(outDims.count());
    for (int oy = 0; oy < outDims.height; ++oy) {
        for (int ox = 0; ox < outDims.width; ++ox) {
            for (int o = 0; o < outDims.channels; ++o) {
                // Summed in double and narrowed once at the end, so the reference adds almost no
                // rounding of its own to the tolerance the test allows.
                double sum = bias[std::size_t(o)];
                for (int ky = 0; ky < w.kernelHeight; ++ky) {
                    for (int kx = 0; kx < w.kernelWidth; ++kx) {
                        // Maps an output row and a kernel row to an input row, which may fall
                        // outside. With 7 input rows, stride 2 and padding 1, output row 3 and
                        // kernel row 2 give 3 * 2 - 1 + 2 = 7, one past the last row, so that tap
                        // adds nothing.
                        const int iy = oy * w.strideHeight - w.padTop + ky;
                        const int ix = ox * w.strideWidth - w.padLeft + kx;
                        if (iy < 0 || ix < 0 || iy >= inDims.height || ix >= inDims.width) {
                            continue;
                        }
                        // Index of the pixel's first channel. The range check above has to come
                        // first, because a negative iy would turn into a huge std::size_t.
                        const auto pixel = (std::size_t(iy) * inDims.width + ix) * inDims.channels;
                        const auto tap = std::size_t(ky * w.kernelWidth + kx);
                        if (depthwise) {
                            // Output channel o reads input channel o alone, so a depthwise case
                            // needs equal channel counts on both sides.
                            sum += in[pixel + o] * weights[tap * outDims.channels + o];
                        } else {
                            for (int i = 0; i < inDims.channels; ++i) {
                                // The output channel varies fastest in the weights. With 4 input
                                // and 8 output channels, tap 4, i = 1 and o = 2 read weight (4 * 4
                                // + 1) * 8 + 2 = 138.
                                sum += in[pixel + i] * weights[(tap * inDims.channels + i) * outDims.channels + o];
                            }
                        }
                    }
                }
                out[(std::size_t(oy) * outDims.width + ox) * outDims.channels + o] = float(sum);
            }
        }
    }
    return out;
}

TEST(NeuralKernels, ConvolutionsMatchThePlainSum)
{
    // Dims are height, width, channels; a Window is kernel, stride, then top and left padding.
    // Bottom and right padding follow from the output size: 8 rows at stride 2 with no top padding
    // give 4 output rows, and the last one covers input rows 6 to 8, where row 8 counts as zero.
    const struct {
        const char* name;
        Dims in;
        Dims out;
        Window window;
        bool depthwise;
    } cases[] = {
        {"1x1, pixel count not a multiple of four", {3, 7, 5}, {3, 7, 9}, {1, 1, 1, 1, 0, 0}, false},
        {"3x3 same", {6, 5, 4}, {6, 5, 8}, {3, 3, 1, 1, 1, 1}, false},
        {"3x3 stride 2 same (odd size)", {7, 9, 3}, {4, 5, 16}, {3, 3, 2, 2, 1, 1}, false},
        {"3x3 stride 2 same (even size)", {8, 8, 3}, {4, 4, 6}, {3, 3, 2, 2, 0, 0}, false},
        {"depthwise 3x3", {5, 6, 12}, {5, 6, 12}, {3, 3, 1, 1, 1, 1}, true},
        {"depthwise 5x5 stride 2", {9, 8, 7}, {5, 4, 7}, {5, 5, 2, 2, 2, 1}, true},
    };
    for (const bool portable : {false, true}) {
        // The switch outlives this call and affects the kernels from then on, which is why the
        // test turns it off again after the loops.
        usePortableLoopsForTesting(portable);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(portable ? "portable loops" : "the processor's best loops");
            const std::vector<float> in = randomValues(c.in.count(), 1);
            const std::size_t taps = std::size_t(c.window.kernelHeight * c.window.kernelWidth);
            // One weight per tap and channel for depthwise, one per tap, input and output channel
            // otherwise: 3 * 3 * 12 = 108 for the first depthwise case, 3 * 3 * 4 * 8 = 288 for
            // the plain 3x3 one.
            const std::vector<float> weights =
                randomValues(c.depthwise ? taps * c.out.channels : taps * c.in.channels * c.out.channels, 2);
            const std::vector<float> bias = randomValues(std::size_t(c.out.channels), 3);
            // The filler shows up elements the kernel never writes. The largest sum in these cases
            // has 36 products plus a bias, each at most 1 in size, so no expected value comes near
            // 99.
            std::vector<float> out(c.out.count(), 99.0f);
            if (c.depthwise) {
                depthwiseConvolution(in.data(), c.in, weights.data(), bias.data(), c.window, out.data(), c.out,
                                     Activation::none);
            } else {
                convolution(in.data(), c.in, weights.data(), bias.data(), c.window, out.data(), c.out,
                            Activation::none);
            }
            const std::vector<float> expected =
                referenceConvolution(in, c.in, weights, bias, c.window, c.out, c.depthwise);
            for (std::size_t i = 0; i < out.size(); ++i) {
                ASSERT_NEAR(out[i], expected[i], 1e-4) << i;
            }
        }
    }
    usePortableLoopsForTesting(false);
}

TEST(NeuralKernels, TransposedConvolutionSpreadsEachPixelOverItsKernel)
{
    // A 2 × 2 kernel at stride 2: every input pixel becomes a 2 × 2 block, weighted per kernel tap, plus the bias.
    const Dims in{2, 3, 2};
    const Dims out{4, 6, 1};
    const std::vector<float> input = randomValues(in.count(), 5);
    const std::vector<float> weights = {1, 2, 3, 4, 5, 6, 7, 8}; // [ky][kx][in][out]
    const float bias = 0.25f;
    std::vector<float> result(out.count());
    transposedConvolution(input.data(), in, weights.data(), &bias, Window{2, 2, 2, 2, 0, 0}, result.data(), out);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Dividing by the stride finds the input pixel and the remainder finds the tap; both
            // are then doubled for the two input channels. Output x = 5, y = 3 comes from input
            // row 1, column 2, so pixel is (1 * 3 + 2) * 2 = 10, and tap is (1 * 2 + 1) * 2 = 6,
            // the weights 7 and 8.
            const auto pixel = (std::size_t(y / 2) * in.width + x / 2) * 2;
            const auto tap = std::size_t((y % 2) * 2 + x % 2) * 2;
            const float expected = bias + input[pixel] * weights[tap] + input[pixel + 1] * weights[tap + 1];
            EXPECT_NEAR(result[std::size_t(y) * out.width + x], expected, 1e-5) << x << "," << y;
        }
    }
}

TEST(NeuralKernels, ResizingDoublesWithHalfPixelCentres)
{
    // One row 0, 10, 20 doubled: half-pixel centres put output samples at −0.25, 0.25, 0.75, … of the input,
    // clamped at the ends.
    const std::vector<float> in = {0, 10, 20};
    std::vector<float> out(6);
    resizeBilinear(in.data(), Dims{1, 3, 1}, out.data(), Dims{1, 6, 1}, false, true);
    // Output sample 1 sits at (1 + 0.5) / 2 - 0.5 = 0.25, a quarter of the way from 0 to 10, hence
    // 2.5. Sample 5 would sit at 2.25 and is clamped to the last input, 20.
    const std::vector<float> expected = {0, 2.5, 7.5, 12.5, 17.5, 20};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i], expected[i], 1e-5) << i;
    }
    // With the two flags swapped, the first and last samples of both rows line up. The step is (3
    // - 1) / (6 - 1) = 0.4, so sample 1 is 4 and sample 5 is exactly the last input.
    resizeBilinear(in.data(), Dims{1, 3, 1}, out.data(), Dims{1, 6, 1}, true, false);
    EXPECT_NEAR(out[5], 20, 1e-5);
    EXPECT_NEAR(out[1], 4, 1e-5);
}

TEST(NeuralKernels, ActivationsAndPooling)
{
    const std::vector<float> in = {-4, -1, 0, 2, 5};
    std::vector<float> out(in.size());
    hardSwish(in.data(), out.data(), in.size());
    // The function is x * min(max(x + 3, 0), 6) / 6. The inputs cover its three ranges: -4 gives
    // 0, -1 gives -1 * 2 / 6, and 5 comes through unchanged.
    const std::vector<float> swished = {0, -1.0f / 3, 0, 2 * 5 / 6.0f, 5};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i], swished[i], 1e-6) << i;
    }
    relu(in.data(), out.data(), in.size());
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 2, 5}));
    logistic(in.data(), out.data(), in.size());
    EXPECT_NEAR(out[2], 0.5, 1e-6);
    EXPECT_NEAR(out[4], 1 / (1 + std::exp(-5.0)), 1e-6);

    const std::vector<float> picture = {1, 10, 3, 30, 5, 50, 7, 70}; // 2 × 2 pixels, 2 channels
    std::vector<float> mean(2);
    globalAverage(picture.data(), Dims{2, 2, 2}, mean.data());
    // Channels are averaged apart: (1 + 3 + 5 + 7) / 4 and (10 + 30 + 50 + 70) / 4. These sums and
    // quotients are exact in float, so equality can be asked for.
    EXPECT_EQ(mean, (std::vector<float>{4, 40}));
    std::vector<float> scaled(picture.size());
    // The negative factor makes the whole second channel negative before the activation. The zeros
    // expected below therefore show that relu is applied to the product and not to the input.
    const std::vector<float> perChannel = {2, -1};
    multiply(picture.data(), Dims{2, 2, 2}, perChannel.data(), true, scaled.data(), Activation::relu);
    EXPECT_EQ(scaled, (std::vector<float>{2, 0, 6, 0, 10, 0, 14, 0}));
}

} // namespace
} // namespace vorlen::neural
