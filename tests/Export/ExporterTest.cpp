#include "Export/Exporter.h"

#include "Core/ScopedEnvironment.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportComposition.h"
#include "Export/ExportPreferences.h"
#include "Export/ExporterFixtures.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/TemporaryOutput.h"
#include "Platform/Media/VideoPacketTimes.h"
#include "Platform/Media/VideoReader.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/WrittenMedia.h"
#include "Render/RenderContext.h"
#include "Services/Captions/SubtitleFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorlen {
namespace {

using fixtures::ExportDemo;
using writtenmedia::fileBytes;
using writtenmedia::folderEntries;
using writtenmedia::writeFile;

Project projectWithTimeline(std::optional<double> inPoint, std::optional<double> outPoint)
{
    Project project(QStringLiteral("Range"));
    project.clips = {Clip(0, 6, RecordingSource{}), Clip(10, 14, RecordingSource{})}; // 10 s of timeline
    project.inPoint = inPoint;
    project.outPoint = outPoint;
    return project;
}

struct RangeCase {
    const char* name;
    bool useInOut;
    std::optional<double> inPoint;
    std::optional<double> outPoint;
    std::optional<ExportRange> expected; // ticks of 1/48000 s
};

class ExporterTimeRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ExporterTimeRangeTest, FollowsTheInAndOutPoints)
{
    const RangeCase& row = GetParam();
    ExportOptions options;
    options.useInOut = row.useInOut;
    EXPECT_EQ(ExportComposition::timeRange(projectWithTimeline(row.inPoint, row.outPoint), options), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExporterTimeRangeTest,
    testing::Values(RangeCase{"pointsIgnoredWithoutInOut", false, 2.5, 7.25, std::nullopt},
                    RangeCase{"noPointsIsWholeTimeline", true, std::nullopt, std::nullopt, ExportRange{0, 480000}},
                    // 2.5 s = 1500/600 and 4.75 s = 2850/600, i.e. 120000 and 228000 ticks.
                    RangeCase{"inAndOut", true, 2.5, 7.25, ExportRange{120000, 228000}},
                    RangeCase{"onlyOutPoint", true, std::nullopt, 3.0, ExportRange{0, 144000}},
                    RangeCase{"onlyInPointRunsToTheEnd", true, 4.0, std::nullopt, ExportRange{192000, 288000}},
                    // 1/7 s is 85.714…/600, kept as 86/600 = 6880 ticks.
                    RangeCase{"roundedToSixHundredths", true, 1.0 / 7.0, 1.0, ExportRange{6880, 41120}},
                    RangeCase{"inAfterOutIsWholeTimeline", true, 5.0, 3.0, std::nullopt},
                    RangeCase{"emptyRangeIsWholeTimeline", true, 3.0, 3.0, std::nullopt},
                    RangeCase{"notANumberIsWholeTimeline", true, std::nan(""), 3.0, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- composition set-up

class ExporterCompositionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ExportDemo::shared().isValid()); }

    static Result<ExportComposition::Built> build(const Project& project, const ExportOptions& options, bool branding,
                                                  bool watermark)
    {
        return ExportComposition::make(project, ExportDemo::shared().bundle(), ExportDemo::shared().events(), options,
                                       {QSizeF(320, 200), 30, branding, watermark}, {});
    }
};

TEST_F(ExporterCompositionTest, AddsTheEndingStillOnlyWhenAllItsConditionsHold)
{
    const Project& demo = ExportDemo::shared().project();
    ExportOptions options;
    options.endingScreen = true;

    const auto withEnding = build(demo, options, true, false);
    ASSERT_TRUE(withEnding) << withEnding.error().message.toStdString();
    EXPECT_EQ(withEnding->endingStart, demo.duration());
    EXPECT_EQ(withEnding->context->state().endingStart, demo.duration());
    EXPECT_EQ(withEnding->composition->duration, ticksFromSeconds(demo.duration() + ExportComposition::kEndingSeconds));
    // The still shows the last 1/30 s of the last clip.
    const VideoSegment& still = withEnding->composition->videoTracks[0].segments.back();
    EXPECT_EQ(still.sourceStart, ticksFromSeconds(demo.clips.back().sourceEnd - 1.0 / 30.0));
    EXPECT_EQ(still.timelineDuration, ticksFromSeconds(ExportComposition::kEndingSeconds));

    const auto noBranding = build(demo, options, false, true);
    ASSERT_TRUE(noBranding);
    EXPECT_FALSE(noBranding->endingStart);
    EXPECT_EQ(noBranding->composition->duration, ticksFromSeconds(demo.duration()));

    ExportOptions inOut = options;
    inOut.useInOut = true;
    const auto withInOut = build(demo, inOut, true, false);
    ASSERT_TRUE(withInOut);
    EXPECT_FALSE(withInOut->endingStart);

    options.endingScreen = false;
    const auto prefOff = build(demo, options, true, false);
    ASSERT_TRUE(prefOff);
    EXPECT_FALSE(prefOff->endingStart);
    EXPECT_EQ(prefOff->composition->duration, ticksFromSeconds(demo.duration()));
}

TEST_F(ExporterCompositionTest, EndingStillOfAShortLastClipStartsAtThatClip)
{
    Project project = ExportDemo::shared().project();
    project.clips = {Clip(0, 1, RecordingSource{}), Clip(1.0, 1.01, RecordingSource{})};
    ExportOptions options;
    options.endingScreen = true;

    const auto built = build(project, options, true, false);
    ASSERT_TRUE(built) << built.error().message.toStdString();
    EXPECT_DOUBLE_EQ(*built->endingStart, 1.01);
    EXPECT_EQ(built->composition->videoTracks[0].segments.back().sourceStart, ticksFromSeconds(1.0));
}

TEST_F(ExporterCompositionTest, NoClipsGetNoEndingStill)
{
    Project project = ExportDemo::shared().project();
    project.clips.clear();
    ExportOptions options;
    options.endingScreen = true;
    const auto built = build(project, options, true, false);
    ASSERT_TRUE(built) << built.error().message.toStdString();
    EXPECT_FALSE(built->endingStart);
}

struct WatermarkCase {
    const char* name;
    std::optional<bool> option;
    bool preference;
    bool branding;
    bool watermark;
    bool expected;
};

class ExporterWatermarkTest : public testing::TestWithParam<WatermarkCase> {};

TEST_P(ExporterWatermarkTest, FollowsTheOptionThenThePreference)
{
    ASSERT_TRUE(ExportDemo::shared().isValid());
    const WatermarkCase& row = GetParam();
    ExportOptions options;
    options.watermark = row.option;
    options.brandWatermark = row.preference;
    options.watermarkStyle.corner = WatermarkCorner::topRight;
    const auto built = ExportComposition::make(ExportDemo::shared().project(), ExportDemo::shared().bundle(), {},
                                               options, {QSizeF(320, 200), 30, row.branding, row.watermark}, {});
    ASSERT_TRUE(built) << built.error().message.toStdString();
    EXPECT_EQ(built->context->state().watermark, row.expected);
    EXPECT_EQ(built->context->state().watermarkStyle.corner, WatermarkCorner::topRight);
    EXPECT_TRUE(built->context->state().isExport);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExporterWatermarkTest,
    testing::Values(WatermarkCase{"unsetFollowsPreferenceOff", std::nullopt, false, true, false, false},
                    WatermarkCase{"unsetFollowsPreferenceOn", std::nullopt, true, true, false, true},
                    WatermarkCase{"offBeatsPreference", false, true, true, false, false},
                    WatermarkCase{"onBeatsPreference", true, false, true, false, true},
                    WatermarkCase{"gifFollowsPreference", std::nullopt, true, false, true, true},
                    WatermarkCase{"audioNeverHasOne", true, true, false, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExporterCompositionTest, BurnCaptionsOverridesTheProjectsSettingAndSpeechReachesTheContext)
{
    Project project = ExportDemo::shared().project();
    project.captions.show = true;
    ExportOptions options;
    options.burnCaptions = false;
    const std::vector<TimeRange> speech{{0.25, 0.75}, {1.0, 1.5}};
    const auto built = ExportComposition::make(project, ExportDemo::shared().bundle(), {}, options,
                                               {QSizeF(320, 200), 30, true, false}, speech);
    ASSERT_TRUE(built) << built.error().message.toStdString();
    EXPECT_FALSE(built->context->state().project->captions.show);
    EXPECT_EQ(built->context->speechRanges(), speech);
    EXPECT_TRUE(project.captions.show); // the caller's project is never changed
}

TEST_F(ExporterCompositionTest, ProjectWithoutRecordingFailsToBuild)
{
    Project project = ExportDemo::shared().project();
    project.recording.reset();
    const auto built = build(project, ExportOptions(), true, false);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, QStringLiteral("Project has no recording"));
}

// ---- run: destinations and subtitles

class ExporterRunTest : public testing::Test {
protected:
    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    QTemporaryDir folder_;
};

TEST_F(ExporterRunTest, AFolderAtTheDestinationIsNeverTouched)
{
    const QString destination = path(QStringLiteral("out.mp4"));
    ASSERT_TRUE(QDir().mkpath(destination));
    ASSERT_TRUE(writeFile(QDir(destination).filePath(QStringLiteral("keep.txt")), "precious"));

    for (const ExportKind kind : kExportKinds) {
        ExportOptions options;
        options.kind = kind;
        Project project = ExportDemo::shared().project();
        project.captions.segments.push_back(CaptionSegment{});
        Exporter exporter(project, ExportDemo::shared().bundle(), {}, options);
        const auto result = exporter.run(destination, {}, {});
        ASSERT_FALSE(result) << rawValue(kind).toStdString();
        EXPECT_TRUE(result.error().message.contains(QStringLiteral("folder"))) << result.error().message.toStdString();
        EXPECT_EQ(fileBytes(QDir(destination).filePath(QStringLiteral("keep.txt"))), QByteArray("precious"));
    }
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("out.mp4")});
}

Project projectWithCaptions()
{
    Project project(QStringLiteral("Captions"));
    project.recording = RecordingInfo(320, 200, QRectF(0, 0, 320, 200), 4.0);
    project.clips = {Clip(0, 4, RecordingSource{})};
    CaptionSegment first;
    first.start = 0.5;
    first.end = 1.25;
    first.text = QStringLiteral("Hello there");
    CaptionSegment second;
    second.start = 2;
    second.end = 3.5;
    second.text = QStringLiteral("General Kenobi");
    project.captions.segments = {first, second};
    return project;
}

enum class Written { srt, vtt, txt };

struct SubtitleCase {
    const char* name;
    const char* format;
    Written expected;
};

class ExporterSubtitleTest : public ExporterRunTest, public testing::WithParamInterface<SubtitleCase> {};

TEST_P(ExporterSubtitleTest, ChoosesTheFormatExactlyAndReplacesThePreviousFile)
{
    const Project project = projectWithCaptions();
    ExportOptions options;
    options.kind = ExportKind::subtitles;
    options.subtitleFormat = QString::fromLatin1(GetParam().format);
    Exporter exporter(project, {}, {}, options);
    std::vector<double> reported;
    const QString destination = path(QStringLiteral("captions.out"));
    ASSERT_TRUE(writeFile(destination, "older file"));
    const auto result = exporter.run(destination, {}, [&](double fraction) { reported.push_back(fraction); });
    ASSERT_TRUE(result) << result.error().message.toStdString();

    const auto& segments = project.captions.segments;
    const QString expected = GetParam().expected == Written::vtt   ? SubtitleFiles::vtt(segments, project)
                             : GetParam().expected == Written::txt ? SubtitleFiles::plainText(segments)
                                                                   : SubtitleFiles::srt(segments, project);
    EXPECT_EQ(QString::fromUtf8(fileBytes(destination)), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("General Kenobi")));
    EXPECT_EQ(reported, std::vector<double>{1.0});
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("captions.out")});
}

INSTANTIATE_TEST_SUITE_P(Rows, ExporterSubtitleTest,
                         testing::Values(SubtitleCase{"srt", "srt", Written::srt},
                                         SubtitleCase{"vtt", "vtt", Written::vtt},
                                         SubtitleCase{"txt", "txt", Written::txt},
                                         SubtitleCase{"empty", "", Written::srt},
                                         SubtitleCase{"upperCaseIsSubRip", "VTT", Written::srt},
                                         SubtitleCase{"unknownIsSubRip", "foo", Written::srt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExporterRunTest, SubtitlesWithoutCaptionsFailAndKeepThePreviousFile)
{
    ExportOptions options;
    options.kind = ExportKind::subtitles;
    Project project = projectWithCaptions();
    project.captions.segments.clear();
    Exporter exporter(project, {}, {}, options);
    const QString destination = path(QStringLiteral("captions.srt"));
    ASSERT_TRUE(writeFile(destination, "older file"));
    bool reported = false;
    const auto result = exporter.run(destination, {}, [&](double) { reported = true; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              QStringLiteral("This project has no captions yet \u2014 transcribe or import some first."));
    EXPECT_FALSE(reported);
    EXPECT_EQ(fileBytes(destination), QByteArray("older file"));
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("captions.srt")});
}

TEST(ExportPreferencesTest, TakesTheBrandingPreferencesIntoTheOptions)
{
    ScopedPrefsFile prefs;
    ExportOptions options;
    ExportPreferences::apply(options);
    EXPECT_FALSE(options.endingScreen);
    EXPECT_FALSE(options.brandWatermark);
    EXPECT_EQ(options.watermarkStyle, WatermarkStyle{});

    ASSERT_TRUE(Prefs::set(Prefs::exportEndingScreen, true));
    ASSERT_TRUE(Prefs::set(Prefs::exportBrandWatermark, true));
    ASSERT_TRUE(Prefs::set(Prefs::exportWatermarkCorner, QStringLiteral("topRight")));
    ASSERT_TRUE(Prefs::set(Prefs::exportWatermarkOpacity, 0.02));
    options.watermark = false; // a forced choice stays
    ExportPreferences::apply(options);
    EXPECT_TRUE(options.endingScreen);
    EXPECT_TRUE(options.brandWatermark);
    EXPECT_EQ(options.watermark, false);
    EXPECT_EQ(options.watermarkStyle, (WatermarkStyle{WatermarkCorner::topRight, 0.1}));
}

TEST(ExportPreferencesTest, TakesThePitchAlgorithmFromTheEnvironment)
{
    ScopedPrefsFile prefs;
    ExportOptions options;
    {
        const ScopedEnvironment spectral("VORLEN_PITCH_ALGO", QByteArray("spectral"));
        ExportPreferences::apply(options);
        EXPECT_EQ(options.pitchAlgorithm, PitchAlgorithm::spectral);
    }
    const ScopedEnvironment unset("VORLEN_PITCH_ALGO", std::nullopt);
    ExportPreferences::apply(options);
    EXPECT_EQ(options.pitchAlgorithm, PitchAlgorithm::varispeed);
}

// The preferences are read once, before the export: changing them while it draws moves no badge in its frames.
TEST_F(ExporterRunTest, APreferenceChangedDuringAnExportLeavesItsFramesAlone)
{
    ASSERT_TRUE(ExportDemo::shared().isValid());
    ScopedPrefsFile prefs;
    ASSERT_TRUE(Prefs::set(Prefs::exportBrandWatermark, true));
    ASSERT_TRUE(Prefs::set(Prefs::exportWatermarkCorner, QStringLiteral("topLeft")));
    const auto exportGIF = [&](const QString& name, bool changeMidway) {
        ExportOptions options;
        options.kind = ExportKind::gif;
        options.gifFPS = 10;
        ExportPreferences::apply(options);
        Exporter exporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(), ExportDemo::shared().events(),
                          options);
        const auto result = exporter.run(path(name), {}, [&](double fraction) {
            if (changeMidway && fraction < 1.0) {
                EXPECT_TRUE(Prefs::set(Prefs::exportWatermarkCorner, QStringLiteral("bottomRight")));
                EXPECT_TRUE(Prefs::set(Prefs::exportWatermarkOpacity, 0.1));
                EXPECT_TRUE(Prefs::set(Prefs::exportBrandWatermark, false));
            }
        });
        EXPECT_TRUE(result) << result.error().message.toStdString();
        return fileBytes(path(name));
    };
    const QByteArray steady = exportGIF(QStringLiteral("steady.gif"), false);
    ASSERT_FALSE(steady.isEmpty());
    EXPECT_EQ(exportGIF(QStringLiteral("changed.gif"), true), steady);
    // The next export takes the changed preferences.
    EXPECT_NE(exportGIF(QStringLiteral("next.gif"), false), steady);
}

// What an export killed outright left goes with the next export into that folder; a write under way stays.
TEST_F(ExporterRunTest, RemovesPartialFilesNoWriterHolds)
{
    ASSERT_TRUE(ExportDemo::shared().isValid());
    const QString stale = path(QStringLiteral(".demo.gif.partial-Ab12Cd.gif"));
    ASSERT_TRUE(writeFile(stale, "GIF89a half"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("notes.partial-Ab12Cd.gif")), "a user's file"));
    Result<TemporaryOutput> live = TemporaryOutput::create(path(QStringLiteral("other.mp4")));
    ASSERT_TRUE(live);
    const QString livePath = live->path();

    ExportOptions options;
    options.kind = ExportKind::gif;
    options.gifFPS = 5;
    Exporter exporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(), {}, options);
    const auto result = exporter.run(path(QStringLiteral("demo.gif")), {}, {});
    ASSERT_TRUE(result) << result.error().message.toStdString();

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(livePath));
    EXPECT_EQ(folderEntries(folder_.path()), (QStringList{QFileInfo(livePath).fileName(), QStringLiteral("demo.gif"),
                                                          QStringLiteral("notes.partial-Ab12Cd.gif")}));
}

TEST_F(ExporterRunTest, SubtitlesOnAFullDiskFailAndKeepThePreviousFile)
{
    ExportOptions options;
    options.kind = ExportKind::subtitles;
    Exporter exporter(projectWithCaptions(), {}, {}, options);
    const QString destination = path(QStringLiteral("captions.srt"));
    ASSERT_TRUE(writeFile(destination, "older file"));
    const ScopedAtomicFileFault fault({AtomicFile::Step::write, ENOSPC});
    const auto result = exporter.run(destination, {}, [](double) {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.contains(QStringLiteral("No space left on device")))
        << result.error().message.toStdString();
    EXPECT_EQ(fileBytes(destination), QByteArray("older file"));
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QStringLiteral("captions.srt")});
}

// The mean absolute difference of two pictures of one size, over the three colour channels, 0 to 255.
double exporterPictureDistance(const QImage& one, const QImage& other)
{
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qRed(rowA[x]) - qRed(rowB[x])) + std::abs(qGreen(rowA[x]) - qGreen(rowB[x])) +
                   std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

TEST_F(ExporterRunTest, PiecesFollowOneAnotherInOneMovieWithTheirOwnPicturesAndSound)
{
    ExportOptions options;
    options.format = ExportFormat::mp4H264;
    options.quality = ExportQuality::best;
    options.useInOut = true;
    const QString whole = path(QStringLiteral("whole.mp4"));
    const QString pieces = path(QStringLiteral("pieces.mp4"));
    Exporter wholeExporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(), ExportDemo::shared().events(),
                           options);
    ASSERT_TRUE(wholeExporter.run(whole, {}, {}));
    Exporter piecesExporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(),
                            ExportDemo::shared().events(), options);
    piecesExporter.setPieces({TimeRange{0.2, 0.7}, TimeRange{1.3, 1.8}});
    std::vector<double> progress;
    ASSERT_TRUE(piecesExporter.run(pieces, {}, [&](double fraction) { progress.push_back(fraction); }));

    // 15 frames of each piece, and a second of sound beside them.
    const Result<VideoPacketTimes> packets = readVideoPacketTimes(pieces);
    ASSERT_TRUE(packets);
    EXPECT_EQ(packets->packetBytes.size(), 30U);
    const Result<MediaInfo> info = probeMedia(pieces);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->audioTracks.size(), 1U);
    EXPECT_NEAR(info->durationSeconds, 1.0, 0.1);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress[progress.size() - 2], 0.9);
    EXPECT_EQ(progress.back(), 1.0);

    // The second piece opens with the picture at 1.3 s of the timeline, not the one after the first piece's end.
    auto piecesReader = VideoReader::open(pieces);
    auto wholeReader = VideoReader::open(whole);
    ASSERT_TRUE(piecesReader && wholeReader);
    const auto secondPiece = piecesReader->frameAt(0.5 + 0.01);
    const auto atItsStart = wholeReader->frameAt(1.3 + 0.01);
    const auto afterTheFirst = wholeReader->frameAt(0.7 + 0.01);
    ASSERT_TRUE(secondPiece && *secondPiece && atItsStart && *atItsStart && afterTheFirst && *afterTheFirst);
    const double toItsStart = exporterPictureDistance((*secondPiece)->image, (*atItsStart)->image);
    const double toAfterTheFirst = exporterPictureDistance((*secondPiece)->image, (*afterTheFirst)->image);
    EXPECT_LT(toItsStart, 2.0);
    EXPECT_GT(toAfterTheFirst, 2 * toItsStart + 1.0);
}

TEST_F(ExporterRunTest, ASizeSampleEndsTheSAOSearchEarlyAndAnExportDoesNot)
{
    // x265 writes the options it ran with into the stream: "limit-sao" or "no-limit-sao".
    ExportOptions options;
    options.format = ExportFormat::mp4HEVC;
    options.useInOut = true;
    const auto written = [&](bool isSizeSample, const QString& name) {
        Exporter exporter(ExportDemo::shared().project(), ExportDemo::shared().bundle(), ExportDemo::shared().events(),
                          options);
        exporter.setPieces({TimeRange{0.2, 0.5}});
        exporter.setSizeSample(isSizeSample);
        EXPECT_TRUE(exporter.run(path(name), {}, {}));
        return fileBytes(path(name));
    };
    const QByteArray movie = written(false, QStringLiteral("movie.mp4"));
    if (!movie.contains("x265")) {
        GTEST_SKIP() << "the movie was not encoded by x265 (a hardware encoder ran)";
    }
    EXPECT_TRUE(movie.contains(" no-limit-sao "));
    const QByteArray sample = written(true, QStringLiteral("sample.mp4"));
    EXPECT_TRUE(sample.contains(" limit-sao "));
    EXPECT_FALSE(sample.contains("no-limit-sao"));
}

TEST_F(ExporterRunTest, CancelIsStickyAndReadableFromTheFlag)
{
    Exporter exporter(projectWithCaptions(), {}, {}, ExportOptions());
    EXPECT_FALSE(exporter.cancelled());
    exporter.cancel();
    exporter.cancel();
    EXPECT_TRUE(exporter.cancelled());
    EXPECT_EQ(ExportError::cancelled().message, QStringLiteral("Export cancelled"));
    EXPECT_TRUE(ExportError::isCancelled(ExportError::cancelled()));
    EXPECT_FALSE(ExportError::isCancelled(ExportError::failed(QStringLiteral("Writing failed"))));
}

} // namespace
} // namespace vorlen
