/*
 * Measures, on one synthetic hour-long project, how long the editor model takes to open and to
 * make an edit and undo it, and how much heap its undo history holds. The project is written to a
 * temporary folder on first use and then shared by the benchmarks, which load it from disk again
 * for each model they build. Each model gets a stubbed environment without composition, filmstrip
 * or waveform work, so the figures cover the document and model alone. Teardown and event
 * processing inside the loops run with the timer paused, apart from the event pass before the heap
 * baseline.
 */
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/EditorBenchApplication.h"
#include "Editor/EditorBenchStubs.h"
#include "Editor/Model/EditorModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <memory>

namespace vorlen {
namespace {

// One hour recorded at 60 Hz, cut into 720 clips of 5 s, with a click every 10 s and a key every 2 s.
struct HourBundle {
    QTemporaryDir folder;
    QString bundle;

    HourBundle()
    {
        bundle = QDir(folder.path()).filePath(QStringLiteral("Hour.vorlen"));
        QDir().mkpath(bundle);
        Project project(QStringLiteral("Hour"));
        // The 3600 s length has to agree with the loops below: the last clip runs from 3595 to
        // 3600 s and the last cursor sample falls just before 3600 s.
        RecordingInfo recording(2880, 1800, QRectF(0, 0, 1440, 900), 3600);
        // Must match the file name the events are saved under at the end of this constructor.
        recording.eventsFile = QStringLiteral("events.json");
        recording.microphoneFile = QStringLiteral("mic.m4a");
        project.recording = recording;
        for (int i = 0; i < 720; ++i) {
            project.clips.push_back(Clip(i * 5.0, i * 5.0 + 5.0, RecordingSource{}));
        }
        project.autoZoom.enabled = false;
        // One 3 s zoom every 30 s, so zoom 60, the one the edit benchmark changes, covers 1800 to
        // 1803 s.
        for (int i = 0; i < 120; ++i) {
            ZoomSegment zoom;
            zoom.start = i * 30.0;
            zoom.end = i * 30.0 + 3;
            project.zooms.push_back(zoom);
        }
        (void)ProjectBundle::save(project, bundle);

        RecordingEvents events;
        // 216,000 samples. The sine and cosine keep x within 200 to 1200 and y within 150 to 750,
        // inside the 1440 × 900 recorded area.
        for (int i = 0; i < 3600 * 60; ++i) {
            CursorSample sample;
            sample.t = i / 60.0;
            sample.x = 700 + 500 * std::sin(i / 500.0);
            sample.y = 450 + 300 * std::cos(i / 700.0);
            events.cursor.push_back(sample);
        }
        // Two entries per click, 0.1 s apart, differing in time and in the last flag.
        for (int i = 0; i < 360; ++i) {
            events.clicks.push_back(ClickEvent{i * 10.0, 700, 450, 0, true});
            events.clicks.push_back(ClickEvent{i * 10.0 + 0.1, 700, 450, 0, false});
        }
        for (int i = 0; i < 1800; ++i) {
            KeyEvent key;
            key.t = i * 2.0;
            key.characters = QStringLiteral("a");
            events.keys.push_back(key);
        }
        (void)events.save(QDir(bundle).filePath(QStringLiteral("events.json")));
    }
};

HourBundle& hourBundle()
{
    // Built on the first call and kept until the process exits, when QTemporaryDir removes the
    // folder. Callers must therefore treat the bundle as read-only.
    static HourBundle bundle;
    return bundle;
}

EditorEnvironment benchEnvironment()
{
    // Every call makes a new player and clock, so no playback state passes from one model to the
    // next.
    EditorEnvironment environment = EditorEnvironment::standard(std::make_shared<BenchPlayer>(), nullptr);
    environment.clock = std::make_shared<BenchClock>();
    // Off the main thread in the application; here nothing may compete with the measured thread.
    environment.buildComposition = [](const Project&, const QString&, std::shared_ptr<RenderContext>,
                                      QSizeF) -> Result<Composition> {
        return Error::make(Error::Code::cancelled, QStringLiteral("not built in benchmarks"));
    };
    environment.makeFilmstrip = [](const QString&, double, const QString&, int) {
        return std::vector<ThumbnailStrip::Frame>{};
    };
    environment.loadWaveform = [](const std::optional<QString>&, const std::optional<QString>&, const QString&) {
        return std::optional<Waveform>();
    };
    return environment;
}

// Opening as the window does: the reading and the render state on a worker, then the model on the main thread.
void BM_OpenHourProject(benchmark::State& state)
{
    editorBenchApplication();
    const QString bundle = hourBundle().bundle;
    for (auto _ : state) {
        auto opening = EditorModel::load(bundle);
        auto model = std::make_unique<EditorModel>(std::move(opening).value(), benchEnvironment());
        benchmark::DoNotOptimize(model.get());
        // Destroying the model is not part of opening, so it happens off the clock.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHourProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the main thread's share of opening: installing what the worker read.
void BM_OpenHourProjectMainThread(benchmark::State& state)
{
    editorBenchApplication();
    const QString bundle = hourBundle().bundle;
    for (auto _ : state) {
        state.PauseTiming();
        auto opening = EditorModel::load(bundle);
        state.ResumeTiming();
        auto model = std::make_unique<EditorModel>(std::move(opening).value(), benchEnvironment());
        benchmark::DoNotOptimize(model.get());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHourProjectMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit and its undo on the hour project: argument 0 moves a zoom (the frame is redrawn), 1 changes a clip's
// speed (a rebuild is started).
void BM_EditAndUndoHourProject(benchmark::State& state)
{
    editorBenchApplication();
    auto model = std::make_unique<EditorModel>(EditorModel::load(hourBundle().bundle).value(), benchEnvironment());
    const bool structural = state.range(0) == 1;
    double value = 1;
    for (auto _ : state) {
        // A new value each round keeps the edit from repeating the previous one: speed goes 1.001,
        // 1.002 and so on, scale 2.001, 2.002.
        value += 0.001;
        if (structural) {
            // Clip 360 starts at 1800 s, the middle of the timeline, with as many clips before it
            // as from it on.
            model->edit(std::nullopt, [value](Project& project) { project.clips[360].speed = value; });
        } else {
            model->edit(std::nullopt, [value](Project& project) { project.zooms[60].scale = value + 1; });
        }
        model->undo();
        state.PauseTiming();
        // Delivers what the edit and undo queued, so that it neither piles up nor lands in the
        // next timed round.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditAndUndoHourProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap held by 200 undo steps of the hour project, each step changing one clip.
void BM_UndoHistoryMemory(benchmark::State& state)
{
    editorBenchApplication();
    for (auto _ : state) {
        auto model = std::make_unique<EditorModel>(EditorModel::load(hourBundle().bundle).value(), benchEnvironment());
        // Events left from construction are handled before the baseline is read, so their
        // allocations don't count as history.
        QCoreApplication::processEvents();
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 200; ++i) {
            model->edit(std::nullopt,
                        [i](Project& project) { project.clips[static_cast<std::size_t>(i)].volume = 0.5; });
        }
        const std::size_t after = mallinfo2().uordblks;
        // Assigned afresh each iteration, so the reported figure is that of the last one.
        state.counters["historyMB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.PauseTiming();
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoHistoryMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace vorlen
