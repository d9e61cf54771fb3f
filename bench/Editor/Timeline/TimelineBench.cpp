// The editor's timeline panel on a real window over a one-hour project with 1,000 items (100 clips with their
// filmstrip and waveform, 350 zooms, 350 overlays, 200 markers). Run it under an X server (DISPLAY set, with a
// window manager) for the figures that count; without one it falls back to the offscreen platform.
//   BM_RepaintVisibleTimeline/<pps>: one full repaint of the shown timeline (toolbar, headers, every lane of the
//       visible stretch, markers and playhead) at 1 (the hour fitted), 12 and 100 px/s (goal: 4 ms).
//   BM_WheelZoomFrame: one Ctrl-wheel notch over the lanes, handled and painted, zooming in and out in turn
//       (goal: every frame under 16.7 ms, so 60 fps hold). Counter maxMs: the slowest frame of the run.
//   BM_ScrollFrame: one plain wheel notch along the timeline at 12 px/s, handled and painted (same goal).
//   BM_TrimDragFrame: one pointer move of a trim drag on a clip's end, handled and painted (same goal); the
//       trim's own preview is the redrawn block.

#include "Core/Bundle/ProjectBundle.h"
#include "Design/Theme.h"
#include "Editor/EditorBenchStubs.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/RecordLane.h"
#include "Editor/Timeline/TimelinePanel.h"
#include "Platform/Process/HeapArenas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorlen {

// The one application of the timeline benchmarks.
QApplication& timelineBenchApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_editor_timeline_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        HeapArenas::limit(HeapArenas::kEditorMost);
        return new QApplication(argc, argv);
    }();
    return *application;
}

namespace {

constexpr double kHourSeconds = 3600;

QString hourTimelineBundle(const QTemporaryDir& folder)
{
    const QString bundle = QDir(folder.path()).filePath(QStringLiteral("Hour.vorlen"));
    QDir().mkpath(bundle);
    Project project(QStringLiteral("Hour"));
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 1920, 1080), kHourSeconds);
    recording.microphoneFile = QStringLiteral("mic.m4a");
    project.recording = recording;
    project.autoZoom.enabled = false;
    for (int i = 0; i < 100; ++i) {
        project.clips.push_back(Clip(i * 36.0, i * 36.0 + 36.0, RecordingSource{}));
    }
    for (int i = 0; i < 350; ++i) {
        const double start = i * kHourSeconds / 350;
        project.zooms.push_back(ZoomSegment(start, start + 4, 2, FollowCursorFocus{}));
    }
    for (int i = 0; i < 350; ++i) {
        const double start = i * kHourSeconds / 350 + 2;
        Overlay overlay(Overlay::Kind::text, start, start + 5, QRectF(0.1, 0.1, 0.3, 0.1));
        overlay.text = QStringLiteral("Note %1").arg(i);
        project.overlays.push_back(overlay);
    }
    for (int i = 0; i < 200; ++i) {
        Marker marker;
        marker.time = i * 18.0 + 1;
        marker.note = QStringLiteral("Marker %1").arg(i);
        if (i % 10 == 0) {
            marker.tag = QStringLiteral("Mistake");
            marker.duration = 3;
        }
        project.markers.push_back(marker);
    }
    (void)ProjectBundle::save(project, bundle);
    return bundle;
}

EditorEnvironment timelineBenchEnvironment()
{
    EditorEnvironment environment = EditorEnvironment::standard(std::make_shared<BenchPlayer>(), nullptr);
    environment.clock = std::make_shared<BenchClock>();
    environment.buildComposition = [](const Project&, const QString&, std::shared_ptr<RenderContext>,
                                      QSizeF) -> Result<Composition> {
        return Error::make(Error::Code::cancelled, QStringLiteral("not built in benchmarks"));
    };
    // An hour's filmstrip (a frame every 30 s) and waveform, as the caches hand them over.
    environment.makeFilmstrip = [](const QString&, double duration, const QString&, int height) {
        std::vector<ThumbnailStrip::Frame> frames;
        for (double t = 0; t < duration; t += 30) {
            QImage image(height * 16 / 9, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromHsv(static_cast<int>(t / 10) % 360, 120, 160));
            frames.push_back({t, image});
        }
        return frames;
    };
    environment.loadWaveform = [](const std::optional<QString>&, const std::optional<QString>&, const QString&) {
        std::vector<float> mic(static_cast<std::size_t>(kHourSeconds * Waveform::rate));
        for (std::size_t i = 0; i < mic.size(); ++i) {
            mic[i] = static_cast<float>(0.5 + 0.4 * std::sin(static_cast<double>(i) / 37.0));
        }
        return std::optional<Waveform>(Waveform(mic, {}));
    };
    return environment;
}

// One window with the timeline over the hour project, kept for the whole run.
struct TimelineBenchWindow {
    QTemporaryDir folder;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<QWidget> window;
    TimelinePanel* panel = nullptr;

    TimelineBenchWindow()
    {
        timelineBenchApplication();
        auto opening = EditorModel::load(hourTimelineBundle(folder));
        model = std::make_shared<EditorModel>(std::move(opening).value(), timelineBenchEnvironment());
        model->setVisibleLanes({QStringLiteral("captions"), QStringLiteral("zoom"), QStringLiteral("camera"),
                                QStringLiteral("audio"), QStringLiteral("overlays"), QStringLiteral("shield"),
                                QStringLiteral("keys"), QStringLiteral("markers")});
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Timeline bench"));
        // On the editor window's dark ground, as the editor shows it.
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, Theme::windowBG());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        panel = new TimelinePanel(*model, window.get());
        // The timeline of a 1600-pixel editor window, every lane shown.
        window->resize(1600, 420);
        panel->setGeometry(window->rect());
        window->show();
        settle();
    }

    void settle()
    {
        // The filmstrip and waveform arrive from workers.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    void setScale(double pps)
    {
        model->setPixelsPerSecond(pps);
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
    }
    QWidget* viewport() const { return panel->scrollArea()->viewport(); }
    // Handles what is queued and paints what changed (only that), as the next frame would.
    void frame()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
};

TimelineBenchWindow& timelineBenchWindow()
{
    static TimelineBenchWindow window;
    return window;
}

void recordMax(benchmark::State& state, double maxMs)
{
    state.counters["maxMs"] = maxMs;
}

void BM_RepaintVisibleTimeline(benchmark::State& state)
{
    TimelineBenchWindow& bench = timelineBenchWindow();
    bench.setScale(static_cast<double>(state.range(0)));
    // Halfway through the hour, where every lane has items.
    bench.panel->scrollArea()->horizontalScrollBar()->setValue(static_cast<int>(kHourSeconds / 2 * state.range(0)) -
                                                               400);
    bench.frame();
    // A picture of each scale for looking at, when VORLEN_TIMELINE_SHOTS names a folder.
    if (const QString shots = qEnvironmentVariable("VORLEN_TIMELINE_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        bench.panel->grab().save(QDir(shots).filePath(QStringLiteral("hour-%1pps.png").arg(state.range(0))));
    }
    double maxMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bench.panel->repaint();
        maxMs = std::max(maxMs, timer.nsecsElapsed() / 1e6);
    }
    recordMax(state, maxMs);
}
BENCHMARK(BM_RepaintVisibleTimeline)->Arg(1)->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WheelZoomFrame(benchmark::State& state)
{
    TimelineBenchWindow& bench = timelineBenchWindow();
    bench.setScale(12);
    bench.frame();
    QWidget* viewport = bench.viewport();
    const QPointF at(600, 120);
    double maxMs = 0;
    int notch = 0;
    for (auto _ : state) {
        // Two notches in, two out: the scale wanders around 12 px/s.
        const int direction = (notch++ / 2) % 2 == 0 ? 120 : -120;
        QElapsedTimer timer;
        timer.start();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        bench.frame();
        maxMs = std::max(maxMs, timer.nsecsElapsed() / 1e6);
    }
    recordMax(state, maxMs);
}
BENCHMARK(BM_WheelZoomFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollFrame(benchmark::State& state)
{
    TimelineBenchWindow& bench = timelineBenchWindow();
    bench.setScale(12);
    QScrollBar* bar = bench.panel->scrollArea()->horizontalScrollBar();
    bar->setValue(0);
    bench.frame();
    QWidget* viewport = bench.viewport();
    const QPointF at(600, 120);
    double maxMs = 0;
    int direction = -120;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            direction = 120;
        } else if (bar->value() <= bar->minimum()) {
            direction = -120;
        }
        QElapsedTimer timer;
        timer.start();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        bench.frame();
        maxMs = std::max(maxMs, timer.nsecsElapsed() / 1e6);
    }
    recordMax(state, maxMs);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrimDragFrame(benchmark::State& state)
{
    TimelineBenchWindow& bench = timelineBenchWindow();
    bench.setScale(12);
    QScrollBar* bar = bench.panel->scrollArea()->horizontalScrollBar();
    bar->setValue(static_cast<int>(kHourSeconds / 2 * 12) - 400);
    bench.frame();
    auto* record = dynamic_cast<RecordLane*>(bench.panel->lane(TimelineRow::Kind::record));
    const Clip clip = bench.model->project().clips[50];
    const QRectF block = *record->blockRect(clip.id);
    const QPointF start(block.right() - 2, block.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, start, record->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(record, &press);
    double maxMs = 0;
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 60 pixels (5 s at 12 px/s).
        const double offset = -60 + std::abs((step++ % 120) - 60);
        const QPointF at = start + QPointF(offset - 4, 0);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, at, record->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(record, &move);
        bench.frame();
        maxMs = std::max(maxMs, timer.nsecsElapsed() / 1e6);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, record->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(record, &release);
    recordMax(state, maxMs);
}
BENCHMARK(BM_TrimDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vorlen
