#include "Platform/Vision/SegmentationNetwork.h"

#include <cstring>
#include <optional>

namespace vorlen {

using neural::Dims;
using neural::Window;

namespace {

float halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    std::uint32_t exponent = (half >> 10) & 0x1fu;
    std::uint32_t mantissa = half & 0x3ffu;
    std::uint32_t bits = 0;
    if (exponent == 0) {
        if (mantissa != 0) {
            // Subnormal: shift until the leading one becomes the implicit bit.
            exponent = 127 - 15 + 1;
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
        } else {
            bits = sign;
        }
    } else if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

enum class Kind { convolution, depthwise, transposed, add, multiply, relu, hardSwish, logistic, average, resize };

struct Step {
    Kind kind = Kind::relu;
    int input = -1;
    int other = -1; // second operand of add and multiply
    int output = -1;
    Dims inDims;
    Dims outDims;
    Window window;
    neural::Activation activation = neural::Activation::none;
    std::vector<float> weights; // reordered for the kernel
    std::vector<float> bias;
    bool channelsOnly = false;
    bool alignCorners = false;
    bool halfPixelCenters = false;
};

} // namespace

struct SegmentationNetwork::Plan {
    std::vector<Step> steps;
    std::vector<std::vector<float>> values;               // per tensor: computed activations or constant floats
    std::vector<std::pair<int, std::size_t>> activations; // tensors run() computes, and their sizes
    bool isAllocated = false;
    int input = -1;
    int output = -1;
    Dims inputDims;
};

namespace {

class Builder {
public:
    Builder(const TfliteModel& model, const QString& source) : model_(model), source_(source) {}

    Result<std::unique_ptr<SegmentationNetwork::Plan>> build();

private:
    Error unsupported(const QString& why) const
    {
        return Error::make(
            Error::Code::unsupported,
            QStringLiteral("The segmentation model %1 cannot be run: %2.").arg(quotedForMessage(source_), why));
    }
    Error damaged(const QString& why) const
    {
        return Error::make(
            Error::Code::decoding,
            QStringLiteral("The segmentation model %1 is damaged: %2.").arg(quotedForMessage(source_), why));
    }

    const TfliteTensor& tensor(int index) const { return model_.tensors[static_cast<std::size_t>(index)]; }

    // The tensor's shape as a picture: [1, H, W, C], or [1, C] / [C] for one value per channel.
    std::optional<Dims> dimsOf(int index) const
    {
        const std::vector<int>& shape = tensor(index).shape;
        if (tensor(index).elementCount() == 0) {
            return std::nullopt;
        }
        if (shape.size() == 4 && shape[0] == 1) {
            return Dims{shape[1], shape[2], shape[3]};
        }
        if (shape.size() == 2 && shape[0] == 1) {
            return Dims{1, 1, shape[1]};
        }
        return std::nullopt;
    }

    // A constant float tensor (float32 data, or the float16 data a dequantise step turned into floats).
    const std::vector<float>* constant(int index) const
    {
        if (index < 0 || !isConstant_[static_cast<std::size_t>(index)]) {
            return nullptr;
        }
        return &plan_->values[static_cast<std::size_t>(index)];
    }

    Result<void> readConstants();
    Result<void> addOperator(const TfliteOperator& op, int number);
    Result<void> addConvolution(const TfliteOperator& op, Kind kind, const QString& where);
    Result<Dims> activationDims(int index, const QString& where);

    const TfliteModel& model_;
    QString source_;
    std::unique_ptr<SegmentationNetwork::Plan> plan_ = std::make_unique<SegmentationNetwork::Plan>();
    std::vector<bool> isConstant_;
    std::vector<bool> isReady_;
    std::vector<int> dequantised_; // per tensor: the float16 tensor it was dequantised from, or -1
};

Result<void> Builder::readConstants()
{
    const std::size_t count = model_.tensors.size();
    plan_->values.resize(count);
    isConstant_.assign(count, false);
    isReady_.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const TfliteTensor& t = model_.tensors[i];
        if (t.dataSize == 0) {
            continue;
        }
        const qsizetype elements = t.elementCount();
        const char* data = model_.data(t);
        std::vector<float>& values = plan_->values[i];
        if (t.type == static_cast<int>(TfliteTensor::Type::float32) && t.dataSize == elements * 4) {
            values.resize(static_cast<std::size_t>(elements));
            std::memcpy(values.data(), data, static_cast<std::size_t>(elements) * 4);
        } else if (t.type == static_cast<int>(TfliteTensor::Type::float16) && t.dataSize == elements * 2) {
            values.resize(static_cast<std::size_t>(elements));
            for (qsizetype e = 0; e < elements; ++e) {
                std::uint16_t half;
                std::memcpy(&half, data + 2 * e, 2);
                values[static_cast<std::size_t>(e)] = halfToFloat(half);
            }
        } else if (t.type == static_cast<int>(TfliteTensor::Type::int32) && t.dataSize == elements * 4) {
            values.resize(static_cast<std::size_t>(elements));
            for (qsizetype e = 0; e < elements; ++e) {
                std::int32_t number;
                std::memcpy(&number, data + 4 * e, 4);
                values[static_cast<std::size_t>(e)] = static_cast<float>(number);
            }
        } else {
            return damaged(QStringLiteral("the data of tensor %1 does not match its type and shape").arg(i));
        }
        isConstant_[i] = true;
        isReady_[i] = true;
    }
    return {};
}

Result<Dims> Builder::activationDims(int index, const QString& where)
{
    if (index < 0) {
        return damaged(QStringLiteral("%1 lacks an input").arg(where));
    }
    const std::optional<Dims> dims = dimsOf(index);
    if (!dims) {
        return unsupported(QStringLiteral("%1 has a tensor of an unknown layout").arg(where));
    }
    if (tensor(index).type != static_cast<int>(TfliteTensor::Type::float32)) {
        return unsupported(QStringLiteral("%1 works on numbers other than 32-bit floats").arg(where));
    }
    return *dims;
}

Result<void> Builder::addConvolution(const TfliteOperator& op, Kind kind, const QString& where)
{
    if (op.inputs.size() < 2 || op.outputs.size() != 1) {
        return damaged(QStringLiteral("%1 has the wrong number of inputs or outputs").arg(where));
    }
    const Result<Dims> in = activationDims(op.inputs[0], where);
    if (!in) {
        return in.error();
    }
    const Result<Dims> out = activationDims(op.outputs[0], where);
    if (!out) {
        return out.error();
    }
    const std::vector<float>* weights = constant(op.inputs[1]);
    const std::vector<float>* bias = op.inputs.size() > 2 ? constant(op.inputs[2]) : nullptr;
    if (!weights || (op.inputs.size() > 2 && op.inputs[2] >= 0 && !bias)) {
        return unsupported(QStringLiteral("%1 has weights computed at run time").arg(where));
    }
    const std::vector<int>& shape = tensor(op.inputs[1]).shape;
    if (shape.size() != 4) {
        return damaged(QStringLiteral("%1 has weights of the wrong rank").arg(where));
    }
    // Weights: [out, kh, kw, in] for convolutions, [1, kh, kw, channels] for depthwise ones.
    const int kernelHeight = shape[1];
    const int kernelWidth = shape[2];
    const int outChannels = kind == Kind::depthwise ? shape[3] : shape[0];
    const int inChannels = kind == Kind::depthwise ? shape[3] : shape[3];
    if ((kind == Kind::depthwise && shape[0] != 1) || in->channels != inChannels || out->channels != outChannels ||
        (bias && static_cast<int>(bias->size()) != outChannels)) {
        return damaged(QStringLiteral("%1 has weights that do not fit its pictures").arg(where));
    }

    TfliteOptions options = op.options;
    if (kind == Kind::transposed) {
        // Its options are three ints: padding (1 same, 2 valid), stride width, stride height.
        if (op.customOptions.size() < 12) {
            return damaged(QStringLiteral("%1 lacks its options").arg(where));
        }
        std::int32_t values[3];
        std::memcpy(values, op.customOptions.constData(), sizeof values);
        options.padding = values[0] == 2 ? TfliteOptions::Padding::valid : TfliteOptions::Padding::same;
        options.strideWidth = values[1];
        options.strideHeight = values[2];
    }
    // The convolution kernel gathers at most 64 taps per output pixel.
    if (kernelHeight * kernelWidth > 64 || options.strideWidth < 1 || options.strideHeight < 1 ||
        options.strideWidth > 8 || options.strideHeight > 8 || options.dilationWidth != 1 ||
        options.dilationHeight != 1 || options.depthMultiplier != 1) {
        return unsupported(QStringLiteral("%1 uses strides or dilations it cannot run").arg(where));
    }

    Window window{kernelHeight, kernelWidth, options.strideHeight, options.strideWidth, 0, 0};
    const bool same = options.padding == TfliteOptions::Padding::same;
    const auto expected = [&](int size, int kernel, int stride) {
        if (kind == Kind::transposed) {
            return same ? size * stride : (size - 1) * stride + kernel;
        }
        return same ? (size + stride - 1) / stride : (size - kernel) / stride + 1;
    };
    if (out->height != expected(in->height, kernelHeight, options.strideHeight) ||
        out->width != expected(in->width, kernelWidth, options.strideWidth)) {
        return damaged(QStringLiteral("%1 has an output of the wrong size").arg(where));
    }
    if (same) {
        const auto padOf = [&](int inSize, int outSize, int kernel, int stride) {
            const int total = kind == Kind::transposed ? (inSize - 1) * stride + kernel - outSize
                                                       : (outSize - 1) * stride + kernel - inSize;
            return std::max(total, 0) / 2;
        };
        window.padTop = padOf(in->height, out->height, kernelHeight, options.strideHeight);
        window.padLeft = padOf(in->width, out->width, kernelWidth, options.strideWidth);
    }

    Step step;
    step.kind = kind;
    step.input = op.inputs[0];
    step.output = op.outputs[0];
    step.inDims = *in;
    step.outDims = *out;
    step.window = window;
    step.activation = options.activation == TfliteOptions::Activation::relu    ? neural::Activation::relu
                      : options.activation == TfliteOptions::Activation::relu6 ? neural::Activation::relu6
                                                                               : neural::Activation::none;
    if (options.activation != TfliteOptions::Activation::none && step.activation == neural::Activation::none) {
        return unsupported(QStringLiteral("%1 uses an activation it cannot run").arg(where));
    }
    if (bias) {
        step.bias = *bias;
    }
    if (kind == Kind::depthwise) {
        step.weights = *weights; // already kh × kw × channels
    } else {
        // [out][kh][kw][in] → [kh][kw][in][out], so the innermost loop runs over output channels.
        step.weights.resize(weights->size());
        for (int o = 0; o < outChannels; ++o) {
            for (int k = 0; k < kernelHeight * kernelWidth; ++k) {
                for (int i = 0; i < inChannels; ++i) {
                    step.weights[(static_cast<std::size_t>(k) * inChannels + i) * outChannels + o] =
                        (*weights)[(static_cast<std::size_t>(o) * kernelHeight * kernelWidth + k) * inChannels + i];
                }
            }
        }
    }
    plan_->steps.push_back(std::move(step));
    return {};
}

Result<void> Builder::addOperator(const TfliteOperator& op, int number)
{
    const QString where = QStringLiteral("operator %1").arg(number);
    for (int input : op.inputs) {
        if (input >= 0 && !isReady_[static_cast<std::size_t>(input)]) {
            return damaged(QStringLiteral("%1 reads a tensor nothing has computed yet").arg(where));
        }
    }
    if (op.outputs.size() != 1) {
        return unsupported(QStringLiteral("%1 has %2 outputs").arg(where).arg(op.outputs.size()));
    }
    const int output = op.outputs[0];
    const std::size_t outIndex = static_cast<std::size_t>(output);
    if (isReady_[outIndex]) {
        return damaged(QStringLiteral("%1 writes a tensor that already has a value").arg(where));
    }

    Result<void> added;
    switch (op.builtinCode) {
    case TfliteModel::dequantize: {
        const std::vector<float>* source = op.inputs.empty() ? nullptr : constant(op.inputs[0]);
        if (!source) {
            return unsupported(QStringLiteral("%1 dequantises values computed at run time").arg(where));
        }
        if (tensor(output).elementCount() != static_cast<qsizetype>(source->size())) {
            return damaged(QStringLiteral("%1 changes the number of values").arg(where));
        }
        plan_->values[outIndex] = *source;
        isConstant_[outIndex] = true;
        isReady_[outIndex] = true;
        return {};
    }
    case TfliteModel::conv2d:
        added = addConvolution(op, Kind::convolution, where);
        break;
    case TfliteModel::depthwiseConv2d:
        added = addConvolution(op, Kind::depthwise, where);
        break;
    case TfliteModel::custom:
        if (op.customCode != QLatin1String("Convolution2DTransposeBias")) {
            return unsupported(QStringLiteral("%1 is the custom operator “%2”").arg(where, op.customCode));
        }
        added = addConvolution(op, Kind::transposed, where);
        break;
    case TfliteModel::add:
    case TfliteModel::mul: {
        if (op.inputs.size() != 2) {
            return damaged(QStringLiteral("%1 needs two inputs").arg(where));
        }
        const Result<Dims> a = activationDims(op.inputs[0], where);
        const Result<Dims> b = activationDims(op.inputs[1], where);
        const Result<Dims> out = activationDims(output, where);
        if (!a || !b || !out) {
            return !a ? a.error() : !b ? b.error() : out.error();
        }
        Step step;
        step.kind = op.builtinCode == TfliteModel::add ? Kind::add : Kind::multiply;
        step.input = op.inputs[0];
        step.other = op.inputs[1];
        step.output = output;
        step.inDims = *a;
        step.outDims = *out;
        step.activation = op.options.activation == TfliteOptions::Activation::relu ? neural::Activation::relu
                                                                                   : neural::Activation::none;
        const bool equal = a->count() == b->count() && a->height == b->height && a->width == b->width;
        step.channelsOnly = !equal && b->height == 1 && b->width == 1 && b->channels == a->channels;
        if (!(equal || (step.kind == Kind::multiply && step.channelsOnly)) || out->count() != a->count() ||
            (op.options.activation != TfliteOptions::Activation::none &&
             op.options.activation != TfliteOptions::Activation::relu)) {
            return unsupported(QStringLiteral("%1 combines pictures in a way it cannot run").arg(where));
        }
        plan_->steps.push_back(std::move(step));
        break;
    }
    case TfliteModel::relu:
    case TfliteModel::hardSwish:
    case TfliteModel::logistic: {
        const Result<Dims> in = activationDims(op.inputs.empty() ? -1 : op.inputs[0], where);
        if (!in) {
            return in.error();
        }
        if (tensor(output).elementCount() != static_cast<qsizetype>(in->count())) {
            return damaged(QStringLiteral("%1 changes the number of values").arg(where));
        }
        Step step;
        step.kind = op.builtinCode == TfliteModel::relu        ? Kind::relu
                    : op.builtinCode == TfliteModel::hardSwish ? Kind::hardSwish
                                                               : Kind::logistic;
        step.input = op.inputs[0];
        step.output = output;
        step.inDims = *in;
        step.outDims = *in;
        plan_->steps.push_back(std::move(step));
        break;
    }
    case TfliteModel::averagePool2d:
    case TfliteModel::mean: {
        const Result<Dims> in = activationDims(op.inputs.empty() ? -1 : op.inputs[0], where);
        if (!in) {
            return in.error();
        }
        bool global = false;
        if (op.builtinCode == TfliteModel::averagePool2d) {
            global = op.options.filterHeight == in->height && op.options.filterWidth == in->width &&
                     op.options.padding == TfliteOptions::Padding::valid;
        } else if (const std::vector<float>* axes = op.inputs.size() > 1 ? constant(op.inputs[1]) : nullptr) {
            global = axes->size() == 2 && (*axes)[0] == 1 && (*axes)[1] == 2;
        }
        if (!global || tensor(output).elementCount() != in->channels) {
            return unsupported(QStringLiteral("%1 pools in a way it cannot run").arg(where));
        }
        Step step;
        step.kind = Kind::average;
        step.input = op.inputs[0];
        step.output = output;
        step.inDims = *in;
        step.outDims = Dims{1, 1, in->channels};
        plan_->steps.push_back(std::move(step));
        break;
    }
    case TfliteModel::resizeBilinear: {
        const Result<Dims> in = activationDims(op.inputs.empty() ? -1 : op.inputs[0], where);
        const Result<Dims> out = activationDims(output, where);
        if (!in || !out) {
            return !in ? in.error() : out.error();
        }
        const std::vector<float>* size = op.inputs.size() > 1 ? constant(op.inputs[1]) : nullptr;
        if (!size || size->size() != 2 || (*size)[0] != out->height || (*size)[1] != out->width ||
            out->channels != in->channels) {
            return damaged(QStringLiteral("%1 resizes to a size other than its output's").arg(where));
        }
        Step step;
        step.kind = Kind::resize;
        step.input = op.inputs[0];
        step.output = output;
        step.inDims = *in;
        step.outDims = *out;
        step.alignCorners = op.options.alignCorners;
        step.halfPixelCenters = op.options.halfPixelCenters;
        plan_->steps.push_back(std::move(step));
        break;
    }
    default:
        return unsupported(QStringLiteral("%1 is of kind %2, which it does not know").arg(where).arg(op.builtinCode));
    }
    if (!added) {
        return added.error();
    }
    plan_->activations.emplace_back(output, static_cast<std::size_t>(tensor(output).elementCount()));
    isReady_[outIndex] = true;
    return {};
}

Result<std::unique_ptr<SegmentationNetwork::Plan>> Builder::build()
{
    if (model_.inputs.size() != 1 || model_.outputs.size() != 1) {
        return unsupported(QStringLiteral("it needs one input and one output"));
    }
    if (const Result<void> read = readConstants(); !read) {
        return read.error();
    }
    plan_->input = model_.inputs[0];
    plan_->output = model_.outputs[0];
    const std::optional<Dims> in = dimsOf(plan_->input);
    const std::optional<Dims> out = dimsOf(plan_->output);
    if (!in || in->channels != 3 || !out || out->channels != 1 || out->height != in->height ||
        out->width != in->width || in->height > 4096 || in->width > 4096 ||
        tensor(plan_->input).type != static_cast<int>(TfliteTensor::Type::float32)) {
        return unsupported(QStringLiteral("it does not map an RGB picture to a mask of the same size"));
    }
    plan_->inputDims = *in;
    plan_->values[static_cast<std::size_t>(plan_->input)].assign(in->count(), 0.0f);
    isReady_[static_cast<std::size_t>(plan_->input)] = true;
    int number = 0;
    for (const TfliteOperator& op : model_.operators) {
        if (const Result<void> added = addOperator(op, number++); !added) {
            return added.error();
        }
    }
    if (!isReady_[static_cast<std::size_t>(plan_->output)] || isConstant_[static_cast<std::size_t>(plan_->output)]) {
        return damaged(QStringLiteral("nothing computes its output"));
    }
    return std::move(plan_);
}

} // namespace

SegmentationNetwork::SegmentationNetwork(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}
SegmentationNetwork::SegmentationNetwork(SegmentationNetwork&&) noexcept = default;
SegmentationNetwork& SegmentationNetwork::operator=(SegmentationNetwork&&) noexcept = default;
SegmentationNetwork::~SegmentationNetwork() = default;

Result<SegmentationNetwork> SegmentationNetwork::build(const TfliteModel& model, const QString& source)
{
    Result<std::unique_ptr<Plan>> plan = Builder(model, source).build();
    if (!plan) {
        return plan.error();
    }
    return SegmentationNetwork(std::move(*plan));
}

int SegmentationNetwork::inputWidth() const
{
    return plan_->inputDims.width;
}

int SegmentationNetwork::inputHeight() const
{
    return plan_->inputDims.height;
}

float* SegmentationNetwork::input()
{
    return plan_->values[static_cast<std::size_t>(plan_->input)].data();
}

const float* SegmentationNetwork::run()
{
    std::vector<std::vector<float>>& values = plan_->values;
    // Allocated on the first run, so that preparing a network (and refusing a bad one) stays cheap.
    if (!plan_->isAllocated) {
        for (const auto& [index, size] : plan_->activations) {
            values[static_cast<std::size_t>(index)].assign(size, 0.0f);
        }
        plan_->isAllocated = true;
    }
    for (const Step& step : plan_->steps) {
        const float* in = values[static_cast<std::size_t>(step.input)].data();
        float* out = values[static_cast<std::size_t>(step.output)].data();
        const float* bias = step.bias.empty() ? nullptr : step.bias.data();
        switch (step.kind) {
        case Kind::convolution:
            neural::convolution(in, step.inDims, step.weights.data(), bias, step.window, out, step.outDims,
                                step.activation);
            break;
        case Kind::depthwise:
            neural::depthwiseConvolution(in, step.inDims, step.weights.data(), bias, step.window, out, step.outDims,
                                         step.activation);
            break;
        case Kind::transposed:
            neural::transposedConvolution(in, step.inDims, step.weights.data(), bias, step.window, out, step.outDims);
            break;
        case Kind::add:
            neural::add(in, values[static_cast<std::size_t>(step.other)].data(), out, step.outDims.count(),
                        step.activation);
            break;
        case Kind::multiply:
            neural::multiply(in, step.inDims, values[static_cast<std::size_t>(step.other)].data(), step.channelsOnly,
                             out, step.activation);
            break;
        case Kind::relu:
            neural::relu(in, out, step.inDims.count());
            break;
        case Kind::hardSwish:
            neural::hardSwish(in, out, step.inDims.count());
            break;
        case Kind::logistic:
            neural::logistic(in, out, step.inDims.count());
            break;
        case Kind::average:
            neural::globalAverage(in, step.inDims, out);
            break;
        case Kind::resize:
            neural::resizeBilinear(in, step.inDims, out, step.outDims, step.alignCorners, step.halfPixelCenters);
            break;
        }
    }
    return values[static_cast<std::size_t>(plan_->output)].data();
}

} // namespace vorlen
