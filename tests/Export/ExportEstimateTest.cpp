#include "Export/ExportEstimate.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using fixtures::ExportDemo;

struct WindowCase {
    const char* name;
    double start;
    double end;
    std::optional<ExportEstimate::Windows> expected;
};

class ExportEstimateWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(ExportEstimateWindowTest, PlacesTheSamples)
{
    const auto windows = ExportEstimate::windows(GetParam().start, GetParam().end);
    ASSERT_EQ(windows.has_value(), GetParam().expected.has_value());
    if (!windows) {
        return;
    }
    ASSERT_EQ(windows->starts.size(), GetParam().expected->starts.size());
    for (std::size_t i = 0; i < windows->starts.size(); ++i) {
        EXPECT_NEAR(windows->starts[i], GetParam().expected->starts[i], 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(windows->length, GetParam().expected->length);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportEstimateWindowTest,
    testing::Values(WindowCase{"shortSpanWhole", 0, 1.5, ExportEstimate::Windows{{0}, 1.5}},
                    WindowCase{"sixSecondsWhole", 0, 6, ExportEstimate::Windows{{0}, 6}},
                    // room 4.01: 0.6015, 2.005, 3.4085
                    WindowCase{"justOverSix", 0, 6.01, ExportEstimate::Windows{{0.6015, 2.005, 3.4085}, 2}},
                    // room 98: 14.7, 49, 83.3
                    WindowCase{"hundredSeconds", 0, 100, ExportEstimate::Windows{{14.7, 49, 83.3}, 2}},
                    // room 28 from 10: 14.2, 24, 33.8
                    WindowCase{"inAndOut", 10, 40, ExportEstimate::Windows{{14.2, 24, 33.8}, 2}},
                    WindowCase{"empty", 3, 3, std::nullopt}, WindowCase{"inverted", 5, 3, std::nullopt},
                    WindowCase{"notFinite", 0, std::numeric_limits<double>::infinity(), std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct ScaledBytesCase {
    const char* name;
    std::vector<ExportEstimate::SampleSize> samples;
    double sampleSeconds;
    double spanSeconds;
    int keyFrameInterval;
    double expected;
};

class ExportEstimateScaledBytesTest : public testing::TestWithParam<ScaledBytesCase> {};

TEST_P(ExportEstimateScaledBytesTest, WeighsKeyFramesAsTheExportHasThem)
{
    EXPECT_DOUBLE_EQ(ExportEstimate::scaledBytes(GetParam().samples, GetParam().sampleSeconds, GetParam().spanSeconds,
                                                 GetParam().keyFrameInterval),
                     GetParam().expected);
}

// A 2 s sample at 30 fps: one 100 kB key frame, 59 frames of 1 kB, 41 kB of sound and container (200 kB).
const ExportEstimate::SampleSize kTwoSecondSample{60, 1, 100'000, 59'000, 200'000};
// A 0.5 s sample: one 100 kB key frame, 14 frames of 1 kB, 6 kB of the rest (120 kB).
const ExportEstimate::SampleSize kHalfSecondSample{15, 1, 100'000, 14'000, 120'000};

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportEstimateScaledBytesTest,
    testing::Values(
        // 12 s: 360 frames, 6 key frames (every 60): 600 kB + 354 kB + 123 kB × 2 = the files × 2, 1.2 MB.
        ScaledBytesCase{"samplesWithTheExportsKeyFrameShare",
                        {kTwoSecondSample, kTwoSecondSample, kTwoSecondSample},
                        2,
                        12,
                        60,
                        1'200'000},
        // 12 s from 1.5 s sampled: 45 × 8 = 360 frames, 6 key frames: 600 kB + 354 × 1 kB + 18 kB × 8 = 1.098 MB
        // (the files × 8 would be 2.88 MB, each sample's key frame counted as if one came every 15 frames).
        ScaledBytesCase{"shortSamplesDoNotOverweighKeyFrames",
                        {kHalfSecondSample, kHalfSecondSample, kHalfSecondSample},
                        0.5,
                        12,
                        60,
                        1'098'000},
        // A key frame interval beyond the span: one key frame in 360 frames: 100 kB + 359 kB + 144 kB.
        ScaledBytesCase{"oneKeyFrameInTheExport",
                        {kHalfSecondSample, kHalfSecondSample, kHalfSecondSample},
                        0.5,
                        12,
                        1000,
                        603'000},
        // Every frame a key frame: nothing to tell the kinds apart, the files are scaled by time.
        ScaledBytesCase{"onlyKeyFrames", {{15, 15, 150'000, 0, 160'000}}, 0.5, 2, 1, 640'000},
        ScaledBytesCase{"noSamples", {}, 2, 12, 60, 0}),
    [](const auto& row) { return std::string(row.param.name); });

QStringList estimateFolders()
{
    return QDir(QDir::tempPath())
        .entryList({QString::fromLatin1(ExportEstimate::kFolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden);
}

// Each test gets a temporary folder of its own as the system's, so folders other processes make there at the same
// time cannot be mistaken for ours.
class ExportEstimateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ExportDemo::shared().isValid());
        ASSERT_TRUE(temporary_.isValid());
        hadTemporary_ = qEnvironmentVariableIsSet("TMPDIR");
        previousTemporary_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary_.path()));
        ASSERT_EQ(QDir::tempPath(), QDir(temporary_.path()).canonicalPath());
    }
    void TearDown() override
    {
        EXPECT_TRUE(estimateFolders().isEmpty());
        if (hadTemporary_) {
            qputenv("TMPDIR", previousTemporary_);
        } else {
            qunsetenv("TMPDIR");
        }
    }

    static Result<std::optional<double>> measure(const Project& project, const ExportOptions& options,
                                                 const std::atomic<bool>* cancel = nullptr,
                                                 const std::function<void(double)>& firstFigure = {})
    {
        return ExportEstimate::measure(project, ExportDemo::shared().bundle(), ExportDemo::shared().events(), options,
                                       cancel, firstFigure);
    }

    // 8 s of timeline (four passes over the 2 s take): measured in three samples.
    static Project eightSeconds()
    {
        Project project = ExportDemo::shared().project();
        project.clips = {Clip(0, 2, RecordingSource{}), Clip(0, 2, RecordingSource{}), Clip(0, 2, RecordingSource{}),
                         Clip(0, 2, RecordingSource{})};
        return project;
    }

    static ExportOptions h264()
    {
        ExportOptions options;
        options.format = ExportFormat::mp4H264;
        options.quality = ExportQuality::web;
        return options;
    }

    QTemporaryDir temporary_;
    bool hadTemporary_ = false;
    QByteArray previousTemporary_;
};

TEST_F(ExportEstimateTest, UnmeasurableOptionsGiveNothing)
{
    std::vector<ExportOptions> rows;
    for (const ExportFormat format : {ExportFormat::movProRes, ExportFormat::movProRes4444}) {
        ExportOptions options;
        options.format = format;
        rows.push_back(options);
    }
    ExportOptions fixedRate = h264();
    fixedRate.videoBitrate = 2000000;
    rows.push_back(fixedRate);
    for (const ExportKind kind : {ExportKind::audio, ExportKind::subtitles}) {
        ExportOptions options = h264();
        options.kind = kind;
        rows.push_back(options);
    }
    for (const ExportOptions& options : rows) {
        EXPECT_FALSE(ExportEstimate::isMeasurable(options));
        const auto measured = measure(ExportDemo::shared().project(), options);
        ASSERT_TRUE(measured);
        EXPECT_FALSE(*measured);
    }
}

TEST_F(ExportEstimateTest, NoRecordingOrEmptySpanGivesNothing)
{
    Project noRecording = ExportDemo::shared().project();
    noRecording.recording.reset();
    const auto withoutRecording = measure(noRecording, h264());
    ASSERT_TRUE(withoutRecording);
    EXPECT_FALSE(*withoutRecording);

    Project inverted = ExportDemo::shared().project();
    inverted.inPoint = 1.5;
    inverted.outPoint = 0.5;
    ExportOptions inOut = h264();
    inOut.useInOut = true;
    const auto invertedSpan = measure(inverted, inOut);
    ASSERT_TRUE(invertedSpan);
    EXPECT_FALSE(*invertedSpan);
}

TEST_F(ExportEstimateTest, AShortSpanIsMeasuredWholeInOneSample)
{
    int firstFigures = 0;
    const auto measured = measure(ExportDemo::shared().project(), h264(), nullptr, [&](double) { ++firstFigures; });
    // The one sample is the whole measurement: no figure comes before the result.
    EXPECT_EQ(firstFigures, 0);
    ASSERT_TRUE(measured) << measured.error().message.toStdString();
    ASSERT_TRUE(*measured);

    // One sample of the whole 2 s span: the estimate is that sample's size, the size of the same in-and-out
    // export made directly.
    QTemporaryDir folder;
    Project whole = ExportDemo::shared().project();
    whole.inPoint = 0;
    whole.outPoint = ExportDemo::kSeconds;
    ExportOptions options = h264();
    options.useInOut = true;
    Exporter exporter(whole, ExportDemo::shared().bundle(), ExportDemo::shared().events(), options);
    const QString direct = QDir(folder.path()).filePath(QStringLiteral("direct.mp4"));
    ASSERT_TRUE(exporter.run(direct, {}, {}));
    EXPECT_NEAR(**measured, double(QFileInfo(direct).size()), 0.02 * double(QFileInfo(direct).size()));
}

TEST_F(ExportEstimateTest, ALongSpanIsScaledFromThreeSamples)
{
    // Three samples of 2 s, scaled by 8 / 6.
    const auto measured = measure(eightSeconds(), h264());
    ASSERT_TRUE(measured) << measured.error().message.toStdString();
    ASSERT_TRUE(*measured);
    const auto twoSeconds = measure(ExportDemo::shared().project(), h264());
    ASSERT_TRUE(twoSeconds && *twoSeconds);
    // Each 2 s sample is about as large as the whole 2 s take, so 8 s are about four times as large.
    EXPECT_GT(**measured, 2.5 * **twoSeconds);
    EXPECT_LT(**measured, 6.0 * **twoSeconds);
}

// The estimate against the size of the same export made in full, over an 8 s timeline (four passes over the
// take), so that it comes from three samples.
struct EstimateAccuracyCase {
    const char* name;
    ExportFormat format;
    ExportQuality quality;
    bool useInOut;
};

class ExportEstimateAccuracyTest : public ExportEstimateTest,
                                   public testing::WithParamInterface<EstimateAccuracyCase> {};

TEST_P(ExportEstimateAccuracyTest, IsCloseToTheSizeOfTheExport)
{
    Project project = eightSeconds();
    ExportOptions options;
    options.format = GetParam().format;
    options.quality = GetParam().quality;
    options.useInOut = GetParam().useInOut;
    if (options.useInOut) {
        project.inPoint = 0.5; // 7 s of the 8
    }
    std::vector<double> firstFigures;
    const auto measured = measure(project, options, nullptr, [&](double bytes) { firstFigures.push_back(bytes); });
    ASSERT_TRUE(measured) << measured.error().message.toStdString();
    ASSERT_TRUE(*measured);

    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("whole.mp4"));
    Exporter exporter(project, ExportDemo::shared().bundle(), ExportDemo::shared().events(), options);
    ASSERT_TRUE(exporter.run(path, {}, {}));
    const double exported = double(QFileInfo(path).size());
    EXPECT_NEAR(**measured / exported, 1.0, 0.15) << **measured << " estimated, " << exported << " exported";
    // The figure shown first, from the middle sample alone, is held to the same.
    ASSERT_EQ(firstFigures.size(), 1U);
    EXPECT_NEAR(firstFigures.front() / exported, 1.0, 0.15)
        << firstFigures.front() << " first, " << exported << " exported";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExportEstimateAccuracyTest,
    testing::Values(EstimateAccuracyCase{"h264Best", ExportFormat::mp4H264, ExportQuality::best, false},
                    EstimateAccuracyCase{"h264Web", ExportFormat::mp4H264, ExportQuality::web, false},
                    EstimateAccuracyCase{"h264DraftInToOut", ExportFormat::mp4H264, ExportQuality::draft, true},
                    EstimateAccuracyCase{"hevcBest", ExportFormat::mp4HEVC, ExportQuality::best, false},
                    EstimateAccuracyCase{"hevcSocialInToOut", ExportFormat::mp4HEVC, ExportQuality::social, true}),
    [](const auto& row) { return std::string(row.param.name); });

// GIFs of full-size takes of two kinds: the demo's application window with its moving cursor and zooms, and a
// screen of text (the secret shield's terminal of made-up keys). The estimate, from samples and from the settings
// alone, against the GIF exported in full.
struct GifEstimateCase {
    const char* name;
    bool isText;
    QSizeF size;
    double gifWidth;
    double gifFPS;
};

class ExportEstimateGifTest : public ExportEstimateTest, public testing::WithParamInterface<GifEstimateCase> {};

TEST_P(ExportEstimateGifTest, IsWithinAQuarterOfTheExportedGif)
{
    QTemporaryDir folder;
    const Result<QString> bundle =
        SampleProject::create(folder.path(), QStringLiteral("Take"), 8, GetParam().size, 30, false, GetParam().isText);
    ASSERT_TRUE(bundle) << bundle.error().message.toStdString();
    Result<Project> project = ProjectBundle::load(*bundle);
    ASSERT_TRUE(project);
    const RecordingEvents events = ProjectBundle::loadEvents(*project, *bundle).value();
    ExportOptions options;
    options.kind = ExportKind::gif;
    options.gifWidth = GetParam().gifWidth;
    options.gifFPS = GetParam().gifFPS;
    ASSERT_TRUE(ExportEstimate::isMeasurable(options));
    const auto measured = ExportEstimate::measure(*project, *bundle, events, options);
    ASSERT_TRUE(measured) << measured.error().message.toStdString();
    ASSERT_TRUE(*measured);

    const QString path = QDir(folder.path()).filePath(QStringLiteral("whole.gif"));
    Exporter exporter(*project, *bundle, events, options);
    ASSERT_TRUE(exporter.run(path, {}, {}));
    const double exported = double(QFileInfo(path).size());
    EXPECT_NEAR(**measured / exported, 1.0, 0.25) << **measured << " estimated, " << exported << " exported";
    // The figure shown before the measurement ends, from the settings alone.
    const double settled = options.estimatedBytes(GetParam().size, project->duration());
    EXPECT_NEAR(settled / exported, 1.0, 0.25) << settled << " from the settings, " << exported << " exported";
}

INSTANTIATE_TEST_SUITE_P(Takes, ExportEstimateGifTest,
                         testing::Values(GifEstimateCase{"demo1080p", false, QSizeF(1920, 1080), 960, 15},
                                         GifEstimateCase{"text1080p", true, QSizeF(1920, 1080), 960, 15},
                                         GifEstimateCase{"demoSmallAt10", false, QSizeF(1280, 800), 480, 10}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExportEstimateTest, AFailingSampleFailsAndLeavesNoFolder)
{
    Project project = ExportDemo::shared().project();
    project.recording->screenFile = QStringLiteral("gone.mov");
    const auto measured = measure(project, h264());
    ASSERT_FALSE(measured);
}

TEST_F(ExportEstimateTest, CancelStopsTheMeasurement)
{
    const std::atomic<bool> cancelled{true};
    const auto measured = measure(ExportDemo::shared().project(), h264(), &cancelled);
    ASSERT_FALSE(measured);
    EXPECT_TRUE(ExportError::isCancelled(measured.error()));
}

// Settings changed once the first figure is shown: the other samples are not rendered and no result comes.
TEST_F(ExportEstimateTest, CancelAfterTheFirstFigureStopsBeforeTheOtherSamples)
{
    std::atomic<bool> cancelled{false};
    int firstFigures = 0;
    const auto measured = measure(eightSeconds(), h264(), &cancelled, [&](double bytes) {
        EXPECT_GT(bytes, 0);
        ++firstFigures;
        cancelled.store(true);
    });
    EXPECT_EQ(firstFigures, 1);
    ASSERT_FALSE(measured);
    EXPECT_TRUE(ExportError::isCancelled(measured.error()));
}

} // namespace
} // namespace vorlen
