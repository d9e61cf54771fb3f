/*
 * Turns the bytes of a TensorFlow Lite flatbuffer into a TfliteModel: operator codes, buffers,
 * then the tensors, inputs, outputs and operators of the first graph. A bounds-checking reader
 * walks the tables by offsets and remembers the first fault, so the parse runs on without a check
 * after each read and reports that fault once at the end. The order matters: tensors point into
 * the buffer list, and operators are checked against the codes and tensors read before them.
 * Tensor data is not copied; a tensor keeps an offset and size into the bytes the model owns.
 */
#include "Platform/Vision/TfliteModel.h"

#include <bit>
#include <cstring>
#include <limits>

namespace vorlen {

// scalar() copies bytes straight from the file into a number without swapping them, so on a
// big-endian machine every offset and count would come out wrong.
static_assert(std::endian::native == std::endian::little, "the flatbuffer reader reads little-endian numbers");

namespace {

// Bounds-checked access to a flatbuffer. The first fault is kept and every later read gives zero, so the caller
// checks once at the end and never acts on a value read past a fault.
class FlatReader {
public:
    struct Table {
        qsizetype position = 0;
        qsizetype vtable = 0;
        int vtableSize = 0;
        int tableSize = 0;
    };
    // `first` is the file position of element 0, past the count; `count` is in elements, not
    // bytes.
    struct Vector {
        qsizetype first = 0;
        qsizetype count = 0;
    };

    // Keeps a bare pointer into `bytes`, so the array must outlive the reader and stay unmodified
    // while it is used.
    explicit FlatReader(const QByteArray& bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.constData())), size_(bytes.size())
    {
    }

    bool failed() const { return !fault_.isEmpty(); }
    const QString& fault() const { return fault_; }

    // Later faults are often mere consequences of the first, so only the first reason is kept.
    // `why` must not be empty, because an empty text means "no fault".
    void fail(const QString& why)
    {
        if (fault_.isEmpty()) {
            fault_ = why;
        }
    }

    bool holds(qsizetype position, qsizetype length) const
    {
        // The length is compared with what remains after `position` rather than added to it, so a
        // huge length cannot overflow the sum. A zero length exactly at the end of the file is
        // accepted.
        return position >= 0 && length >= 0 && position <= size_ && length <= size_ - position;
    }

    template <class T> T scalar(qsizetype position)
    {
        if (failed() || !holds(position, sizeof(T))) {
            fail(QStringLiteral("a value lies outside the file"));
            return T{};
        }
        T value;
        // Copied rather than read through a cast pointer, since a position taken from the file
        // need not be aligned for T.
        std::memcpy(&value, data_ + position, sizeof(T));
        return value;
    }

    // The target of the unsigned offset stored at `position`.
    qsizetype follow(qsizetype position)
    {
        const auto offset = scalar<std::uint32_t>(position);
        // Offsets count from the place where they are stored: an offset of 16 stored at position
        // 40 leads to 56.
        const qsizetype target = position + static_cast<qsizetype>(offset);
        // Four bytes are required because whatever an offset leads to starts with a four-byte
        // number: a table's distance to its vtable, or a list's count.
        if (!failed() && !holds(target, 4)) {
            fail(QStringLiteral("an offset points outside the file"));
        }
        return failed() ? 0 : target;
    }

    Table table(qsizetype position)
    {
        const auto back = scalar<std::int32_t>(position);
        Table table;
        table.position = position;
        // The distance is signed and subtracted, so the vtable may lie before or after its table:
        // position 100 with distance 20 gives 80, with -20 gives 120.
        table.vtable = position - static_cast<qsizetype>(back);
        table.vtableSize = scalar<std::uint16_t>(table.vtable);
        table.tableSize = scalar<std::uint16_t>(table.vtable + 2);
        if (failed()) {
            return Table{};
        }
        // A vtable opens with two 16-bit sizes, its own and the table's, hence at least 4 bytes
        // and an even length. Checking both extents here lets field() compare against these sizes
        // alone.
        if (table.vtableSize < 4 || table.vtableSize % 2 != 0 || !holds(table.vtable, table.vtableSize) ||
            table.tableSize < 4 || !holds(position, table.tableSize)) {
            fail(QStringLiteral("a table's layout is damaged"));
            return Table{};
        }
        return table;
    }

    // Where field `index` of `table` lies, or -1 when the field is absent.
    qsizetype field(const Table& table, int index, int width)
    {
        if (failed()) {
            return -1;
        }
        // Slots of two bytes follow the two sizes: field 3 has its slot at 10, so the vtable must
        // be at least 12 bytes long.
        const int slot = 4 + 2 * index;
        // A shorter vtable is no fault: a writer that does not know the later fields ends it
        // early, and they count as absent.
        if (slot + 2 > table.vtableSize) {
            return -1;
        }
        const int offset = scalar<std::uint16_t>(table.vtable + slot);
        if (offset == 0) {
            return -1;
        }
        // With a table of 12 bytes, a field at offset 8 may be 4 bytes wide (8 + 4 = 12) but not
        // 8.
        if (offset + width > table.tableSize) {
            fail(QStringLiteral("a field lies outside its table"));
            return -1;
        }
        return table.position + offset;
    }

    // Gives `fallback` when the field is absent and also after an earlier fault, because field()
    // returns -1 in both cases.
    template <class T> T value(const Table& table, int index, T fallback)
    {
        const qsizetype at = field(table, index, sizeof(T));
        return at < 0 ? fallback : scalar<T>(at);
    }

    // Empty both for an absent table and for a damaged one; only failed() tells them apart.
    std::optional<Table> subtable(const Table& table, int index)
    {
        const qsizetype at = field(table, index, 4);
        if (at < 0) {
            return std::nullopt;
        }
        const qsizetype target = follow(at);
        if (failed()) {
            return std::nullopt;
        }
        Table found = this->table(target);
        return failed() ? std::nullopt : std::optional<Table>(found);
    }

    // An absent list comes back as an empty one, without a fault. `elementSize` is the bytes per
    // element in the file, which is 4 for lists of tables, since those hold offsets.
    Vector vector(const Table& table, int index, int elementSize)
    {
        const qsizetype at = field(table, index, 4);
        if (at < 0) {
            return Vector{};
        }
        const qsizetype start = follow(at);
        const auto count = static_cast<qsizetype>(scalar<std::uint32_t>(start));
        if (failed()) {
            return Vector{};
        }
        // Once this holds, `count` is bounded by the file's size, so callers can reserve memory or
        // loop by it. Three elements of 4 bytes with the count at 200 need bytes 204 to 215.
        if (!holds(start + 4, count * elementSize)) {
            fail(QStringLiteral("a list runs past the end of the file"));
            return Vector{};
        }
        return Vector{start + 4, count};
    }

    std::vector<int> ints(const Table& table, int index)
    {
        const Vector list = vector(table, index, 4);
        std::vector<int> values;
        values.reserve(static_cast<std::size_t>(list.count));
        for (qsizetype i = 0; i < list.count && !failed(); ++i) {
            values.push_back(scalar<std::int32_t>(list.first + 4 * i));
        }
        return values;
    }

    QString string(const Table& table, int index)
    {
        const Vector text = vector(table, index, 1);
        if (failed() || text.count == 0) {
            return {};
        }
        // The length comes from the stored count, so no terminating zero is needed. The text is a
        // copy and does not depend on the file's bytes.
        return QString::fromUtf8(reinterpret_cast<const char*>(data_ + text.first), text.count);
    }

    QByteArray bytes(const Table& table, int index)
    {
        const Vector list = vector(table, index, 1);
        if (failed() || list.count == 0) {
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(data_ + list.first), list.count);
    }

    // Each element is an offset relative to its own slot, so slot `i` is followed from where it
    // stands and not from the start of the list. The caller keeps `i` below the count.
    Table element(const Vector& tables, qsizetype i)
    {
        const qsizetype target = follow(tables.first + 4 * i);
        return failed() ? Table{} : table(target);
    }

private:
    const unsigned char* data_;
    qsizetype size_;
    QString fault_;
};

TfliteOptions::Activation activationOf(std::int8_t code)
{
    // Codes outside 0 to 5 become `none` instead of an enum value nobody handles, so an unlisted
    // activation does not fail the read.
    return code >= 0 && code <= 5 ? static_cast<TfliteOptions::Activation>(code) : TfliteOptions::Activation::none;
}

// The options table of `op` into `options`, by the field order of each operator's options in the TFLite schema.
void readOptions(FlatReader& reader, const FlatReader::Table& options, int code, TfliteOptions& into)
{
    // Only the value 1 means valid; an absent field reads as 0 and gives same.
    const auto padding = [&](int index) {
        return reader.value<std::int8_t>(options, index, 0) == 1 ? TfliteOptions::Padding::valid
                                                                 : TfliteOptions::Padding::same;
    };
    switch (code) {
    case TfliteModel::conv2d:
        into.padding = padding(0);
        into.strideWidth = reader.value<std::int32_t>(options, 1, 1);
        into.strideHeight = reader.value<std::int32_t>(options, 2, 1);
        into.activation = activationOf(reader.value<std::int8_t>(options, 3, 0));
        into.dilationWidth = reader.value<std::int32_t>(options, 4, 1);
        into.dilationHeight = reader.value<std::int32_t>(options, 5, 1);
        break;
    case TfliteModel::depthwiseConv2d:
        into.padding = padding(0);
        into.strideWidth = reader.value<std::int32_t>(options, 1, 1);
        into.strideHeight = reader.value<std::int32_t>(options, 2, 1);
        // The multiplier takes index 3 here, which moves the activation and dilations one place
        // later than in conv2d.
        into.depthMultiplier = reader.value<std::int32_t>(options, 3, 1);
        into.activation = activationOf(reader.value<std::int8_t>(options, 4, 0));
        into.dilationWidth = reader.value<std::int32_t>(options, 5, 1);
        into.dilationHeight = reader.value<std::int32_t>(options, 6, 1);
        break;
    case TfliteModel::averagePool2d:
        into.padding = padding(0);
        into.strideWidth = reader.value<std::int32_t>(options, 1, 1);
        into.strideHeight = reader.value<std::int32_t>(options, 2, 1);
        into.filterWidth = reader.value<std::int32_t>(options, 3, 0);
        into.filterHeight = reader.value<std::int32_t>(options, 4, 0);
        into.activation = activationOf(reader.value<std::int8_t>(options, 5, 0));
        break;
    case TfliteModel::add:
    case TfliteModel::mul:
        into.activation = activationOf(reader.value<std::int8_t>(options, 0, 0));
        break;
    case TfliteModel::resizeBilinear:
        into.alignCorners = reader.value<std::uint8_t>(options, 2, 0) != 0;
        into.halfPixelCenters = reader.value<std::uint8_t>(options, 3, 0) != 0;
        break;
    case TfliteModel::mean:
        into.keepDims = reader.value<std::uint8_t>(options, 0, 0) != 0;
        break;
    // Other operators keep the options they came with and raise no fault; whoever runs the model
    // has to decide whether it supports them.
    default:
        break;
    }
}

} // namespace

qsizetype TfliteTensor::elementCount() const
{
    // Starting from 1 gives an empty shape, a scalar, one element.
    qsizetype count = 1;
    for (int dimension : shape) {
        // Dividing first keeps the product within 32 bits: for 65536 × 65536, 65536 exceeds
        // 2147483647 / 65536 = 32767, so the result is 0. Zero therefore also stands for a
        // non-positive dimension or a tensor too large to count.
        if (dimension <= 0 || count > std::numeric_limits<std::int32_t>::max() / dimension) {
            return 0;
        }
        count *= dimension;
    }
    return count;
}

Result<TfliteModel> TfliteModel::read(QByteArray bytes, const QString& source)
{
    const auto failure = [&](const QString& why) {
        return Error::make(
            Error::Code::decoding,
            QStringLiteral("%1 is not a usable TensorFlow Lite model: %2.").arg(quotedForMessage(source), why));
    };
    // Eight bytes cover the root table's offset and the four-character identifier behind it.
    if (bytes.size() < 8 || bytes.mid(4, 4) != QByteArrayLiteral("TFL3")) {
        return failure(QStringLiteral("it does not start like one"));
    }

    TfliteModel model;
    // Moved before the reader is built, because the reader points into this array and the spans
    // recorded below are positions in it.
    model.bytes = std::move(bytes);
    FlatReader reader(model.bytes);
    const FlatReader::Table root = reader.table(reader.follow(0));
    model.description = reader.string(root, 3);

    // Operator codes: the larger of the old byte code and the newer int code, as TFLite's own reader does.
    struct Code {
        int builtin = 0;
        QString custom;
    };
    std::vector<Code> codes;
    const FlatReader::Vector codeTables = reader.vector(root, 1, 4);
    for (qsizetype i = 0; i < codeTables.count && !reader.failed(); ++i) {
        const FlatReader::Table code = reader.element(codeTables, i);
        const int deprecated = reader.value<std::int8_t>(code, 0, 0);
        // A file without the newer field gives 0 here and the byte code wins; with 127 in the byte
        // and 150 in the newer field, 150 wins.
        const int builtin = reader.value<std::int32_t>(code, 3, 0);
        codes.push_back(Code{std::max(deprecated, builtin), reader.string(code, 1)});
    }

    // Buffers: only inline data is read; a buffer kept outside the flatbuffer (offset/size fields) is refused.
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    std::vector<Span> buffers;
    const FlatReader::Vector bufferTables = reader.vector(root, 4, 4);
    for (qsizetype i = 0; i < bufferTables.count && !reader.failed(); ++i) {
        const FlatReader::Table buffer = reader.element(bufferTables, i);
        if (reader.value<std::uint64_t>(buffer, 1, 0) != 0) {
            reader.fail(QStringLiteral("a buffer is stored outside the flatbuffer"));
        }
        const FlatReader::Vector data = reader.vector(buffer, 0, 1);
        // A buffer without data still gets a span, of size 0, so that positions in `buffers` match
        // the indices tensors use.
        buffers.push_back(Span{data.first, data.count});
    }

    const FlatReader::Vector graphs = reader.vector(root, 2, 4);
    if (!reader.failed() && graphs.count < 1) {
        reader.fail(QStringLiteral("it holds no graph"));
    }
    // Further graphs are ignored. After a fault the empty table stands in, and the reads below
    // find nothing.
    const FlatReader::Table graph = reader.failed() ? FlatReader::Table{} : reader.element(graphs, 0);

    const FlatReader::Vector tensorTables = reader.vector(graph, 0, 4);
    for (qsizetype i = 0; i < tensorTables.count && !reader.failed(); ++i) {
        const FlatReader::Table table = reader.element(tensorTables, i);
        TfliteTensor tensor;
        tensor.shape = reader.ints(table, 0);
        tensor.type = reader.value<std::int8_t>(table, 1, 0);
        const auto buffer = static_cast<qsizetype>(reader.value<std::uint32_t>(table, 2, 0));
        tensor.name = reader.string(table, 3);
        if (buffer >= static_cast<qsizetype>(buffers.size()) && !buffers.empty()) {
            reader.fail(QStringLiteral("tensor %1 names a missing buffer").arg(i));
        } else if (!buffers.empty()) {
            tensor.dataOffset = buffers[static_cast<std::size_t>(buffer)].offset;
            tensor.dataSize = buffers[static_cast<std::size_t>(buffer)].size;
        }
        model.tensors.push_back(std::move(tensor));
    }
    // Taken once all tensors are read; checkIndices compares against it, so it may only be called
    // from here on.
    const auto tensorCount = static_cast<int>(model.tensors.size());
    const auto checkIndices = [&](const std::vector<int>& indices, bool allowOmitted) {
        for (int index : indices) {
            // -1 marks an optional input left out, which is accepted for operator inputs only.
            if (index >= tensorCount || index < (allowOmitted ? -1 : 0)) {
                reader.fail(QStringLiteral("an operator names tensor %1, which does not exist").arg(index));
            }
        }
    };
    model.inputs = reader.ints(graph, 1);
    model.outputs = reader.ints(graph, 2);
    checkIndices(model.inputs, false);
    checkIndices(model.outputs, false);

    const FlatReader::Vector operatorTables = reader.vector(graph, 3, 4);
    for (qsizetype i = 0; i < operatorTables.count && !reader.failed(); ++i) {
        const FlatReader::Table table = reader.element(operatorTables, i);
        const auto codeIndex = static_cast<qsizetype>(reader.value<std::uint32_t>(table, 0, 0));
        if (!reader.failed() && codeIndex >= static_cast<qsizetype>(codes.size())) {
            reader.fail(QStringLiteral("operator %1 names a missing operator code").arg(i));
            break;
        }
        TfliteOperator op;
        // After a fault `codeIndex` is just the fallback 0 and `codes` may be empty, so the list
        // is not indexed.
        if (!reader.failed()) {
            op.builtinCode = codes[static_cast<std::size_t>(codeIndex)].builtin;
            op.customCode = codes[static_cast<std::size_t>(codeIndex)].custom;
        }
        op.inputs = reader.ints(table, 1);
        op.outputs = reader.ints(table, 2);
        checkIndices(op.inputs, true);
        checkIndices(op.outputs, false);
        // Needs `op.builtinCode` set above, as the same field index means different things for
        // different operators. Without an options table the defaults stay.
        if (const auto options = reader.subtable(table, 4)) {
            readOptions(reader, *options, op.builtinCode, op.options);
        }
        op.customOptions = reader.bytes(table, 5);
        model.operators.push_back(std::move(op));
    }

    // The one place where the reader's faults become an error; the partly filled model is dropped
    // with them.
    if (reader.failed()) {
        return failure(reader.fault());
    }
    return model;
}

} // namespace vorlen
