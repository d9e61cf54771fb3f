#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vorlen {

// The layer settings a TensorFlow Lite operator carries, merged into one value; an operator fills only the fields
// of its kind and leaves the rest at their defaults.
struct TfliteOptions {
    enum class Padding { same, valid };
    enum class Activation { none, relu, reluN1To1, relu6, tanh, signBit };

    Padding padding = Padding::same;
    int strideWidth = 1;
    int strideHeight = 1;
    int filterWidth = 0;
    int filterHeight = 0;
    int depthMultiplier = 1;
    int dilationWidth = 1;
    int dilationHeight = 1;
    Activation activation = Activation::none;
    bool alignCorners = false;
    bool halfPixelCenters = false;
    bool keepDims = false;
};

// One tensor of the model's graph. `dataOffset`/`dataSize` locate its constant bytes inside the model file
// (`dataSize` 0: computed at run time).
struct TfliteTensor {
    enum class Type : std::int8_t { float32 = 0, float16 = 1, int32 = 2, uint8 = 3, int64 = 4 };

    std::vector<int> shape;
    int type = 0; // TensorFlow Lite's TensorType number; see Type for the ones read
    QString name;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0;

    // The number of elements; 0 for a shape with a negative or zero dimension.
    qsizetype elementCount() const;
};

// One operator. `builtinCode` is TensorFlow Lite's BuiltinOperator number (32 for a custom operator, named by
// `customCode`). Inputs and outputs index the tensors; -1 marks an omitted optional input.
struct TfliteOperator {
    int builtinCode = 0;
    QString customCode;
    std::vector<int> inputs;
    std::vector<int> outputs;
    TfliteOptions options;
    QByteArray customOptions;
};

// The first graph of a TensorFlow Lite model file (a flatbuffer with the identifier "TFL3"), read with every
// offset checked against the file's size: a damaged or hostile file gives an error, never a read outside it.
// Thread: immutable after reading.
struct TfliteModel {
    enum BuiltinCode {
        add = 0,
        averagePool2d = 1,
        conv2d = 3,
        depthwiseConv2d = 4,
        dequantize = 6,
        logistic = 14,
        mul = 18,
        relu = 19,
        resizeBilinear = 23,
        custom = 32,
        mean = 40,
        hardSwish = 117,
    };

    QByteArray bytes; // the whole file, which the tensors' data point into
    QString description;
    std::vector<TfliteTensor> tensors;
    std::vector<TfliteOperator> operators;
    std::vector<int> inputs;
    std::vector<int> outputs;

    // Reads `bytes`. Fails with Error::Code::decoding, naming `source` (a file path or a label), when the bytes
    // are not a TensorFlow Lite model or an offset, count or index in them points outside the file or the graph.
    static Result<TfliteModel> read(QByteArray bytes, const QString& source);

    // The bytes of `tensor`'s constant data (empty when it has none).
    const char* data(const TfliteTensor& tensor) const { return bytes.constData() + tensor.dataOffset; }
};

} // namespace vorlen
