/*
 * Feeds the model reader and the network builder with good, damaged and random bytes. readsSafely
 * takes a buffer through reading, building and, on request, running, and expects errors that name
 * the file. The first test uses small handmade buffers; the others share a fixture that loads the
 * installed model and alter copies of it. Those check the expected graph, then broken offsets,
 * shortened files and random corruption.
 */
#include "Platform/Vision/TfliteModel.h"
#include "Platform/Vision/ModelPersonSegmenter.h"
#include "Platform/Vision/SegmentationNetwork.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace vorlen {
namespace {

// Returns the first file that can be opened. An empty result covers both no file and an empty one,
// and the fixture skips in either case.
QByteArray installedModel()
{
    for (const QString& path : ModelPersonSegmenter::modelSearchPaths()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            return file.readAll();
        }
    }
    return {};
}

// Copies the value in the machine's own byte order, and memcpy allows any alignment. The caller
// must leave four bytes from `at` on. data() detaches a shared array, so writing to a copy leaves
// the fixture's bytes as they were.
void putU32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Reads and, when that succeeds, prepares and runs `bytes`: whatever they hold, each step either fails with an
// error or works, and nothing reads outside the buffers (the sanitizers watch).
bool readsSafely(const QByteArray& bytes, bool run)
{
    const Result<TfliteModel> model = TfliteModel::read(bytes, QStringLiteral("test.tflite"));
    if (!model) {
        EXPECT_FALSE(model.error().message.isEmpty());
        // The name passed to read() must turn up in the message, so that a user can tell which
        // file is meant.
        EXPECT_TRUE(model.error().message.contains(QStringLiteral("test.tflite")));
        return false;
    }
    Result<SegmentationNetwork> network = SegmentationNetwork::build(*model, QStringLiteral("test.tflite"));
    if (!network) {
        EXPECT_TRUE(network.error().message.contains(QStringLiteral("test.tflite")));
        return false;
    }
    if (run) {
        // Fills three floats per input pixel, 256 * 144 * 3 = 110592 for the installed model. The
        // outcome of the run is dropped on purpose, since a corrupted model may either fail or
        // produce numbers.
        std::fill_n(network->input(), network->inputWidth() * network->inputHeight() * 3, 0.5f);
        (void)network->run();
    }
    return true;
}

TEST(TfliteModel, RefusesBytesThatAreNotAModel)
{
    // The lengths are given explicitly because a QByteArray made from a plain literal ends at the
    // first zero byte, and two of these buffers contain some.
    QByteArray farRoot("\xff\xff\xff\x7fTFL3", 8);
    QByteArray selfRoot("\x00\x00\x00\x00TFL3\x00\x00\x00\x00", 12);
    QByteArray vtableOutside("\x08\x00\x00\x00TFL3\x00\x00\x00\x80", 12);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"too short", QByteArray("TFL3")},
        {"other identifier", QByteArray("\x08\x00\x00\x00TFL2\x00\x00\x00\x00", 12)},
        {"root past the end", farRoot},
        {"root onto itself", selfRoot},
        {"vtable before the start", vtableOutside},
    };
    // All of these must end in the same error code, whether the identifier, the root offset or the
    // table behind it is at fault.
    for (const auto& c : cases) {
        const Result<TfliteModel> model = TfliteModel::read(c.bytes, QStringLiteral("bad.tflite"));
        ASSERT_FALSE(model) << c.name;
        EXPECT_EQ(model.error().code, Error::Code::decoding) << c.name;
        EXPECT_TRUE(model.error().message.contains(QStringLiteral("bad.tflite"))) << c.name;
    }
}

// Loads the model afresh for each test, so no test sees bytes another has changed.
class InstalledModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes_ = installedModel();
        if (bytes_.isEmpty()) {
            // Skipping in SetUp keeps the test body from running, so the tests can rely on bytes_
            // not being empty.
            GTEST_SKIP() << "no person segmentation model installed (run scripts/setup)";
        }
    }
    QByteArray bytes_;
};

TEST_F(InstalledModel, ReadsTheGraphOfTheSegmentationModel)
{
    const Result<TfliteModel> model = TfliteModel::read(bytes_, QStringLiteral("model.tflite"));
    ASSERT_TRUE(model) << model.error().message.toStdString();
    ASSERT_EQ(model->inputs.size(), 1u);
    ASSERT_EQ(model->outputs.size(), 1u);
    // Inputs and outputs are indices into the tensor list. Shapes are batch, height, width,
    // channels, so the width checked below is the third number, 256, and the height the second,
    // 144.
    EXPECT_EQ(model->tensors[std::size_t(model->inputs[0])].shape, (std::vector<int>{1, 144, 256, 3}));
    EXPECT_EQ(model->tensors[std::size_t(model->outputs[0])].shape, (std::vector<int>{1, 144, 256, 1}));
    int dequantised = 0;
    int custom = 0;
    for (const TfliteOperator& op : model->operators) {
        dequantised += op.builtinCode == TfliteModel::dequantize;
        // A custom operator is known by its name as well as its code; the code alone would count
        // other custom operators too.
        custom += op.builtinCode == TfliteModel::custom && op.customCode == QLatin1String("Convolution2DTransposeBias");
    }
    EXPECT_GT(dequantised, 100); // the float16 weights
    EXPECT_EQ(custom, 1);
    const Result<SegmentationNetwork> network = SegmentationNetwork::build(*model, QStringLiteral("model.tflite"));
    ASSERT_TRUE(network) << network.error().message.toStdString();
    EXPECT_EQ(network->inputWidth(), 256);
    EXPECT_EQ(network->inputHeight(), 144);
}

TEST_F(InstalledModel, DamagedHeadersAndTablesGiveErrors)
{
    // The first four bytes hold the offset of the root table from the start of the file. They are
    // read here so that two of the cases can damage the table itself.
    const auto root = [&] {
        std::uint32_t value;
        std::memcpy(&value, bytes_.constData(), 4);
        return qsizetype(value);
    }();
    // The first word of a table is a signed distance that is subtracted from the table's position
    // to find its vtable. 0x7ffffff0 is therefore far before the table, and 0x80000010, which is
    // negative, far after it.
    const struct {
        const char* name;
        qsizetype at;
        std::uint32_t value;
    } cases[] = {
        {"root offset past the end", 0, 0x7fffffffu},
        {"root offset to the last byte", 0, std::uint32_t(bytes_.size() - 1)},
        {"vtable far before the table", root, 0x7ffffff0u},
        {"vtable far after the table", root, 0x80000010u},
    };
    for (const auto& c : cases) {
        QByteArray damaged = bytes_;
        putU32(damaged, c.at, c.value);
        EXPECT_FALSE(readsSafely(damaged, false)) << c.name;
    }
}

TEST_F(InstalledModel, TruncatedFilesGiveErrors)
{
    // Tries at most 97 lengths spread over the file; the added 1 keeps the step above zero. A file
    // of 97000 bytes would be cut every 1001 bytes.
    for (qsizetype length = 0; length < bytes_.size(); length += bytes_.size() / 97 + 1) {
        EXPECT_FALSE(readsSafely(bytes_.left(length), false)) << length;
    }
    // The loop's steps may miss the hardest case, a file short of just its last byte.
    EXPECT_FALSE(readsSafely(bytes_.left(bytes_.size() - 1), false));
}

TEST_F(InstalledModel, CorruptedBytesNeverCrash)
{
    // Flips a few bytes anywhere: offsets, counts, shapes, indices and weights in turn. The first few models that
    // still build are run as well, so a shape the checks let through would show as a bad read.
    QRandomGenerator random(47);
    int runs = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray damaged = bytes_;
        const int flips = 1 + int(random.bounded(6));
        for (int i = 0; i < flips; ++i) {
            // Most of the file is weights; the structure sits near its end and start.
            const qsizetype span = round % 2 == 0 ? damaged.size() : 4096;
            // Even rounds hit any byte. Odd rounds stay within 4096 bytes, at the end of the file
            // when round % 4 is 1 and at its start when it is 3, so the file must be at least that
            // long.
            qsizetype at = qsizetype(random.bounded(quint32(span)));
            if (round % 4 == 1) {
                // Counts from the end instead: 0 becomes the last byte and 10 the eleventh from
                // the end.
                at = damaged.size() - 1 - at;
            }
            damaged[at] = char(random.bounded(256));
        }
        // Either result is accepted, because random damage may hit nothing but weights. Running
        // stops after four models have built, which keeps the test short; reading and building go
        // on for all rounds.
        if (readsSafely(damaged, runs < 4)) {
            ++runs;
        }
    }
}

} // namespace
} // namespace vorlen
