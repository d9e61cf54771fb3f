#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/FileLock.h"

#include "Core/FileBytes.h"
#include "Platform/Process/FilledDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {
namespace {

class AtomicFileTest : public testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("project.json")) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

TEST_F(AtomicFileTest, ReplacesTheFileAndLeavesNothingBeside)
{
    ASSERT_TRUE(AtomicFile::write(path(), "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
    ASSERT_TRUE(AtomicFile::write(path(), "new content"));
    EXPECT_EQ(readBytes(path()), QByteArray("new content"));
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{QStringLiteral("project.json")});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "a replaced file keeps its permissions";
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink)
{
    ASSERT_TRUE(AtomicFile::write(path(QStringLiteral("target.json")), "old"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target.json")), path(QStringLiteral("link.json"))));
    ASSERT_TRUE(AtomicFile::write(path(QStringLiteral("link.json")), "new"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.json"))).isSymLink());
    EXPECT_EQ(readBytes(path(QStringLiteral("target.json"))), QByteArray("new"));
}

// A new file takes a free name only: a file, or a link (even one pointing nowhere), already there is left alone.
TEST_F(AtomicFileTest, ANewFileNeverTakesAnOccupiedName)
{
    ASSERT_TRUE(AtomicFile::writeNew(path(QStringLiteral("shot.png")), "first"));
    EXPECT_EQ(readBytes(path(QStringLiteral("shot.png"))), QByteArray("first"));
    Result<void> again = AtomicFile::writeNew(path(QStringLiteral("shot.png")), "second");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, Error::Code::alreadyExists);
    EXPECT_EQ(readBytes(path(QStringLiteral("shot.png"))), QByteArray("first"));

    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere.txt")), path(QStringLiteral("planted.png"))));
    Result<void> planted = AtomicFile::writeNew(path(QStringLiteral("planted.png")), "secret");
    ASSERT_FALSE(planted);
    EXPECT_EQ(planted.error().code, Error::Code::alreadyExists);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere.txt"))));
    EXPECT_EQ(entriesOf(folder_.path()), (QStringList{QStringLiteral("planted.png"), QStringLiteral("shot.png")}));
}

struct FaultCase {
    const char* name;
    AtomicFile::Step step;
    int error;
    const char* reason;
};

class AtomicFileFaultTest : public AtomicFileTest, public testing::WithParamInterface<FaultCase> {};

// Whatever step fails, the old file stays byte for byte, no temporary is left and the reason is named.
TEST_P(AtomicFileFaultTest, KeepsTheOldFileAndSaysWhy)
{
    const FaultCase& row = GetParam();
    ASSERT_TRUE(AtomicFile::write(path(), "old"));
    Result<void> written;
    {
        const ScopedAtomicFileFault fault({row.step, row.error});
        written = AtomicFile::write(path(), QByteArray(100000, 'x'));
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, Error::Code::io);
    EXPECT_EQ(written.error().message,
              QStringLiteral("The file %1 cannot be written: %2.").arg(quotedForMessage(path()), row.reason));
    EXPECT_EQ(readBytes(path()), QByteArray("old"));
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{QStringLiteral("project.json")});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AtomicFileFaultTest,
    testing::Values(FaultCase{"createOnReadOnly", AtomicFile::Step::create, EROFS, "Read-only file system"},
                    FaultCase{"writeOnFullDisk", AtomicFile::Step::write, ENOSPC, "No space left on device"},
                    // The case a buffered writer hides: every write was taken, the flush to disk fails.
                    FaultCase{"syncOnFullDisk", AtomicFile::Step::sync, ENOSPC, "No space left on device"},
                    FaultCase{"closeFails", AtomicFile::Step::close, EIO, "Input/output error"},
                    FaultCase{"renameFails", AtomicFile::Step::rename, EXDEV, "Invalid cross-device link"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AtomicFileTest, AMissingFolderIsNamed)
{
    const QString missing = folder_.filePath(QStringLiteral("gone/project.json"));
    const Result<void> written = AtomicFile::write(missing, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(
        written.error().message,
        QStringLiteral("The file %1 cannot be written: No such file or directory.").arg(quotedForMessage(missing)));
}

TEST_F(AtomicFileTest, RemovesOnlyTemporariesNobodyIsWriting)
{
    writeBytes(path(QStringLiteral(".project.json.saving-Ab12Cd")), "left by a crash");
    writeBytes(path(QStringLiteral(".project.json.saving-Busy01")), "being written");
    writeBytes(path(QStringLiteral(".project.json.partial-Ab12Cd")), "someone else's");
    writeBytes(path(QStringLiteral(".other.json.saving-Ab12Cd")), "another file's");
    const int writing = ::open(QFile::encodeName(path(QStringLiteral(".project.json.saving-Busy01"))).constData(),
                               O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::flock(writing, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path()), 1);
    EXPECT_EQ(entriesOf(folder_.path()),
              (QStringList{QStringLiteral(".other.json.saving-Ab12Cd"), QStringLiteral(".project.json.partial-Ab12Cd"),
                           QStringLiteral(".project.json.saving-Busy01")}));
    EXPECT_EQ(AtomicFile::removeStaleTemporariesIn(folder_.path()), 1);
    ::close(writing);
    EXPECT_EQ(AtomicFile::removeStaleTemporariesIn(folder_.path()), 1);
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{QStringLiteral(".project.json.partial-Ab12Cd")});
}

TEST_F(AtomicFileTest, MakesFoldersOrSaysWhyNot)
{
    const QString nested = folder_.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(AtomicFile::makeFolder(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(AtomicFile::makeFolder(nested)) << "an existing folder is fine";

    writeBytes(path(QStringLiteral("file")), "x");
    const QString underAFile = folder_.filePath(QStringLiteral("file/sub"));
    const Result<void> made = AtomicFile::makeFolder(underAFile);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message,
              QStringLiteral("The folder %1 cannot be created: Not a directory.").arg(quotedForMessage(underAFile)));
}

// The real thing, not an injected fault: a file system with no room left.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFile)
{
    FilledDisk disk;
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString file = disk.filePath(QStringLiteral("project.json"));
    ASSERT_TRUE(AtomicFile::write(file, "old"));
    disk.fill();
    const Result<void> written = AtomicFile::write(file, QByteArray(64 * 1024, 'x'));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.endsWith(QStringLiteral(": No space left on device.")))
        << written.error().message.toStdString();
    EXPECT_EQ(readBytes(file), QByteArray("old"));
    EXPECT_EQ(entriesOf(disk.path()), (QStringList{QStringLiteral("filler"), QStringLiteral("project.json")}));
}

TEST(FileLockTest, OneHolderAtATimeAndTheFileGoesWithTheLock)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("preferences.json.lock"));
    std::optional<Result<FileLock>> first(FileLock::acquire(path, 0));
    ASSERT_TRUE(*first);
    const Result<FileLock> second = FileLock::acquire(path, 0);
    ASSERT_FALSE(second);
    EXPECT_TRUE(FileLock::isHeldElsewhere(second.error()));
    EXPECT_EQ(second.error().message,
              QStringLiteral("The lock file %1 is locked by another program.").arg(quotedForMessage(path)));
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(FileLock::acquire(path, 0));
}

TEST(FileLockTest, SaysWhyTheLockFileCannotBeMade)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing/preferences.json.lock"));
    const Result<FileLock> lock = FileLock::acquire(path, 0);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(FileLock::isHeldElsewhere(lock.error()));
    EXPECT_EQ(
        lock.error().message,
        QStringLiteral("The lock file %1 cannot be created: No such file or directory.").arg(quotedForMessage(path)));
}

} // namespace
} // namespace vorlen
