#include "Platform/Process/AppendOnlyFile.h"

#include "Platform/Process/FilledDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppendOnlyFileTest, AppendsAfterWhatTheFileHeldAndFailsNamingAMissingFolder)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log"));
    {
        Result<AppendOnlyFile> file = AppendOnlyFile::open(path);
        ASSERT_TRUE(file) << file.error().message.toStdString();
        ASSERT_TRUE(file->append("one\n"));
    }
    Result<AppendOnlyFile> reopened = AppendOnlyFile::open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->size(), 4);
    ASSERT_TRUE(reopened->append("two\n"));
    EXPECT_EQ(reopened->size(), 8);
    EXPECT_EQ(contentsOf(path), "one\ntwo\n");

    const Result<AppendOnlyFile> missing = AppendOnlyFile::open(folder.filePath(QStringLiteral("gone/log")));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, Error::Code::io);
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("gone/log"))) << missing.error().message.toStdString();
}

// A piece that does not fit leaves nothing of itself behind, and the next one lands right after the last whole piece
// once there is room again.
TEST(AppendOnlyFileTest, APieceThatMeetsAFullDiskLeavesTheFileAsItWas)
{
    FilledDisk disk("size=256k");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.filePath(QStringLiteral("log"));
    Result<AppendOnlyFile> file = AppendOnlyFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append("first\n"));
    disk.fill();
    // A little room again: the piece starts to land, then the disk is full half-way through it.
    QFile filler(disk.filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.resize(filler.size() - 8192));
    const QByteArray big(64 * 1024, 'x');
    const Result<void> failed = file->append(big);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, Error::Code::io);
    EXPECT_TRUE(failed.error().message.contains(QStringLiteral("No space left on device")))
        << failed.error().message.toStdString();
    EXPECT_EQ(file->size(), 6);
    EXPECT_EQ(contentsOf(path), "first\n");

    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    ASSERT_TRUE(file->append("second\n"));
    EXPECT_EQ(contentsOf(path), "first\nsecond\n");
}

} // namespace
} // namespace vorlen
