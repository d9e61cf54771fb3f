/*
 * Moves folders to the desktop Trash and checks both halves of the result: the item under files
 * and its record under info. The fixture points HOME at a temporary folder before asking Qt where
 * the Trash is, then puts the old value back. The failure tests check that the error names the
 * item and, where there was one, that it stays in place.
 */
#include "Platform/Files/DesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// A home of the test's own, so its Trash is the test's (tests see the home's ".qttest" data folder).
class DesktopTrashTest : public testing::Test {
protected:
    void SetUp() override
    {
        oldHome_ = qgetenv("HOME");
        home_ = folder_.filePath(QStringLiteral("home"));
        QDir().mkpath(home_);
        qputenv("HOME", home_.toUtf8());
        // Must come after HOME is changed, since Qt derives this folder from the environment. The
        // assertion below ends the test before anything is moved if the Trash would lie outside
        // the temporary home.
        trash_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        ASSERT_TRUE(trash_.startsWith(home_));
    }
    void TearDown() override { qputenv("HOME", oldHome_); }

    // Can be called again with the same name once the earlier folder has been moved away; the
    // content tells the two apart.
    QString makeFolder(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(folder_.path()).filePath(name);
        QDir().mkpath(path);
        QFile file(QDir(path).filePath(QStringLiteral("data.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir folder_;
    QString home_;
    QString trash_;
    QByteArray oldHome_;
};

TEST_F(DesktopTrashTest, ItemsOfTheSameNameAreKeptApartWithTheirOrigin)
{
    const QString first = makeFolder(QStringLiteral("Demo 100%.vorlen"), "first");
    const Result<QString> trashedFirst = moveToDesktopTrash(first);
    ASSERT_TRUE(trashedFirst.has_value()) << trashedFirst.error().message.toStdString();
    const QString second = makeFolder(QStringLiteral("Demo 100%.vorlen"), "second");
    const Result<QString> trashedSecond = moveToDesktopTrash(second);
    ASSERT_TRUE(trashedSecond.has_value());

    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(*trashedFirst, QDir(trash_).filePath(QStringLiteral("files/Demo 100%.vorlen")));
    // The number goes after the whole name, extension included, and the info file carries the same
    // number.
    EXPECT_EQ(*trashedSecond, QDir(trash_).filePath(QStringLiteral("files/Demo 100%.vorlen.2")));
    QFile data(QDir(*trashedSecond).filePath(QStringLiteral("data.txt")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), QByteArray("second"));

    QFile info(QDir(trash_).filePath(QStringLiteral("info/Demo 100%.vorlen.2.trashinfo")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = info.readAll().split('\n');
    // Fatal, because the lines are indexed right below.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("[Trash Info]"));
    // The path is percent-encoded: the space and the percent sign.
    EXPECT_EQ(lines[1], "Path=" + QUrl::toPercentEncoding(second, "/"));
    // The name "Demo 100%.vorlen" has its space written as %20 and its percent sign as %25, while
    // slashes in the path stay as they are.
    EXPECT_TRUE(lines[1].contains("Demo%20100%25.vorlen"));
    EXPECT_TRUE(lines[2].startsWith("DeletionDate="));
    // The time differs on every run, so only the length is compared: 13 characters for the key and
    // 19 for the date and time, 32 in all.
    EXPECT_EQ(lines[2].size(), QByteArray("DeletionDate=2026-01-01T00:00:00").size());
}

TEST_F(DesktopTrashTest, AMissingItemIsNamed)
{
    const Result<QString> trashed = moveToDesktopTrash(folder_.filePath(QStringLiteral("Gone.vorlen")));
    ASSERT_FALSE(trashed.has_value());
    EXPECT_EQ(trashed.error().code, Error::Code::notFound);
    EXPECT_TRUE(trashed.error().message.contains(QStringLiteral("Gone.vorlen")));
}

TEST_F(DesktopTrashTest, WhenTheTrashCannotBeMadeTheItemStays)
{
    // A file where the Trash folder would go.
    QDir().mkpath(QFileInfo(trash_).path());
    QFile blocker(trash_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString item = makeFolder(QStringLiteral("Kept.vorlen"), "kept");
    const Result<QString> trashed = moveToDesktopTrash(item);
    ASSERT_FALSE(trashed.has_value());
    EXPECT_TRUE(trashed.error().message.contains(QStringLiteral("Kept.vorlen")));
    // Looks for the file inside the folder, so an emptied folder left behind would not pass.
    EXPECT_TRUE(QFileInfo::exists(QDir(item).filePath(QStringLiteral("data.txt"))));
}

} // namespace
} // namespace vorlen
