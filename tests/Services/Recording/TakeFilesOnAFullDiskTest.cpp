#include "Services/Recording/TakeInputFile.h"
#include "Services/Recording/TakeManifest.h"

#include "Core/FileBytes.h"
#include "Platform/Process/FilledDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace vorlen {
namespace {

struct TakeFileCase {
    const char* name;
    const char* fileName;
    // Saves a first version, or a longer second one that is still small enough for a buffered writer to meet the
    // full disk only when it flushes (a few kilobytes).
    std::function<Result<void>(const QString& path, bool isSecond)> save;
};

class TakeFilesOnAFullDiskTest : public testing::TestWithParam<TakeFileCase> {};

// A take's notes and input events on a disk with no room: the save says so and names the file, a file written
// before keeps its bytes, and a new one is not left behind empty.
TEST_P(TakeFilesOnAFullDiskTest, FailLoudlyAndLeaveNoEmptyFile)
{
    FilledDisk disk;
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString kept = disk.filePath(QStringLiteral("kept-") + QString::fromLatin1(GetParam().fileName));
    const QString fresh = disk.filePath(QString::fromLatin1(GetParam().fileName));
    ASSERT_TRUE(GetParam().save(kept, false));
    const QByteArray before = readBytes(kept);
    ASSERT_FALSE(before.isEmpty());
    disk.fill();

    for (const QString& path : {kept, fresh}) {
        SCOPED_TRACE(path.toStdString());
        const Result<void> saved = GetParam().save(path, true);
        ASSERT_FALSE(saved) << "a save on a full disk reported success";
        EXPECT_EQ(saved.error().code, Error::Code::io);
        EXPECT_TRUE(saved.error().message.contains(path)) << saved.error().message.toStdString();
        EXPECT_TRUE(saved.error().message.contains(QStringLiteral("No space left on device")))
            << saved.error().message.toStdString();
    }
    EXPECT_EQ(readBytes(kept), before);
    EXPECT_FALSE(QFileInfo::exists(fresh)) << "size " << QFileInfo(fresh).size();
    EXPECT_EQ(entriesOf(disk.path()), (QStringList{QStringLiteral("filler"), QFileInfo(kept).fileName()}));
}

Result<void> saveManifest(const QString& path, bool isSecond)
{
    TakeManifest manifest;
    manifest.flags.assign(isSecond ? 20 : 1, 12.5);
    return manifest.save(path);
}

Result<void> saveInput(const QString& path, bool isSecond)
{
    EventNormalizer::RawEvents events;
    const QRectF area(0, 0, 1512, 982);
    events.cursor.assign(isSecond ? 20 : 1, {100.125, QPointF(756.25, 3), area, QStringLiteral("arrow")});
    return TakeInputFile::save(events, path);
}

INSTANTIATE_TEST_SUITE_P(Rows, TakeFilesOnAFullDiskTest,
                         testing::Values(TakeFileCase{"manifest", "take.json", saveManifest},
                                         TakeFileCase{"inputEvents", "input.json", saveInput}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
