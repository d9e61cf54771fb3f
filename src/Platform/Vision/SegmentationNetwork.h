#pragma once

#include "Base/Result.h"
#include "Platform/Vision/NeuralKernels.h"
#include "Platform/Vision/TfliteModel.h"

#include <memory>
#include <vector>

namespace vorlen {

// A person-segmentation network read from a TensorFlow Lite model, run on the CPU by the kernels of
// NeuralKernels: one RGB input picture (values 0…1) in, one map of person probabilities (0…1) out, both at the
// model's own size. Knows the operators of small mobile segmentation models (convolutions, depthwise
// convolutions, pooling, resizing, the usual activations, float16 weights and the transposed-convolution custom
// operator); a model using anything else, or whose shapes do not add up, is refused when built.
// Thread: one thread at a time (run() writes the network's own buffers).
class SegmentationNetwork {
public:
    // Prepares `model` to run: weights converted to float and reordered, every shape checked. Fails with
    // Error::Code::unsupported for an operator or layout it cannot run, and with Error::Code::decoding for
    // inconsistent shapes or weight sizes; the message names `source`.
    static Result<SegmentationNetwork> build(const TfliteModel& model, const QString& source);

    SegmentationNetwork(SegmentationNetwork&&) noexcept;
    SegmentationNetwork& operator=(SegmentationNetwork&&) noexcept;
    ~SegmentationNetwork();

    int inputWidth() const;
    int inputHeight() const;

    // The input picture to fill before run(): inputHeight() × inputWidth() × 3 floats, RGB 0…1.
    float* input();

    // Runs the network; the result is inputHeight() × inputWidth() probabilities. Never fails once built.
    const float* run();

    // The prepared steps and buffers; defined and used only inside SegmentationNetwork.cpp.
    struct Plan;

private:
    explicit SegmentationNetwork(std::unique_ptr<Plan> plan);
    std::unique_ptr<Plan> plan_;
};

} // namespace vorlen
