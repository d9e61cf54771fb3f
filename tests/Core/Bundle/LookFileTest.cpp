#include "Core/Bundle/LookFile.h"

#include "Core/Document/Project.h"
#include "Core/FileBytes.h"
#include "Platform/Process/AtomicFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <string>

namespace vorlen {
namespace {

StylePreset exportedLookFileLook()
{
    StylePreset look = StylePreset::fromProject(Project(QStringLiteral("P")), QStringLiteral("Studio"));
    look.background.kind = BackgroundKind::color;
    look.background.colorHex = QStringLiteral("#223344");
    look.screen.radius = 20;
    look.camera.shape = CameraShape::circle;
    look.autoZoom->intensity = 2.0;
    return look;
}

// The exported look's JSON text with `edit` applied to its object.
QByteArray lookFileBytes(const std::function<void(JSONValue::Object&)>& edit)
{
    JSONValue json = exportedLookFileLook().toJSON();
    edit(*json.objectValue());
    return json.pretty();
}

struct LookFileReadCase {
    const char* name;
    std::function<void(const QString& path)> make;
    // Nothing: the file reads as exportedLookFileLook() with the expected autoZoom.
    std::optional<Error::Code> failure;
    bool expectsAutoZoom = true;
};

class LookFileReadTest : public testing::TestWithParam<LookFileReadCase> {};

TEST_P(LookFileReadTest, ReadsLooksAndRefusesEverythingElseNamingTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Studio.vorlenpreset"));
    GetParam().make(path);

    const auto read = LookFile::read(path);
    if (GetParam().failure) {
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, *GetParam().failure);
        EXPECT_TRUE(read.error().message.contains(QStringLiteral("Studio.vorlenpreset")))
            << qPrintable(read.error().message);
        EXPECT_FALSE(StylePreset::load(path));
        return;
    }
    ASSERT_TRUE(read.has_value()) << qPrintable(read.error().message);
    StylePreset expected = exportedLookFileLook();
    if (!GetParam().expectsAutoZoom) {
        expected.autoZoom.reset();
    }
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(StylePreset::load(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LookFileReadTest,
    testing::Values(
        LookFileReadCase{"written",
                         [](const QString& path) { ASSERT_TRUE(LookFile::write(path, exportedLookFileLook())); },
                         std::nullopt},
        LookFileReadCase{"withoutAutoZoom",
                         [](const QString& path) {
                             writeBytes(path,
                                        lookFileBytes([](auto& object) { object.erase(QStringLiteral("autoZoom")); }));
                         },
                         std::nullopt, false},
        LookFileReadCase{"nullAutoZoom",
                         [](const QString& path) {
                             writeBytes(path,
                                        lookFileBytes([](auto& object) { object[QStringLiteral("autoZoom")] = {}; }));
                         },
                         std::nullopt, false},
        LookFileReadCase{"extraKeys",
                         [](const QString& path) {
                             writeBytes(path, lookFileBytes([](auto& object) {
                                            object[QStringLiteral("comment")] = QStringLiteral("from a friend");
                                        }));
                         },
                         std::nullopt},
        LookFileReadCase{"withoutCanvas",
                         [](const QString& path) {
                             writeBytes(path,
                                        lookFileBytes([](auto& object) { object.erase(QStringLiteral("canvas")); }));
                         },
                         Error::Code::decoding},
        LookFileReadCase{"withoutName",
                         [](const QString& path) {
                             writeBytes(path,
                                        lookFileBytes([](auto& object) { object.erase(QStringLiteral("name")); }));
                         },
                         Error::Code::decoding},
        LookFileReadCase{"groupOfWrongKind",
                         [](const QString& path) {
                             writeBytes(path,
                                        lookFileBytes([](auto& object) { object[QStringLiteral("screen")] = 5; }));
                         },
                         Error::Code::decoding},
        LookFileReadCase{"array", [](const QString& path) { writeBytes(path, "[1, 2]"); }, Error::Code::decoding},
        LookFileReadCase{"notJSON", [](const QString& path) { writeBytes(path, "background: blue"); },
                         Error::Code::decoding},
        LookFileReadCase{"empty", [](const QString& path) { writeBytes(path, ""); }, Error::Code::decoding},
        LookFileReadCase{"cutOff", [](const QString& path) { writeBytes(path, lookFileBytes([](auto&) {}).left(200)); },
                         Error::Code::decoding},
        LookFileReadCase{"missing", [](const QString&) {}, Error::Code::notFound},
        LookFileReadCase{"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
                         Error::Code::notFound},
        // A reader of a FIFO would wait for a writer forever.
        LookFileReadCase{"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(qPrintable(path), 0600), 0) << errno; },
                         Error::Code::notFound},
        LookFileReadCase{"huge",
                         [](const QString& path) {
                             QByteArray bytes = lookFileBytes([](auto&) {});
                             bytes.chop(2);
                             bytes += ", \"padding\": \"" + QByteArray(LookFile::kMaxBytes, 'x') + "\"}";
                             writeBytes(path, bytes);
                         },
                         Error::Code::invalidArgument}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LookFileWriteTest, WritesPrettySortedJSONAndKeepsThePreviousFileOnFailure)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Studio.vorlenpreset"));
    ASSERT_TRUE(LookFile::write(path, exportedLookFileLook()));
    const QByteArray written = readBytes(path);
    EXPECT_TRUE(written.startsWith("{\n  \"autoZoom\": {")) << written.left(40).constData();
    EXPECT_LT(written.indexOf("\"background\""), written.indexOf("\"camera\""));

    StylePreset other = exportedLookFileLook();
    other.screen.radius = 3;
    {
        const ScopedAtomicFileFault full(AtomicFile::Fault{AtomicFile::Step::write, ENOSPC});
        const auto failed = LookFile::write(path, other);
        ASSERT_FALSE(failed.has_value());
        EXPECT_TRUE(failed.error().message.contains(QStringLiteral("Studio.vorlenpreset")));
    }
    EXPECT_EQ(readBytes(path), written);

    other.background.padding = std::numeric_limits<double>::infinity();
    const auto unencodable = LookFile::write(path, other);
    ASSERT_FALSE(unencodable.has_value());
    EXPECT_EQ(unencodable.error().code, Error::Code::encoding);
    EXPECT_EQ(readBytes(path), written);
}

TEST(LookFileSafeTest, HoldsAnOutsideLookToWhatTheControlsCanSet)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    writeBytes(picture, "not really a picture, but a small regular file");

    StylePreset hostile = exportedLookFileLook();
    hostile.canvas.preset = AspectPreset::custom;
    hostile.canvas.customWidth = 100000; // a 100000-pixel canvas would exhaust memory at full quality
    hostile.canvas.customHeight = -4;
    hostile.background.padding = 1e308;
    hostile.background.blur = std::numeric_limits<double>::quiet_NaN();
    hostile.camera.size = -1;
    hostile.camera.anchor = QPointF(7, -3);
    hostile.keystrokes.size = 1e9;
    hostile.autoZoom->intensity = 1e6;

    StylePreset expected = hostile;
    expected.canvas.customWidth = 8192;
    expected.canvas.customHeight = 16;
    expected.background.padding = 0.45;
    expected.background.blur = 0; // the default
    expected.camera.size = 0.02;
    expected.camera.anchor = QPointF(1, 0);
    expected.keystrokes.size = 400;
    expected.autoZoom->intensity = 8;
    EXPECT_EQ(LookFile::safe(hostile), expected);
    EXPECT_EQ(LookFile::safe(exportedLookFileLook()), exportedLookFileLook()); // an ordinary look passes unchanged

    struct PictureRow {
        QString imagePath;
        bool kept;
    };
    for (const PictureRow& row :
         {PictureRow{picture, true}, PictureRow{QStringLiteral("/dev/zero"), false},
          PictureRow{QStringLiteral("media/picture.png"), false}, PictureRow{folder.path(), false},
          PictureRow{folder.filePath(QStringLiteral("absent.png")), false}}) {
        StylePreset look = exportedLookFileLook();
        look.background.kind = BackgroundKind::image;
        look.background.imagePath = row.imagePath;
        EXPECT_EQ(LookFile::safe(look).background.imagePath.has_value(), row.kept) << qPrintable(row.imagePath);
    }
}

} // namespace
} // namespace vorlen
