#include "Export/PrivateExports.h"

#include "Core/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorlen {
namespace {

// A home and a runtime folder of the test's own: the cache lies under the home while tests run.
class PrivateExportsTest : public testing::Test {
protected:
    QString cache() const { return QDir(home_.path()).filePath(QStringLiteral(".qttest/cache/vorlen/exports")); }
    QString write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
        return path;
    }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
    ScopedEnvironment homeVariable_{"HOME", QFile::encodeName(home_.path())};
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path())};
};

TEST_F(PrivateExportsTest, TheFolderIsInTheCacheOnDiskAndClosedToOthers)
{
    const Result<QString> folder = PrivateExports::folder();
    ASSERT_TRUE(folder.has_value()) << folder.error().message.toStdString();
    EXPECT_EQ(*folder, cache());
    EXPECT_FALSE(folder->startsWith(runtime_.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    // A link put in its place is refused, not followed.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(*folder).removeRecursively());
    ASSERT_TRUE(QFile::link(other.path(), *folder));
    EXPECT_FALSE(PrivateExports::folder().has_value());
}

TEST_F(PrivateExportsTest, LeftoversGoAtStartFromTheCacheAndTheOldRuntimeFolder)
{
    ASSERT_TRUE(PrivateExports::folder().has_value());
    const QString cached = write(QDir(cache()).filePath(QStringLiteral("Demo.mp4")));
    const QString old = write(QDir(runtime_.path()).filePath(QStringLiteral("vorlen/exports/Old.mp4")));
    const QString beside = write(QDir(runtime_.path()).filePath(QStringLiteral("vorlen/socket-note")));
    PrivateExports::removeLeftovers();
    EXPECT_FALSE(QFileInfo::exists(cached));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(beside));
    EXPECT_TRUE(QFileInfo(cache()).isDir());

    // A link in place of the old folder is not followed into what it points at.
    QTemporaryDir elsewhere;
    const QString kept = write(QDir(elsewhere.path()).filePath(QStringLiteral("Kept.mp4")));
    ASSERT_TRUE(QDir(QDir(runtime_.path()).filePath(QStringLiteral("vorlen/exports"))).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(runtime_.path()).filePath(QStringLiteral("vorlen/exports"))));
    PrivateExports::removeLeftovers();
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(PrivateExportsTest, ReleaseRemovesOnlyFilesOfThePrivateFolder)
{
    const Result<QString> folder = PrivateExports::folder();
    ASSERT_TRUE(folder.has_value());
    const QString inside = write(QDir(*folder).filePath(QStringLiteral("Demo.mp4")));
    const QString outside = write(QDir(home_.path()).filePath(QStringLiteral("Movies/Demo.mp4")));
    PrivateExports::release(outside);
    EXPECT_TRUE(QFileInfo::exists(outside));
    PrivateExports::release(inside);
    EXPECT_FALSE(QFileInfo::exists(inside));
}

} // namespace
} // namespace vorlen
