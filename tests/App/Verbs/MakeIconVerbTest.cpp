/*
 * Runs the make-icon verb as a child process and checks the PNG files it leaves on disk. The tests
 * cover a folder given by path, the default folder used without an argument, and a folder that
 * can't be created. The first two share one helper that knows the complete set of names and sizes.
 */
#include "App/VorlenProcess.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vorlen {
namespace {

// The icon set make-icon writes, as the real program writes it.
class MakeIconVerbTest : public ::testing::Test {
protected:
    void expectIconSet(const QString& folder) const
    {
        const std::vector<std::pair<QString, int>> files{
            {QStringLiteral("icon_16x16.png"), 16},    {QStringLiteral("icon_16x16@2x.png"), 32},
            {QStringLiteral("icon_32x32.png"), 32},    {QStringLiteral("icon_32x32@2x.png"), 64},
            {QStringLiteral("icon_128x128.png"), 128}, {QStringLiteral("icon_128x128@2x.png"), 256},
            {QStringLiteral("icon_256x256.png"), 256}, {QStringLiteral("icon_256x256@2x.png"), 512},
            {QStringLiteral("icon_512x512.png"), 512}, {QStringLiteral("icon_512x512@2x.png"), 1024}};
        for (const auto& [name, pixels] : files) {
            QImageReader reader(QDir(folder).filePath(name), "png");
            EXPECT_EQ(reader.size(), QSize(pixels, pixels)) << name.toStdString();
        }
        // Hidden files are counted too, so a temporary file left behind fails the test just as a
        // missing icon does.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), int(files.size()));
    }

    VorlenProcess vorlen_;
};

TEST_F(MakeIconVerbTest, WritesTheSetSilentlyIntoTheFolderNamed)
{
    // None of the folders below "work" are made here, so the verb has to create the whole chain.
    const QString folder = vorlen_.path(QStringLiteral("work/out/icons/Vorlen.iconset"));
    const ProcessRun run = vorlen_.run({QStringLiteral("make-icon"), folder});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QString());
    expectIconSet(folder);
}

TEST_F(MakeIconVerbTest, WithoutAFolderWritesAppIconIconsetInTheCurrentFolder)
{
    const ProcessRun run = vorlen_.run({QStringLiteral("make-icon")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    expectIconSet(QDir(vorlen_.workFolder()).filePath(QStringLiteral("AppIcon.iconset")));
}

// A set that could not be written is a failure, not a silent success with files missing.
TEST_F(MakeIconVerbTest, AFolderThatCannotBeMadeFailsNamingIt)
{
    // A plain file takes the name that the verb needs for a folder, so creating the folder below
    // it must fail. The verb is given a relative path, which it resolves from the work folder
    // where this file lies.
    QFile blocker(vorlen_.path(QStringLiteral("work/taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const ProcessRun run = vorlen_.run({QStringLiteral("make-icon"), QStringLiteral("taken/AppIcon.iconset")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("error: "))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("taken"))) << run.out.toStdString();
}

} // namespace
} // namespace vorlen
