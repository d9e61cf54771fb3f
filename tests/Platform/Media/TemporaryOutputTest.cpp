/*
 * Checks the life of a temporary output file: it is created beside its destination, filled by the
 * caller, and then either renamed into place or removed. The tests drive TemporaryOutput against
 * real files in a folder of their own and compare the folder's listing afterwards, so a leftover
 * file fails them as surely as wrong contents. They also cover permissions, names near the length
 * limit, refused paths, and the sweep that removes files left by dead writers. That last test
 * forks a child process and kills it to produce such a file.
 */
#include "Platform/Media/TemporaryOutput.h"

#include "Platform/WrittenMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace vorlen {
namespace {

using namespace writtenmedia;

TEST(TemporaryOutputTest, CommitReplacesTheDestinationInOneStep)
{
    QTemporaryDir folder;
    const QString destination = folder.filePath("movie.mp4");
    ASSERT_TRUE(writeFile(destination, "old"));
    auto output = TemporaryOutput::create(destination);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->destinationPath(), destination);
    const QString temporary = output->path();
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), folder.path()); // same folder, so the rename is atomic
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".movie.mp4.partial-"));
    EXPECT_TRUE(QFileInfo(temporary).fileName().endsWith(".mp4"));
    // Creating the output must leave the old file untouched until the commit.
    EXPECT_EQ(fileBytes(destination), "old");

    ASSERT_TRUE(writeFile(temporary, "new"));
    ASSERT_TRUE(output->commit());
    EXPECT_TRUE(output->path().isEmpty());
    EXPECT_EQ(fileBytes(destination), "new");
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"movie.mp4"});
}

// A file that appears at the destination while the output is written wins: the new one never replaces it.
TEST(TemporaryOutputTest, CommitAsNewNeverReplacesAFile)
{
    QTemporaryDir folder;
    const QString destination = folder.filePath("wallpaper.png");
    auto output = TemporaryOutput::create(destination);
    ASSERT_TRUE(output);
    ASSERT_TRUE(writeFile(output->path(), "mine"));
    // The other file is written only after create has succeeded, so the conflict can come to light
    // no earlier than the commit.
    ASSERT_TRUE(writeFile(destination, "theirs"));
    const Result<void> committed = output->commitAsNew();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().code, Error::Code::alreadyExists);
    EXPECT_EQ(fileBytes(destination), "theirs");
    // output is still in scope here, so the failed commit itself has to have removed the temporary
    // file, not the destructor.
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"wallpaper.png"});

    ASSERT_TRUE(QFile::remove(destination));
    auto second = TemporaryOutput::create(destination);
    ASSERT_TRUE(second);
    ASSERT_TRUE(writeFile(second->path(), "mine"));
    ASSERT_TRUE(second->commitAsNew());
    EXPECT_EQ(fileBytes(destination), "mine");
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"wallpaper.png"});
}

TEST(TemporaryOutputTest, DiscardAndDestructionRemoveOnlyTheTemporaryFile)
{
    QTemporaryDir folder;
    const QString destination = folder.filePath("movie.mp4");
    ASSERT_TRUE(writeFile(destination, "old"));
    {
        auto output = TemporaryOutput::create(destination);
        ASSERT_TRUE(output);
        ASSERT_TRUE(writeFile(output->path(), "partial"));
        // Both objects end at the closing brace. Until then the temporary file must survive the
        // move, which is why two entries are expected.
        TemporaryOutput moved = std::move(output).value(); // the moved-from one must not remove the file
        EXPECT_EQ(folderEntries(folder.path()).size(), 2);
    }
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"movie.mp4"});
    auto output = TemporaryOutput::create(destination);
    ASSERT_TRUE(output);
    // A second discard must do nothing, and so must the destructor that follows it.
    output->discard();
    output->discard();
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"movie.mp4"});
    EXPECT_EQ(fileBytes(destination), "old");
}

TEST(TemporaryOutputTest, TheFinishedFileGetsTheUsualPermissions)
{
    QTemporaryDir folder;
    const QString destination = folder.filePath("shared.mp4");
    // The umask belongs to the whole process, so it is set only around create and put back at
    // once. A mask of 022 makes the usual mode 0666 & ~022 = 0644 whatever the environment has,
    // and the result must reflect the mask in force during create, not the one at commit.
    const mode_t mask = ::umask(022);
    auto output = TemporaryOutput::create(destination);
    ::umask(mask);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->commit());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u); // not the 0600 of a private temporary file
}

TEST(TemporaryOutputTest, ALongNameStillFindsATemporaryName)
{
    QTemporaryDir folder;
    // A leading dot, ".partial-", six characters and a second ".mp4" would make 1 + 244 + 9 + 6 +
    // 4 = 264 bytes, so the temporary name has to be shortened. The committed file still gets its
    // full name.
    const QString name = QString(240, QLatin1Char('n')) + ".mp4"; // 244 bytes, near the 255-byte limit
    const QString destination = folder.filePath(name);
    auto output = TemporaryOutput::create(destination);
    ASSERT_TRUE(output) << output.error().message.toStdString();
    ASSERT_TRUE(output->commit());
    EXPECT_EQ(folderEntries(folder.path()), QStringList{name});
}

TEST(TemporaryOutputTest, RefusesPathsItCannotWriteAndCreatesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("file.txt"), "text"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    struct Row {
        QString path;
        Error::Code code;
    };
    // The rows are a parent folder that does not exist, a parent that is a plain file, a
    // destination that is itself a folder, and a null path. The message must quote the path just
    // as it was passed in.
    for (const Row& row :
         {Row{folder.filePath("missing/out.mp4"), Error::Code::notFound},
          Row{folder.filePath("file.txt/out.mp4"), Error::Code::notFound},
          Row{folder.filePath("folder"), Error::Code::alreadyExists}, Row{QString(), Error::Code::invalidArgument}}) {
        const auto output = TemporaryOutput::create(row.path);
        ASSERT_FALSE(output) << row.path.toStdString();
        EXPECT_EQ(output.error().code, row.code) << row.path.toStdString();
        EXPECT_TRUE(output.error().message.startsWith(QStringLiteral("The file %1 cannot be written: ").arg(row.path)))
            << output.error().message.toStdString();
    }
    // Checked after all rows, so a stray file from any of them shows up, also inside the folder
    // that was given as a destination.
    EXPECT_EQ(folderEntries(folder.path()), (QStringList{"file.txt", "folder"}));
    EXPECT_TRUE(folderEntries(folder.filePath("folder")).isEmpty());
}

TEST(TemporaryOutputTest, KnowsItsOwnTemporaryNames)
{
    QTemporaryDir folder;
    // The names have an extension, no extension, and a length that forces shortening; the sweep
    // relies on recognising all three forms.
    for (const QString& destination : {QStringLiteral("demo.mp4"), QStringLiteral("Notes"),
                                       QString(240, QLatin1Char('n')) + QStringLiteral(".gif")}) {
        auto output = TemporaryOutput::create(folder.filePath(destination));
        ASSERT_TRUE(output) << output.error().message.toStdString();
        EXPECT_TRUE(TemporaryOutput::isTemporaryName(QFileInfo(output->path()).fileName()))
            << output->path().toStdString();
    }
    // Each of these misses the pattern in one way or another: no marker at all, no leading dot,
    // five random characters instead of six, text after the extension, an underscore among the
    // random characters, or no name before the marker.
    for (const char* name : {"demo.mp4", ".demo.mp4", "demo.mp4.partial-Ab12Cd.mp4", ".demo.mp4.partial-Ab12C.mp4",
                             ".demo.mp4.partial-Ab12Cd.mp4.bak", ".demo.partial-Ab_2Cd", ".partial-Ab12Cd"}) {
        EXPECT_FALSE(TemporaryOutput::isTemporaryName(QString::fromLatin1(name))) << name;
    }
}

// A writer that was killed outright leaves its temporary file; the next sweep of the folder takes it, while a
// writer still alive keeps its own.
TEST(TemporaryOutputTest, RemoveStaleTakesOnlyWhatNoLiveWriterHolds)
{
    QTemporaryDir folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGKILL runs no destructors, so the child's temporary file stays behind. The child must
    // never return from this block, or it would run the rest of the test as a second process.
    if (child == 0) {
        auto output = TemporaryOutput::create(folder.filePath(QStringLiteral("killed.gif")));
        ::raise(SIGKILL);
        ::_exit(output ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure the child is dead, and its hold on the file gone, before the sweep looks
    // at the folder.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left = folderEntries(folder.path());
    // The child is killed whether or not create worked, so this count is what shows that it made a
    // file.
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(TemporaryOutput::isTemporaryName(left.front()));

    auto live = TemporaryOutput::create(folder.filePath(QStringLiteral("live.mp4")));
    ASSERT_TRUE(live);
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("precious.mp4")), "keep"));
    // A link whose name looks temporary must be left in place, and the file it points to must not
    // be touched.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("precious.mp4")),
                            folder.filePath(QStringLiteral(".precious.mp4.partial-Ab12Cd.mp4"))));

    // live belongs to this same process, so the sweep has to respect a hold of its own process as
    // well as those of others. The second call shows that the first removed everything it
    // reported.
    EXPECT_EQ(TemporaryOutput::removeStale(folder.path()), left);
    EXPECT_EQ(TemporaryOutput::removeStale(folder.path()), QStringList());
    EXPECT_TRUE(QFileInfo::exists(live->path()));
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("precious.mp4"))), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral(".precious.mp4.partial-Ab12Cd.mp4"))).isSymLink());
    ASSERT_TRUE(writeFile(live->path(), "done"));
    ASSERT_TRUE(live->commit());
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("live.mp4"))), QByteArray("done"));
    // Once committed, the lock is gone with the temporary name: nothing more to take.
    EXPECT_EQ(TemporaryOutput::removeStale(folder.path()), QStringList());
}

} // namespace
} // namespace vorlen
