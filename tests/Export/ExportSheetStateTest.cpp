/*
 * Drives an ExportSheetState through tab changes, presets and export runs, and checks what it
 * reports afterwards. The first two tests build it with makeState, which swaps the size
 * measurement for a stub that reads the fixture's fields. The last two start runs with
 * startFileRun and wait for a condition to hold, since both measuring and exporting go on after
 * the call that starts them returns. A run moves the stage from form to progress, and then to done
 * on success or back to form on failure or cancel.
 */
#include "Export/ExportSheetState.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportSheetFixtures.h"
#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vorlen {
namespace {

// A sheet whose size measurement never encodes: it counts the calls and answers a fixed size.
class ExportSheetStateTest : public testing::Test {
protected:
    // The canvas belongs to the source and not to the project, so a test that wants a recording of
    // another shape has to pass its size twice: once in the project and once here.
    std::unique_ptr<ExportSheetState> makeState(Project project = fixtures::exportSheetProject(), bool nle = false,
                                                std::optional<QString> start = std::nullopt,
                                                QSizeF canvas = {1920, 1080}, double duration = 60)
    {
        auto state = std::make_unique<ExportSheetState>(
            fixtures::exportSheetSource(std::move(project), canvas, duration), nle, std::move(start));
        // The stub must be in place before the test first waits, or the real measurement would
        // run. It works on the fixture's two fields, so a test can still change the size after the
        // state is made.
        state->setMeasureForTesting(fixtures::exportSheetMeasure(measuredBytes_, measuredQualities_), 40);
        return state;
    }

    // Declared first, so it is set up before the other fields and outlives the state, which is a
    // local of the test body.
    ScopedPrefsFile prefs_;
    double measuredBytes_ = 12'000'000;
    std::vector<ExportQuality> measuredQualities_;
};

// ---- the form, its words and its measured size, through the state

TEST_F(ExportSheetStateTest, TabsSwitchKindAndHandOffModeAndDecideTheButtonAndExtension)
{
    const auto state = makeState();
    EXPECT_EQ(state->tab(), QStringLiteral("Video"));
    EXPECT_EQ(state->ext(), QStringLiteral("mp4"));
    state->setTab(QStringLiteral("GIF"));
    // This tab changes the hand-off mode and leaves the kind alone, so the GIF choice made just
    // before must still be there.
    state->setTab(QStringLiteral("nle"));
    EXPECT_TRUE(state->nle());
    EXPECT_EQ(state->options().kind, ExportKind::gif) << "Pro Editor keeps the kind";
    EXPECT_EQ(state->exportButtonTitle(), QStringLiteral("Export folder"));
    // QString() compares equal to an empty string, so this holds whether the extension comes back
    // null or empty.
    EXPECT_EQ(state->ext(), QString());
    state->setTab(QStringLiteral("Audio only"));
    EXPECT_FALSE(state->nle());
    EXPECT_EQ(state->ext(), QStringLiteral("m4a"));
    state->setDestination(QStringLiteral("clipboard"));
    EXPECT_EQ(state->exportButtonTitle(), QStringLiteral("Export to clipboard"));
    // The fixture's project has no captions, so this tab has nothing to write: the summary says so
    // and startFileRun refuses by returning false, without starting a run.
    state->setTab(QStringLiteral("Subtitles only"));
    EXPECT_EQ(state->ext(), QStringLiteral("srt"));
    EXPECT_TRUE(state->nothingToExport().has_value());
    EXPECT_EQ(state->summary(), QStringLiteral("No captions to export"));
    EXPECT_FALSE(state->startFileRun(QStringLiteral("/nonexistent/x.srt"), {}));
}

// ---- a preset's warnings with the measured size

TEST_F(ExportSheetStateTest, ACoursePresetSetsItsOptionsAndWarnsAboutTheCanvas)
{
    // 1440 / 1080 is 1.33, a 4:3 shape, while 16:9 is 1.78; that gap is what brings the canvas
    // warning below.
    const auto state = makeState(fixtures::exportSheetProject(30, {1440, 1080}), false, std::nullopt, {1440, 1080});
    // Set first so that the preset has something to undo: movContainer must be false again after
    // Udemy is applied.
    state->setMovContainer(true);
    state->applyPreset(QStringLiteral("Skillshare"));
    // Skillshare leaves a fixed bitrate of 5'000'000 behind. Udemy must clear it, so a preset has
    // to write the options it does not use as well.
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

    // 5e9 bytes reads as 5 GB, counted in powers of ten. It has to be set before the wait, during
    // which the stub's answer arrives.
    measuredBytes_ = 5e9;
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return state->measuredBytes().has_value(); }));
    // An assertion that ends the test, because front() below must not be called on an empty list.
    // The size warning comes ahead of the canvas one.
    ASSERT_EQ(state->profileWarnings().size(), 2);
    EXPECT_TRUE(state->profileWarnings().front().startsWith(QStringLiteral("About 5 GB \u2014 Udemy accepts")));
}

// ---- runs with the real exporter

// A run stops the measurement going; one that fails shows the form again and measures its settings anew.
TEST_F(ExportSheetStateTest, ARunStopsTheMeasurementAndAFailedOneMeasuresAgain)
{
    // Atomic because the stub blocks in its loop while the test goes on, so the two are on
    // different threads. Declared before the state, whose stub holds a reference to it.
    std::atomic<int> stopped{0};
    auto state = std::make_unique<ExportSheetState>(fixtures::exportSheetSource(fixtures::exportSheetProject()), false,
                                                    std::nullopt);
    state->setMeasureForTesting(
        [&stopped](const Project&, const QString&, const RecordingEvents&, const ExportOptions&,
                   const std::atomic<bool>* cancel,
                   const std::function<void(double)>&) -> Result<std::optional<double>> {
            // Ends on cancel alone, so a rise of the counter proves that the state asked this pass
            // to stop.
            while (!cancel->load()) {
                QThread::msleep(1);
            }
            ++stopped;
            return ExportError::cancelled();
        },
        40);
    // Without this wait the run could start before a measurement is going, and there would be
    // nothing to stop.
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return state->measuring(); }));

    // The source's bundle does not exist, so the export fails.
    QTemporaryDir out;
    ASSERT_TRUE(state->startFileRun(out.filePath(QStringLiteral("take.mp4")), {}));
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return stopped == 1; }));
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return !state->isRunning(); }, 120000));
    EXPECT_TRUE(state->error().has_value());
    EXPECT_EQ(state->stage(), ExportSheetState::Stage::form);
    // Two in all: the one from the opening, stopped by the run, and the one started after the
    // failure.
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return state->measurementsStarted() == 2; }));
    EXPECT_TRUE(state->measuring());
    // The counter is read right after this with no wait, so destroying the state has to cancel the
    // second pass and let it finish first.
    state.reset();
    EXPECT_EQ(stopped, 2);
}

TEST_F(ExportSheetStateTest, AFileRunWritesTheMovieAndACancelledOneLeavesNothing)
{
    const fixtures::ExportDemo& demo = fixtures::ExportDemo::shared();
    ASSERT_TRUE(demo.isValid());
    ExportSheetSource source{demo.project(), demo.bundle(), demo.events(), {320, 200}, demo.project().duration()};
    QTemporaryDir out;
    const QString movie = out.filePath(QStringLiteral("Demo.mp4"));
    {
        // The block ends the first state before the second is made; its movie stays in the shared
        // folder.
        ExportSheetState state(source, false, std::nullopt);
        state.setFormat(ExportFormat::mp4H264);
        ASSERT_TRUE(state.startFileRun(movie, {}));
        EXPECT_EQ(state.stage(), ExportSheetState::Stage::progress);
        EXPECT_FALSE(state.startFileRun(movie, {})) << "one run at a time";
        ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return !state.isRunning(); }, 120000));
        // The message dereferences the error, which is fine because gtest evaluates it only when
        // the assertion fails, that is, when there is an error.
        ASSERT_FALSE(state.error().has_value()) << state.error()->toStdString();
        EXPECT_EQ(state.stage(), ExportSheetState::Stage::done);
        EXPECT_EQ(state.result(), movie);
        EXPECT_GT(QFileInfo(movie).size(), 1000);
    }

    const QString second = out.filePath(QStringLiteral("Second.mp4"));
    ExportSheetState state(source, false, std::nullopt);
    state.setFormat(ExportFormat::mp4H264);
    ASSERT_TRUE(state.startFileRun(second, {}));
    // Progress may have no value yet, which counts as 0. The second condition ends the wait if the
    // run stops early; the checks on the error and the folder then fail instead of the test
    // waiting on.
    ASSERT_TRUE(
        fixtures::exportSheetWaitFor([&] { return state.progress().value_or(0) > 0.1 || !state.isRunning(); }, 120000));
    state.cancelRun();
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return !state.isRunning(); }, 120000));
    EXPECT_EQ(state.error(), QStringLiteral("Export cancelled"));
    EXPECT_EQ(state.stage(), ExportSheetState::Stage::form);
    // Hidden files are listed too, so a temporary file with a leading dot would show up. Demo.mp4
    // is the first run's result and must survive the cancelled second one.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Demo.mp4")})
        << "no partial or temporary file is left";
}

} // namespace
} // namespace vorlen
