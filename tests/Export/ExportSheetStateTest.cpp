#include "Export/ExportSheetState.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vorlen {
namespace {

bool sheetStateWaitFor(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

Project sheetStateProject(double recordingFPS = 30, QSizeF size = {1920, 1080})
{
    Project project(QStringLiteral("Intro"));
    RecordingInfo recording(static_cast<std::int64_t>(size.width()), static_cast<std::int64_t>(size.height()),
                            QRectF(QPointF(0, 0), size), 60);
    recording.frameRate = recordingFPS;
    project.recording = recording;
    project.clips.push_back(Clip(0, 60, RecordingSource{}));
    return project;
}

ExportSheetSource sheetStateSource(Project project, QSizeF canvas = {1920, 1080}, double duration = 60)
{
    return ExportSheetSource{std::move(project), QStringLiteral("/nonexistent/Intro.vorlen"), {}, canvas, duration};
}

// A sheet whose size measurement never encodes: it counts the calls and answers a fixed size.
class ExportSheetStateTest : public testing::Test {
protected:
    std::unique_ptr<ExportSheetState> makeState(Project project = sheetStateProject(), bool nle = false,
                                                std::optional<QString> start = std::nullopt,
                                                QSizeF canvas = {1920, 1080}, double duration = 60)
    {
        auto state = std::make_unique<ExportSheetState>(sheetStateSource(std::move(project), canvas, duration), nle,
                                                        std::move(start));
        state->setMeasureForTesting(
            [this](const Project&, const QString&, const RecordingEvents&, const ExportOptions& options,
                   const std::atomic<bool>*, const std::function<void(double)>&) -> Result<std::optional<double>> {
                measuredQualities_.push_back(options.quality);
                return std::optional<double>(measuredBytes_);
            },
            40);
        return state;
    }

    ScopedPrefsFile prefs_;
    double measuredBytes_ = 12'000'000;
    std::vector<ExportQuality> measuredQualities_;
};

// ---- set-up

// An upload checks the storage before anything is exported: a refusal ends the run with its sentence, and Cancel
// ends a check that hangs at once, its late answer then starting nothing.
TEST_F(ExportSheetStateTest, AnUploadChecksTheStorageFirstAndCancelEndsAHangingCheck)
{
    ASSERT_TRUE(Prefs::set(Prefs::s3Bucket, QStringLiteral("bucket")).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::s3AccessKeyID, QStringLiteral("key")).has_value());
    const auto state = makeState(sheetStateProject(), false, QStringLiteral("s3"));
    std::function<void(Result<void>)> answer;
    int sends = 0;
    state->setUpload(ExportSheetState::Upload{
        [&](std::function<void(Result<void>)> done) { answer = std::move(done); },
        [&](const QString&, std::function<void(qint64, qint64)>, std::function<void(Result<QString>)>) { ++sends; },
        {},
    });
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("take.mp4"));

    ASSERT_TRUE(state->startFileRun(output, {}));
    EXPECT_EQ(state->stage(), ExportSheetState::Stage::progress);
    EXPECT_EQ(state->stageLabel(), QStringLiteral("Checking your storage\u2026"));
    ASSERT_TRUE(answer);
    answer(Error::make(Error::Code::io, QStringLiteral("Bucket not found (HTTP 404). ")));
    EXPECT_EQ(state->stage(), ExportSheetState::Stage::form);
    EXPECT_EQ(state->error(), QStringLiteral("Bucket not found (HTTP 404). "));
    EXPECT_FALSE(state->isRunning());
    EXPECT_FALSE(state->canRetryUpload());

    answer = {};
    ASSERT_TRUE(state->startFileRun(output, {}));
    state->cancelRun();
    EXPECT_EQ(state->stage(), ExportSheetState::Stage::form);
    EXPECT_EQ(state->error(), QStringLiteral("Export cancelled"));
    ASSERT_TRUE(answer);
    answer({});
    QCoreApplication::processEvents();
    EXPECT_EQ(state->stage(), ExportSheetState::Stage::form);
    EXPECT_FALSE(state->isRunning());
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(sends, 0);
}

TEST_F(ExportSheetStateTest, TabsSwitchKindAndHandOffModeAndDecideTheButtonAndExtension)
{
    const auto state = makeState();
    EXPECT_EQ(state->tab(), QStringLiteral("Video"));
    EXPECT_EQ(state->ext(), QStringLiteral("mp4"));
    state->setTab(QStringLiteral("GIF"));
    state->setTab(QStringLiteral("nle"));
    EXPECT_TRUE(state->nle());
    EXPECT_EQ(state->options().kind, ExportKind::gif) << "Pro Editor keeps the kind";
    EXPECT_EQ(state->exportButtonTitle(), QStringLiteral("Export folder"));
    EXPECT_EQ(state->ext(), QString());
    state->setTab(QStringLiteral("Audio only"));
    EXPECT_FALSE(state->nle());
    EXPECT_EQ(state->ext(), QStringLiteral("m4a"));
    state->setDestination(QStringLiteral("clipboard"));
    EXPECT_EQ(state->exportButtonTitle(), QStringLiteral("Export to clipboard"));
    state->setTab(QStringLiteral("Subtitles only"));
    EXPECT_EQ(state->ext(), QStringLiteral("srt"));
    EXPECT_TRUE(state->nothingToExport().has_value());
    EXPECT_EQ(state->summary(), QStringLiteral("No captions to export"));
    EXPECT_FALSE(state->startFileRun(QStringLiteral("/nonexistent/x.srt"), {}));
}

// ---- the estimate and the summary line

// ---- presets

TEST_F(ExportSheetStateTest, ACoursePresetSetsItsOptionsAndWarnsAboutTheCanvas)
{
    const auto state = makeState(sheetStateProject(30, {1440, 1080}), false, std::nullopt, {1440, 1080});
    state->setMovContainer(true);
    state->applyPreset(QStringLiteral("Skillshare"));
    EXPECT_EQ(state->options().videoBitrate, 5'000'000);
    state->applyPreset(QStringLiteral("Udemy"));
    const ExportOptions& options = state->options();
    EXPECT_EQ(options.format, ExportFormat::mp4H264);
    EXPECT_EQ(options.quality, ExportQuality::best);
    EXPECT_EQ(options.resolution, ExportResolution::p1080);
    EXPECT_EQ(options.color, ExportColor::rec709);
    EXPECT_EQ(options.videoBitrate, std::nullopt);
    EXPECT_FALSE(options.movContainer);
    EXPECT_TRUE(state->presetNote().has_value());
    EXPECT_EQ(state->profileWarnings(),
              QStringList{QStringLiteral(
                  "Udemy wants 16:9 landscape video \u2014 set the canvas to 16:9 (YouTube / Desktop).")});

    measuredBytes_ = 5e9;
    ASSERT_TRUE(sheetStateWaitFor([&] { return state->measuredBytes().has_value(); }));
    ASSERT_EQ(state->profileWarnings().size(), 2);
    EXPECT_TRUE(state->profileWarnings().front().startsWith(QStringLiteral("About 5 GB \u2014 Udemy accepts")));
}

// ---- runs with the real exporter

TEST_F(ExportSheetStateTest, AFileRunWritesTheMovieAndACancelledOneLeavesNothing)
{
    const fixtures::ExportDemo& demo = fixtures::ExportDemo::shared();
    ASSERT_TRUE(demo.isValid());
    ExportSheetSource source{demo.project(), demo.bundle(), demo.events(), {320, 200}, demo.project().duration()};
    QTemporaryDir out;
    const QString movie = out.filePath(QStringLiteral("Demo.mp4"));
    {
        ExportSheetState state(source, false, std::nullopt);
        state.setFormat(ExportFormat::mp4H264);
        ASSERT_TRUE(state.startFileRun(movie, {}));
        EXPECT_EQ(state.stage(), ExportSheetState::Stage::progress);
        EXPECT_FALSE(state.startFileRun(movie, {})) << "one run at a time";
        ASSERT_TRUE(sheetStateWaitFor([&] { return !state.isRunning(); }, 120000));
        ASSERT_FALSE(state.error().has_value()) << state.error()->toStdString();
        EXPECT_EQ(state.stage(), ExportSheetState::Stage::done);
        EXPECT_EQ(state.result(), movie);
        EXPECT_GT(QFileInfo(movie).size(), 1000);
    }

    const QString second = out.filePath(QStringLiteral("Second.mp4"));
    ExportSheetState state(source, false, std::nullopt);
    state.setFormat(ExportFormat::mp4H264);
    ASSERT_TRUE(state.startFileRun(second, {}));
    ASSERT_TRUE(sheetStateWaitFor([&] { return state.progress().value_or(0) > 0.1 || !state.isRunning(); }, 120000));
    state.cancelRun();
    ASSERT_TRUE(sheetStateWaitFor([&] { return !state.isRunning(); }, 120000));
    EXPECT_EQ(state.error(), QStringLiteral("Export cancelled"));
    EXPECT_EQ(state.stage(), ExportSheetState::Stage::form);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Demo.mp4")})
        << "no partial or temporary file is left";
}

TEST_F(ExportSheetStateTest, AHandOffThatFailsReturnsToTheFormWithItsError)
{
    QTemporaryDir out;
    ExportSheetState state(sheetStateSource(Project(QStringLiteral("Empty"))), true, std::nullopt);
    ASSERT_TRUE(state.startHandOffRun(out.filePath(QStringLiteral("Empty (NLE)")), {}));
    EXPECT_EQ(state.stage(), ExportSheetState::Stage::progress);
    ASSERT_TRUE(sheetStateWaitFor([&] { return !state.isRunning(); }));
    EXPECT_EQ(state.error(), QStringLiteral("Project has no recording"));
    EXPECT_EQ(state.stage(), ExportSheetState::Stage::form);
    EXPECT_FALSE(state.nleResult().has_value());
    state.clearError();
    EXPECT_FALSE(state.error().has_value());
}

} // namespace
} // namespace vorlen
