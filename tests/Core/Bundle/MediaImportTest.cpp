#include "Core/Bundle/MediaImport.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/FileBytes.h"
#include "Core/SourceMovies.h"
#include "Platform/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using fixtures::AudioSpec;
using fixtures::MovieSpec;

class MediaImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(sources()));
        const Result<QString> made = ProjectBundle::create(QStringLiteral("Demo"), root_.path());
        ASSERT_TRUE(made.has_value());
        bundle_ = *made;
    }

    QString sources() const { return root_.filePath(QStringLiteral("sources")); }
    QString media() const { return ProjectBundle::mediaFolderPath(bundle_); }

    // One second of 16-bit PCM at 48 kHz, exactly.
    QString writeSong(const QString& fileName, const QString& writtenAs = QString())
    {
        AudioSpec audio;
        audio.codec = fixtures::AudioCodec::pcmS16;
        audio.durationSeconds = 1.0;
        return writeMovie(sources(), fileName, MovieSpec{std::nullopt, audio}, writtenAs);
    }

    QTemporaryDir root_;
    QString bundle_;
};

TEST_F(MediaImportTest, CopiesIntoTheMediaFolderAndDescribesTheCopy)
{
    const QString song = writeSong(QStringLiteral("song.wav"));
    const QByteArray bytes = readBytes(song);

    const Result<MediaItem> item =
        MediaImport::copyAudio(song, QStringLiteral("Lo-fi: Beat"), QStringLiteral("Music"), bundle_);
    ASSERT_TRUE(item.has_value()) << text(item.error());

    EXPECT_FALSE(item->id.isNull());
    EXPECT_EQ(item->name, QStringLiteral("Lo-fi: Beat")); // as given, not sanitised
    EXPECT_EQ(item->path, QStringLiteral("media/Lo-fi- Beat.wav"));
    EXPECT_FALSE(item->isReference);
    EXPECT_EQ(item->kind, MediaItem::Kind::audio);
    EXPECT_NEAR(item->duration, 1.0, 1e-3);
    EXPECT_EQ(item->folder, QStringLiteral("Music"));
    // Nothing but the copy: no claim or temporary file is left.
    EXPECT_EQ(entriesOf(media()), QStringList{QStringLiteral("Lo-fi- Beat.wav")});
    EXPECT_EQ(readBytes(QDir(bundle_).filePath(item->path)), bytes);
    EXPECT_EQ(readBytes(song), bytes);
}

struct FileNameCase {
    const char* name;
    QString sourceFileName;
    QString writtenAs; // for sources whose extension does not tell the fixture the container
    QString displayName;
    QString expectedPath;
};

class MediaImportFileNameTest : public MediaImportTest, public testing::WithParamInterface<FileNameCase> {};

TEST_P(MediaImportFileNameTest, NamesTheCopyAfterTheDisplayName)
{
    const FileNameCase& row = GetParam();
    const QString song = writeSong(row.sourceFileName, row.writtenAs);

    const Result<MediaItem> item =
        MediaImport::copyAudio(song, row.displayName, QStringLiteral("Sound effects"), bundle_);
    ASSERT_TRUE(item.has_value()) << text(item.error());
    EXPECT_EQ(item->path, row.expectedPath);
    EXPECT_EQ(item->name, row.displayName);
    EXPECT_TRUE(QFileInfo(QDir(bundle_).filePath(row.expectedPath)).isFile());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MediaImportFileNameTest,
    testing::Values(FileNameCase{"colonBecomesHyphen", QStringLiteral("song.wav"), QString(),
                                 QStringLiteral("Lo-fi: Beat"), QStringLiteral("media/Lo-fi- Beat.wav")},
                    FileNameCase{"emptyName", QStringLiteral("song.wav"), QString(), QString(),
                                 QStringLiteral("media/Audio.wav")},
                    FileNameCase{"onlySpaces", QStringLiteral("song.wav"), QString(), QStringLiteral("  \t "),
                                 QStringLiteral("media/Audio.wav")},
                    FileNameCase{"slashCannotLeaveTheFolder", QStringLiteral("song.wav"), QString(),
                                 QStringLiteral("../../x"), QStringLiteral("media/..-..-x.wav")},
                    FileNameCase{"noExtension", QStringLiteral("song"), QStringLiteral("song.wav"),
                                 QStringLiteral("Beat"), QStringLiteral("media/Beat.m4a")},
                    FileNameCase{"lastExtensionKept", QStringLiteral("song.final.WAV"), QStringLiteral("song.wav"),
                                 QStringLiteral("Beat"), QStringLiteral("media/Beat.WAV")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MediaImportTest, TakenNamesGetANumber)
{
    const QString song = writeSong(QStringLiteral("song.wav"));
    // Anything under the name makes it taken: a file, a folder, a link to nothing.
    ASSERT_TRUE(QDir(media()).mkdir(QStringLiteral("Beat 3.wav")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/nonexistent/target"), QDir(media()).filePath(QStringLiteral("Beat 4.wav"))));

    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const Result<MediaItem> item =
            MediaImport::copyAudio(song, QStringLiteral("Beat"), QStringLiteral("Music"), bundle_);
        ASSERT_TRUE(item.has_value()) << text(item.error());
        paths << item->path;
    }
    EXPECT_EQ(paths, (QStringList{QStringLiteral("media/Beat.wav"), QStringLiteral("media/Beat 2.wav"),
                                  QStringLiteral("media/Beat 5.wav")}));
    EXPECT_EQ(readBytes(QDir(bundle_).filePath(QStringLiteral("media/Beat 5.wav"))), readBytes(song));
}

TEST_F(MediaImportTest, AMissingMediaFolderIsMade)
{
    const QString song = writeSong(QStringLiteral("song.wav"));
    ASSERT_TRUE(QDir(media()).removeRecursively());

    const Result<MediaItem> item =
        MediaImport::copyAudio(song, QStringLiteral("Beat"), QStringLiteral("Music"), bundle_);
    ASSERT_TRUE(item.has_value()) << text(item.error());
    EXPECT_EQ(entriesOf(media()), QStringList{QStringLiteral("Beat.wav")});
}

TEST_F(MediaImportTest, AnUnmeasurableFileIsCopiedWithDurationZero)
{
    const QString noise = QDir(sources()).filePath(QStringLiteral("noise.wav"));
    writeBytes(noise, QByteArray(4000, '\x5a'));

    const Result<MediaItem> item =
        MediaImport::copyAudio(noise, QStringLiteral("Noise"), QStringLiteral("Music"), bundle_);
    ASSERT_TRUE(item.has_value()) << text(item.error());
    EXPECT_EQ(item->duration, 0);
    EXPECT_EQ(readBytes(QDir(bundle_).filePath(QStringLiteral("media/Noise.wav"))), readBytes(noise));
}

struct FailedCopyCase {
    const char* name;
    QString sourceFileName;
    QString displayName;
    bool makeSource;
};

class FailedCopyTest : public MediaImportTest, public testing::WithParamInterface<FailedCopyCase> {};

TEST_P(FailedCopyTest, FailsNamingTheSourceAndLeavesNothing)
{
    const FailedCopyCase& row = GetParam();
    const QString source =
        row.makeSource ? writeSong(row.sourceFileName) : QDir(sources()).filePath(row.sourceFileName);

    const Result<MediaItem> item = MediaImport::copyAudio(source, row.displayName, QStringLiteral("Music"), bundle_);
    ASSERT_FALSE(item.has_value());
    EXPECT_TRUE(item.error().message.contains(QStringLiteral("“%1”").arg(row.sourceFileName))) << text(item.error());
    EXPECT_TRUE(entriesOf(media()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailedCopyTest,
    testing::Values(FailedCopyCase{"missingSource", QStringLiteral("gone.wav"), QStringLiteral("Beat"), false},
                    // No file name may be that long.
                    FailedCopyCase{"nameTooLong", QStringLiteral("song.wav"), QString(300, QLatin1Char('b')), true}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
