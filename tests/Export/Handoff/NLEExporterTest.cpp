#include "Export/Handoff/NLEExporter.h"

#include "Export/ExportCommand.h"
#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"
#include "Platform/Media/MediaProbe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorlen {
namespace {

using fixtures::ExportDemo;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QDir(folder).relativeFilePath(it.next());
    }
    names.sort();
    return names;
}

class NLEExporterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ExportDemo::shared().isValid());
        project_ = ExportDemo::shared().project();
    }

    Result<NLEResult> run(const QString& folder, NLEOptions options = {}, NLEExporter::Progress progress = {})
    {
        NLEExporter exporter(project_, ExportDemo::shared().bundle(), options);
        return exporter.run(folder, progress);
    }

    QTemporaryDir work_;
    Project project_{QString()};
};

TEST_F(NLEExporterTest, WritesTimelinesReadmeScreenCopyAndStemsUnderAwkwardNames)
{
    project_.name = QStringLiteral("Caf\u00E9 & <\"Demo\"> 'n' a/b:c");
    const QString folder = work_.filePath(QStringLiteral("Out \u00E9 & <x> 'q' \"d\" : Hand-off"));
    std::vector<double> fractions;
    const Result<NLEResult> result =
        run(folder, {}, [&](double fraction, const QString&) { fractions.push_back(fraction); });
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();

    const QString base = QStringLiteral("Caf\u00E9 & --Demo-- 'n' a-b-c");
    const QDir dir(folder);
    std::vector<QString> expected{dir.filePath(base + QStringLiteral(".fcpxml")),
                                  dir.filePath(base + QStringLiteral(".otio")),
                                  dir.filePath(base + QStringLiteral(" (Premiere).xml"))};
    if (result->captions) {
        expected.push_back(dir.filePath(base + QStringLiteral(".srt")));
    }
    expected.push_back(dir.filePath(QStringLiteral("README.txt")));
    expected.push_back(dir.filePath(QStringLiteral("Media/screen.mov")));
    // The demo has rounded corners, a shadow and a recorded cursor, and no camera.
    for (const char* layer :
         {"Media/background.png", "Media/screen-shadow.png", "Media/screen-corners.png", "Media/cursor.mov"}) {
        expected.push_back(dir.filePath(QLatin1String(layer)));
    }
    expected.push_back(dir.filePath(QStringLiteral("Media/mic.wav")));
    expected.push_back(dir.filePath(QStringLiteral("Media/system.wav")));
    EXPECT_EQ(result->files(), expected);
    for (const QString& file : expected) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
    // Nothing but the hand-off's own files: no temporary leftovers.
    EXPECT_EQ(entriesBelow(folder).size(), expected.size());
    // The readme keeps the name as typed.
    EXPECT_TRUE(QString::fromUtf8(bytesOf(dir.filePath(QStringLiteral("README.txt"))))
                    .startsWith(project_.name + QStringLiteral(" \u2014 exported from Vorlen for a pro editor\n")));
    // The screen is the recording byte for byte.
    const QString recording = QDir(ExportDemo::shared().bundle()).filePath(project_.recording->screenFile);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("Media/screen.mov"))), bytesOf(recording));
    // Progress only moves forward and ends at 1.
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(NLEExporterTest, StemsAre24BitWAVOfTheWholeRecording)
{
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("h")));
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    for (const char* name : {"Media/mic.wav", "Media/system.wav"}) {
        const Result<MediaInfo> info = probeMedia(QDir(result->folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(info.has_value()) << name;
        ASSERT_EQ(info->audioTracks.size(), 1u);
        EXPECT_EQ(info->audioTracks[0].codecName, QStringLiteral("pcm_s24le"));
        EXPECT_EQ(info->audioTracks[0].sampleRate, 48000);
        EXPECT_NEAR(info->durationSeconds, ExportDemo::kSeconds, 0.05) << name;
    }
    const Result<MediaInfo> screen = probeMedia(result->media.screen->path);
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->videoTracks.at(0).naturalWidth, ExportDemo::kWidth);
    EXPECT_EQ(result->media.screen->size, QSizeF(ExportDemo::kWidth, ExportDemo::kHeight));
}

TEST_F(NLEExporterTest, AnExistingFolderKeepsFilesTheHandOffDoesNotWrite)
{
    const QString folder = work_.filePath(QStringLiteral("Existing"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Media")));
    QFile unrelated(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("keep me");
    unrelated.close();
    QFile oldReadme(folder + QStringLiteral("/README.txt"));
    ASSERT_TRUE(oldReadme.open(QIODevice::WriteOnly));
    oldReadme.write("old");
    oldReadme.close();
    QFile mediaNote(folder + QStringLiteral("/Media/mine.png"));
    ASSERT_TRUE(mediaNote.open(QIODevice::WriteOnly));
    mediaNote.write("png");
    mediaNote.close();

    const Result<NLEResult> result = run(folder);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/notes.txt")), QByteArray("keep me"));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/Media/mine.png")), QByteArray("png"));
    EXPECT_NE(bytesOf(folder + QStringLiteral("/README.txt")), QByteArray("old"));
}

TEST_F(NLEExporterTest, AFolderWhereAFileGoesIsRefusedAndNothingIsRemoved)
{
    const QString folder = work_.filePath(QStringLiteral("Blocked"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Media/screen.mov/inside")));
    QFile inside(folder + QStringLiteral("/Media/screen.mov/inside/file"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();
    const Result<NLEResult> result = run(folder);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/Media/screen.mov/inside/file")), QByteArray("x"));
    EXPECT_EQ(entriesBelow(folder), QStringList{QStringLiteral("Media/screen.mov/inside/file")});

    QFile file(work_.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Result<NLEResult> onFile = run(file.fileName());
    ASSERT_FALSE(onFile.has_value());
    EXPECT_TRUE(onFile.error().message.contains(QStringLiteral("plain")));
}

TEST_F(NLEExporterTest, CancelLeavesNoPartialFile)
{
    const QString folder = work_.filePath(QStringLiteral("Cancelled"));
    NLEExporter exporter(project_, ExportDemo::shared().bundle(), {});
    const Result<NLEResult> result = exporter.run(folder, [&](double, const QString& label) {
        if (label == QLatin1String("Writing audio stems")) {
            exporter.cancel();
        }
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(ExportError::isCancelled(result.error()));
    for (const QString& name : entriesBelow(folder)) {
        EXPECT_FALSE(name.contains(QStringLiteral(".partial"))) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral(".wav"))) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral(".fcpxml"))) << name.toStdString();
    }
}

TEST_F(NLEExporterTest, ReadOnlyFolderFailsWithItsName)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    const QString folder = work_.filePath(QStringLiteral("ReadOnly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Result<NLEResult> result = run(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(entriesBelow(folder).isEmpty());
}

struct FailureCase {
    const char* name;
    std::function<void(Project&, NLEOptions&)> change;
    const char* message;
};

class NLEExporterFailures : public NLEExporterTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(NLEExporterFailures, FailBeforeWritingAnything)
{
    NLEOptions options;
    GetParam().change(project_, options);
    const QString folder = work_.filePath(QStringLiteral("Failed"));
    const Result<NLEResult> result = run(folder, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.contains(QString::fromUtf8(GetParam().message)))
        << result.error().message.toStdString();
    EXPECT_TRUE(entriesBelow(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NLEExporterFailures,
    testing::Values(FailureCase{"noRecording",
                                [](Project& project, NLEOptions& options) {
                                    project.recording.reset();
                                    options.formats.clear();
                                },
                                "Project has no recording"},
                    FailureCase{"noFormats", [](Project&, NLEOptions& options) { options.formats.clear(); },
                                "Choose at least one timeline format."},
                    FailureCase{"emptyTimeline", [](Project& project, NLEOptions&) { project.clips.clear(); },
                                "Nothing to export \u2014 the timeline is empty."},
                    FailureCase{"missingRecording",
                                [](Project& project, NLEOptions&) {
                                    project.recording->screenFile = QStringLiteral("gone.mov");
                                },
                                "gone.mov"},
                    FailureCase{"maskedSecrets",
                                [](Project& project, NLEOptions&) {
                                    Overlay overlay;
                                    overlay.redaction = Redaction{};
                                    project.overlays.push_back(overlay);
                                },
                                "masks secrets"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(NLEExporterTest, MissingMicrophoneFileIsLeftOut)
{
    project_.recording->microphoneFile = QStringLiteral("no-such-mic.m4a");
    NLEOptions options;
    options.formats = {NLEFormat::otio};
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("NoMic")), options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_FALSE(result->media.mic.has_value());
    EXPECT_EQ(result->timelines.size(), 1u);
    for (const NLEItem& item : result->items) {
        EXPECT_NE(item.role, NLEItem::Role::mic);
    }
}

TEST(NLEExportVerb, WritesTheFolderAndListsEveryFile)
{
    ASSERT_TRUE(ExportDemo::shared().isValid());
    QTemporaryDir work;
    QStringList out;
    QStringList err;
    std::mutex mutex;
    const ExportCommand::Output output{[&](const QString& line) { out << line; },
                                       [&](const QString& line) {
                                           const std::scoped_lock lock(mutex);
                                           err << line;
                                       }};
    ExportCommand::Stop stop;
    const QString target = work.filePath(QStringLiteral("Cut.fcpxml"));
    const int status = ExportCommand::run(
        {ExportDemo::shared().bundle(), target, QStringLiteral("--formats"), QStringLiteral("fcpxml,xml")}, output,
        stop);
    ASSERT_EQ(status, 0) << err.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.first().endsWith(QStringLiteral("/Cut/Demo.fcpxml"))) << out.first().toStdString();
    EXPECT_TRUE(out.at(1).endsWith(QStringLiteral("/Cut/Demo (Premiere).xml"))) << out.at(1).toStdString();
    for (const QString& file : out) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
    EXPECT_EQ(err.first(), QStringLiteral("0% Planning the timeline"));
    EXPECT_EQ(err.last(), QStringLiteral("100% Done"));

    ExportCommand::Stop stopped;
    stopped.request();
    QStringList ignored;
    const ExportCommand::Output quiet{[&](const QString& line) { ignored << line; },
                                      [&](const QString& line) {
                                          const std::scoped_lock lock(mutex);
                                          ignored << line;
                                      }};
    EXPECT_EQ(ExportCommand::run(
                  {ExportDemo::shared().bundle(), work.filePath(QStringLiteral("Stopped")), QStringLiteral("--nle")},
                  quiet, stopped),
              1);
    EXPECT_TRUE(ignored.contains(QStringLiteral("error: Export cancelled")))
        << ignored.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace vorlen
