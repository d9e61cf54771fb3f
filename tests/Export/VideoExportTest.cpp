#include "Export/VideoExport.h"

#include "Export/ExportComposition.h"
#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"
#include "Platform/WrittenMedia.h"
#include "Render/Composition/VideoCompositor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace vorlen {
namespace {

using fixtures::ExportDemo;
using Settings = MovieWriterSettings;
using writtenmedia::fileBytes;
using writtenmedia::FileSizeLimit;
using writtenmedia::folderEntries;
using writtenmedia::readWrittenMedia;
using writtenmedia::writeFile;

// ---- writer settings

ExportOptions optionsFor(ExportFormat format, ExportQuality quality)
{
    ExportOptions options;
    options.format = format;
    options.quality = quality;
    return options;
}

TEST(VideoExportSettingsTest, H264BestUsesTheTiersQualityAndTwoSecondKeyFrames)
{
    const Settings settings = VideoExport::writerSettings(optionsFor(ExportFormat::mp4H264, ExportQuality::best),
                                                          QSize(1920, 1080), 30, true);
    EXPECT_EQ(settings.container, Settings::Container::mp4);
    EXPECT_EQ(settings.videoCodec, Settings::VideoCodec::h264);
    EXPECT_EQ(settings.width, 1920);
    EXPECT_EQ(settings.height, 1080);
    EXPECT_EQ(settings.frameRate, 30);
    EXPECT_DOUBLE_EQ(settings.quality, 0.82);
    EXPECT_FALSE(settings.videoBitrate);
    EXPECT_FALSE(settings.crf);
    EXPECT_EQ(settings.keyFrameInterval, 60);
    EXPECT_TRUE(settings.allowFrameReordering);
    EXPECT_EQ(settings.preset, Settings::Preset::fast);
    EXPECT_EQ(settings.transfer, Settings::Transfer::sRGB);
    EXPECT_EQ(settings.audioCodec, Settings::AudioCodec::aac);
    EXPECT_EQ(settings.audioChannels, 2);
    EXPECT_EQ(settings.audioBitrate, 256000);
}

TEST(VideoExportSettingsTest, HEVCDraftGetsAnAverageBitRateAndNoReordering)
{
    const Settings settings = VideoExport::writerSettings(optionsFor(ExportFormat::mp4HEVC, ExportQuality::draft),
                                                          QSize(1280, 720), 30, true);
    EXPECT_EQ(settings.videoCodec, Settings::VideoCodec::hevc);
    // whole part of 0.035 × 0.8 × 30 × 1280 × 720 = 774144
    EXPECT_EQ(settings.videoBitrate, std::int64_t(774144));
    EXPECT_FALSE(settings.allowFrameReordering);
    EXPECT_EQ(settings.preset, Settings::Preset::veryfast);
}

TEST(VideoExportSettingsTest, AFixedBitRateReplacesEveryTiersQuality)
{
    for (const ExportQuality quality : kExportQualities) {
        ExportOptions options = optionsFor(ExportFormat::mp4H264, quality);
        options.videoBitrate = 5000000;
        options.constantQuality = 0.95;
        const Settings settings = VideoExport::writerSettings(options, QSize(640, 360), 30, false);
        EXPECT_EQ(settings.videoBitrate, std::int64_t(5000000)) << rawValue(quality).toStdString();
    }
}

struct QualityCase {
    const char* name;
    ExportQuality quality;
    std::optional<double> constantQuality;
    double expected;
    Settings::Preset preset;
};

class VideoExportQualityTest : public testing::TestWithParam<QualityCase> {};

TEST_P(VideoExportQualityTest, MapsTheTierOrTheOverride)
{
    ExportOptions options = optionsFor(ExportFormat::mp4HEVC, GetParam().quality);
    options.constantQuality = GetParam().constantQuality;
    const Settings settings = VideoExport::writerSettings(options, QSize(640, 360), 30, false);
    EXPECT_DOUBLE_EQ(settings.quality, GetParam().expected);
    EXPECT_FALSE(settings.videoBitrate);
    EXPECT_EQ(settings.preset, GetParam().preset);
    EXPECT_EQ(settings.audioCodec, Settings::AudioCodec::none);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VideoExportQualityTest,
    testing::Values(QualityCase{"studio", ExportQuality::studio, std::nullopt, 0.9, Settings::Preset::slow},
                    QualityCase{"social", ExportQuality::social, std::nullopt, 0.72, Settings::Preset::fast},
                    QualityCase{"web", ExportQuality::web, std::nullopt, 0.62, Settings::Preset::fast},
                    QualityCase{"webLow", ExportQuality::webLow, std::nullopt, 0.52, Settings::Preset::fast},
                    QualityCase{"override", ExportQuality::web, 0.4, 0.4, Settings::Preset::fast},
                    QualityCase{"overrideOfDraft", ExportQuality::draft, 0.7, 0.7, Settings::Preset::veryfast}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(VideoExportSettingsTest, ProResGetsPCMBesideItAndNoRateControl)
{
    for (const ExportFormat format : {ExportFormat::movProRes, ExportFormat::movProRes4444}) {
        ExportOptions options = optionsFor(format, ExportQuality::draft);
        options.videoBitrate = 1000000;
        options.color = ExportColor::rec709;
        const Settings settings = VideoExport::writerSettings(options, QSize(640, 360), 30, true);
        EXPECT_EQ(settings.container, Settings::Container::mov);
        EXPECT_EQ(settings.videoCodec, format == ExportFormat::movProRes ? Settings::VideoCodec::proRes422
                                                                         : Settings::VideoCodec::proRes4444);
        EXPECT_FALSE(settings.videoBitrate);
        EXPECT_EQ(settings.transfer, Settings::Transfer::bt709);
        EXPECT_EQ(settings.audioCodec, Settings::AudioCodec::pcm16);
    }
}

TEST(VideoExportSettingsTest, MovContainerKeepsAACAndKeyFramesFollowTheAskedRate)
{
    ExportOptions options = optionsFor(ExportFormat::mp4H264, ExportQuality::best);
    options.movContainer = true;
    options.frameRate = 29.97;
    const Settings settings = VideoExport::writerSettings(options, QSize(640, 360), 30, true);
    EXPECT_EQ(settings.container, Settings::Container::mov);
    EXPECT_EQ(settings.audioCodec, Settings::AudioCodec::aac);
    EXPECT_EQ(settings.keyFrameInterval, 59); // whole part of 59.94
}

TEST(VideoExportSettingsTest, FrameCountCoversTheRange)
{
    EXPECT_EQ(VideoExport::frameCount(0, 30), 0);
    EXPECT_EQ(VideoExport::frameCount(96000, 30), 60); // 2 s
    EXPECT_EQ(VideoExport::frameCount(96001, 30), 61); // a tick more needs one more frame
    EXPECT_EQ(VideoExport::frameCount(1600, 30), 1);   // exactly one frame
    EXPECT_EQ(VideoExport::frameCount(240, 30), 1);    // 5 ms
}

// ---- exports of the demo project

// Reads the brand of an ISO media file: "qt  " for QuickTime, anything else for MPEG-4.
QByteArray majorBrand(const QString& path)
{
    return fileBytes(path).mid(8, 4);
}

class VideoExportTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ExportDemo::shared().isValid()); }

    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    static Result<void> exportDemo(const Project& project, const ExportOptions& options, const QString& destination,
                                   const ExportProgress& progress = {})
    {
        Exporter exporter(project, ExportDemo::shared().bundle(), ExportDemo::shared().events(), options);
        return exporter.run(destination, {}, progress);
    }

    QTemporaryDir folder_;
};

struct FormatCase {
    const char* name;
    ExportFormat format;
    bool movContainer;
    ExportColor color;
    const char* brand;
    const char* codec;
    const char* tag;
    const char* profile;
    const char* transfer;
    const char* audioCodec;
};

class VideoExportFormatTest : public VideoExportTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(VideoExportFormatTest, WritesTheMovieTheOptionsAskFor)
{
    const FormatCase& row = GetParam();
    ExportOptions options;
    options.format = row.format;
    options.movContainer = row.movContainer;
    options.color = row.color;
    options.quality = ExportQuality::web;
    const QString destination = path(QStringLiteral("movie.out"));
    const auto result = exportDemo(ExportDemo::shared().project(), options, destination);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("movie.out")});

    EXPECT_EQ(majorBrand(destination), QByteArray(row.brand));
    const auto media = readWrittenMedia(destination);
    ASSERT_TRUE(media);
    ASSERT_TRUE(media->video);
    EXPECT_EQ(media->video->codec, QString::fromLatin1(row.codec));
    EXPECT_EQ(media->video->tag, QString::fromLatin1(row.tag));
    EXPECT_EQ(media->video->profile, QString::fromLatin1(row.profile));
    EXPECT_EQ(media->video->width, ExportDemo::kWidth);
    EXPECT_EQ(media->video->height, ExportDemo::kHeight);
    EXPECT_EQ(media->video->primaries, QStringLiteral("bt709"));
    EXPECT_EQ(media->video->matrix, QStringLiteral("bt709"));
    EXPECT_EQ(media->video->transfer, QString::fromLatin1(row.transfer));
    // 2 s at 30 fps, every frame there and the stream as long as the timeline.
    EXPECT_EQ(media->video->decodedFrames, 60);
    EXPECT_NEAR(media->video->durationSeconds, ExportDemo::kSeconds, 1.0 / 30);

    ASSERT_TRUE(media->audio);
    EXPECT_EQ(media->audio->codec, QString::fromLatin1(row.audioCodec));
    EXPECT_EQ(media->audio->sampleRate, 48000);
    EXPECT_EQ(media->audio->channels, 2);
    EXPECT_NEAR(double(media->audio->decodedFrames) / 48000, ExportDemo::kSeconds, 1.0 / 30);
}

INSTANTIATE_TEST_SUITE_P(Rows, VideoExportFormatTest,
                         testing::Values(FormatCase{"h264Mp4", ExportFormat::mp4H264, false, ExportColor::srgb, "isom",
                                                    "h264", "avc1", "High", "iec61966-2-1", "aac"},
                                         FormatCase{"hevcMp4", ExportFormat::mp4HEVC, false, ExportColor::rec709,
                                                    "isom", "hevc", "hvc1", "Main", "bt709", "aac"},
                                         FormatCase{"h264InMov", ExportFormat::mp4H264, true, ExportColor::rec709,
                                                    "qt  ", "h264", "avc1", "High", "bt709", "aac"},
                                         FormatCase{"proRes422", ExportFormat::movProRes, false, ExportColor::rec709,
                                                    "qt  ", "prores", "apcn", "Standard", "bt709", "pcm_s16le"},
                                         FormatCase{"proRes4444", ExportFormat::movProRes4444, false, ExportColor::srgb,
                                                    "qt  ", "prores", "ap4h", "4444", "iec61966-2-1", "pcm_s16le"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Mean difference of the colour channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    if (left.size() != right.size()) {
        return 255;
    }
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            sum += std::abs(qRed(l[x]) - qRed(r[x])) + std::abs(qGreen(l[x]) - qGreen(r[x])) +
                   std::abs(qBlue(l[x]) - qBlue(r[x]));
        }
    }
    return sum / (3.0 * left.width() * left.height());
}

TEST_F(VideoExportTest, FramesDrawnOnSeveralThreadsArriveInOrder)
{
    ExportOptions options;
    options.format = ExportFormat::movProRes4444; // 12-bit 4:4:4: the file stays within a level of the frames
    const QString destination = path(QStringLiteral("order.mov"));
    ASSERT_TRUE(exportDemo(ExportDemo::shared().project(), options, destination));
    const auto media = readWrittenMedia(destination, true);
    ASSERT_TRUE(media && media->video);
    ASSERT_EQ(media->video->images.size(), 60);

    const auto built = ExportComposition::make(ExportDemo::shared().project(), ExportDemo::shared().bundle(),
                                               ExportDemo::shared().events(), options,
                                               {QSizeF(ExportDemo::kWidth, ExportDemo::kHeight), 30, true, false}, {});
    ASSERT_TRUE(built);
    VideoCompositor reference(built->composition);
    int framesTellingNeighboursApart = 0;
    QImage previous;
    for (int index = 0; index < 60; ++index) {
        const QImage expected = reference.renderFrame(index);
        const double own = meanDifference(media->video->images[index], expected);
        EXPECT_LT(own, 1.5) << "frame " << index;
        if (!previous.isNull() && meanDifference(media->video->images[index], previous) > own + 0.05) {
            ++framesTellingNeighboursApart;
        }
        previous = expected;
    }
    // The cursor moves in most frames, so a frame swapped with its neighbour would show.
    EXPECT_GT(framesTellingNeighboursApart, 30);
}

TEST_F(VideoExportTest, H264BestHasKeyFramesEveryTwoSecondsAndBFrames)
{
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    options.quality = ExportQuality::best;
    const QString destination = path(QStringLiteral("best.mp4"));
    Project project = ExportDemo::shared().project();
    project.clips = {Clip(0, 2, RecordingSource{}), Clip(0, 1.5, RecordingSource{})}; // 3.5 s
    ASSERT_TRUE(exportDemo(project, options, destination));
    const auto media = readWrittenMedia(destination);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->decodedFrames, 105);
    ASSERT_GE(media->video->keyFrameIndices.size(), 2);
    EXPECT_EQ(media->video->keyFrameIndices[0], 0);
    EXPECT_LE(media->video->keyFrameIndices[1], 60);
    EXPECT_GT(media->video->reorderDelay, 0);
}

TEST_F(VideoExportTest, DraftHasNoFrameReordering)
{
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    options.quality = ExportQuality::draft;
    const QString destination = path(QStringLiteral("draft.mp4"));
    ASSERT_TRUE(exportDemo(ExportDemo::shared().project(), options, destination));
    const auto media = readWrittenMedia(destination);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->reorderDelay, 0);
}

TEST_F(VideoExportTest, InAndOutPointsExportOnlyTheirSpan)
{
    Project project = ExportDemo::shared().project();
    project.inPoint = 0.5;
    project.outPoint = 1.5;
    ExportOptions options;
    options.format = ExportFormat::movProRes; // PCM: the sample count is exact
    options.useInOut = true;
    const QString destination = path(QStringLiteral("span.mov"));
    ASSERT_TRUE(exportDemo(project, options, destination));
    const auto media = readWrittenMedia(destination);
    ASSERT_TRUE(media && media->video && media->audio);
    EXPECT_EQ(media->video->decodedFrames, 30);
    EXPECT_EQ(media->audio->decodedFrames, 48000);
}

TEST_F(VideoExportTest, ProjectWithoutAudioGivesMovieWithoutAudioTrack)
{
    Project project = ExportDemo::shared().project();
    project.recording->systemAudioFile.reset();
    project.recording->microphoneFile.reset();
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    const QString destination = path(QStringLiteral("silent.mp4"));
    ASSERT_TRUE(exportDemo(project, options, destination));
    const auto media = readWrittenMedia(destination);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->decodedFrames, 60);
    EXPECT_FALSE(media->audio);
}

TEST_F(VideoExportTest, ProgressRisesToAtMostNearlyOneThenReportsOneOnce)
{
    std::vector<double> reported;
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    options.quality = ExportQuality::draft;
    ASSERT_TRUE(exportDemo(ExportDemo::shared().project(), options, path(QStringLiteral("p.mp4")),
                           [&](double fraction) { reported.push_back(fraction); }));
    ASSERT_EQ(reported.size(), 61u); // one per frame, then the end
    EXPECT_EQ(reported.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_NEAR(reported[59], 59.0 / 60, 1e-9);
    EXPECT_EQ(reported.back(), 1.0);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), 1.0), 1);
}

TEST_F(VideoExportTest, CancelRemovesThePartialFileAndKeepsThePreviousOne)
{
    const QString destination = path(QStringLiteral("movie.mp4"));
    ASSERT_TRUE(writeFile(destination, "previous export"));
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    Exporter exporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(), ExportDemo::shared().events(),
                      options);
    double last = 0;
    const auto result = exporter.run(destination, {}, [&](double fraction) {
        last = fraction;
        if (fraction >= 0.25) {
            exporter.cancel();
        }
    });
    ASSERT_FALSE(result);
    EXPECT_TRUE(ExportError::isCancelled(result.error()));
    EXPECT_EQ(result.error().message, QStringLiteral("Export cancelled"));
    EXPECT_LT(last, 0.5);
    EXPECT_EQ(fileBytes(destination), QByteArray("previous export"));
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("movie.mp4")});
}

TEST_F(VideoExportTest, CancelFromAnotherThreadStopsTheExport)
{
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    Exporter exporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(), ExportDemo::shared().events(),
                      options);
    std::atomic<bool> started{false};
    std::thread canceller([&] {
        while (!started.load()) {
            std::this_thread::yield();
        }
        exporter.cancel();
    });
    const auto result = exporter.run(path(QStringLiteral("movie.mp4")), {}, [&](double) { started = true; });
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_TRUE(ExportError::isCancelled(result.error()));
    EXPECT_TRUE(folderEntries(folder_.path()).isEmpty());
}

TEST_F(VideoExportTest, AFailedWriteLeavesNoPartialFileAndKeepsThePreviousOne)
{
    const QString destination = path(QStringLiteral("movie.mov"));
    ASSERT_TRUE(writeFile(destination, "previous export"));
    ExportOptions options;
    options.format = ExportFormat::movProRes; // large frames: the limit is hit while encoding
    Result<void> result;
    {
        const FileSizeLimit limit(64 * 1024);
        result = exportDemo(ExportDemo::shared().project(), options, destination);
    }
    ASSERT_FALSE(result);
    EXPECT_FALSE(ExportError::isCancelled(result.error()));
    EXPECT_EQ(fileBytes(destination), QByteArray("previous export"));
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("movie.mov")});
}

// A copy of the demo bundle whose screen movie names no codec: its header still reads, so the composition builds,
// and only decoding fails. Without the check the movie would be written without the recording in it.
TEST_F(VideoExportTest, AScreenMovieThatCannotBeDecodedFailsTheExport)
{
    const ExportDemo& demo = ExportDemo::shared();
    QTemporaryDir copyFolder;
    const QString bundle = QDir(copyFolder.path()).filePath(QStringLiteral("Demo.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    for (const QString& name : QDir(demo.bundle()).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(QDir(demo.bundle()).filePath(name), QDir(bundle).filePath(name)));
    }
    const QString screen = QDir(bundle).filePath(demo.project().recording->screenFile);
    QByteArray bytes = fileBytes(screen);
    ASSERT_EQ(bytes.count("avc1"), 1); // the sample description's codec
    bytes.replace("avc1", "qqqq");
    ASSERT_TRUE(writeFile(screen, bytes));

    const QString destination = path(QStringLiteral("movie.mp4"));
    ASSERT_TRUE(writeFile(destination, "previous export"));
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    Exporter exporter(demo.project(), bundle, demo.events(), options);
    const auto result = exporter.run(destination, {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              QStringLiteral("Reading failed: %1 could not be read.").arg(quotedForMessage(screen)));
    EXPECT_EQ(fileBytes(destination), QByteArray("previous export"));
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("movie.mp4")});
}

// A music bed whose file is gone or is not audio: the composition leaves the bed out, and the movie and the audio
// export fail naming the file instead of writing the take without it. The previous file at the destination stays.
TEST_F(VideoExportTest, AnExtraAudioFileThatCannotBeReadFailsTheExport)
{
    struct Case {
        const char* name;
        const char* destination;
        ExportKind kind;
        QByteArray bedBytes; // empty: the file is missing
    };
    const Case cases[] = {
        {"movie, bed missing", "movie.mp4", ExportKind::video, {}},
        {"movie, bed not audio", "movie.mp4", ExportKind::video, "not a sound file"},
        {"audio, bed missing", "mix.wav", ExportKind::audio, {}},
    };
    const ExportDemo& demo = ExportDemo::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir copyFolder;
        const QString bundle = demo.copyBundleInto(copyFolder);
        ASSERT_TRUE(QDir(bundle).mkpath(QStringLiteral("media")));
        const QString bed = QDir(bundle).filePath(QStringLiteral("media/bed.m4a"));
        if (!c.bedBytes.isEmpty()) {
            ASSERT_TRUE(writeFile(bed, c.bedBytes));
        }
        Project project = demo.project();
        const MediaItem item(QStringLiteral("Bed"), QStringLiteral("media/bed.m4a"), MediaItem::Kind::audio);
        project.media.push_back(item);
        project.audio.extraTracks.push_back(ExtraAudioTrack(item.id));

        const QString destination = path(QString::fromLatin1(c.destination));
        ASSERT_TRUE(writeFile(destination, "previous export"));
        ExportOptions options;
        options.kind = c.kind;
        Exporter exporter(project, bundle, demo.events(), options);
        bool completed = false;
        const auto result = exporter.run(destination, {}, [&](double value) { completed = completed || value == 1.0; });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message,
                  QStringLiteral("Reading audio failed: %1 could not be read.").arg(quotedForMessage(bed)));
        EXPECT_FALSE(completed);
        EXPECT_EQ(fileBytes(destination), QByteArray("previous export"));
        EXPECT_EQ(folderEntries(folder_.path()), QStringList{QString::fromLatin1(c.destination)});
        QFile::remove(destination);
    }
}

TEST_F(VideoExportTest, ProjectWithoutRecordingFailsWithoutAFile)
{
    Project project = ExportDemo::shared().project();
    project.recording.reset();
    const auto result = exportDemo(project, ExportOptions(), path(QStringLiteral("none.mp4")));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, QStringLiteral("Project has no recording"));
    EXPECT_TRUE(folderEntries(folder_.path()).isEmpty());
}

TEST_F(VideoExportTest, EmptyTimelineFailsWithoutAFile)
{
    Project project = ExportDemo::shared().project();
    project.clips.clear();
    const auto result = exportDemo(project, ExportOptions(), path(QStringLiteral("none.mp4")));
    ASSERT_FALSE(result);
    EXPECT_TRUE(folderEntries(folder_.path()).isEmpty());
}

TEST_F(VideoExportTest, MissingDestinationFolderFailsWithoutCreatingIt)
{
    const QString destination = path(QStringLiteral("missing/movie.mp4"));
    const auto result = exportDemo(ExportDemo::shared().project(), ExportOptions(), destination);
    ASSERT_FALSE(result);
    EXPECT_TRUE(folderEntries(folder_.path()).isEmpty());
}

} // namespace
} // namespace vorlen
