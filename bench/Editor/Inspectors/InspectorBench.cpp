// The inspectors in the editor window as a person uses them, on an X server (run under Xvfb with a window manager:
// DISPLAY=:N), over the demo project as `vorlen make-sample` makes it; the window is 1920 × 1050.
//   BM_SwitchInspector/<events>/<tab>: from the click on a rail tab to the new form painted (goal: 50 ms). Each
//       iteration first clicks another tab (not measured). Events: 0 the demo's own, 1 an hour of recorded
//       events (216 000 cursor samples, 720 clicks, 1 800 keys), which the cursor, zoom and keystroke forms read.
//   BM_SliderDragPreview/<slider>: a mouse drag along a slider for two seconds, a move every 16 ms; the preview's
//       new frames per second of the drag (goal: 30) and the frame size shown. Sliders: 0 the screen's corner
//       radius, 1 the auto-zoom's zoom.
//   BM_WallpaperGridThumbnails/<first>: from the click on the Background tab, with the wallpaper kind chosen, to
//       every thumbnail of the wallpaper grid painted with its picture (goal: 300 ms). First: 1 when the built-in
//       pictures have never been made (a fresh user), 0 when they are on disk but not yet decoded in this process.

#include "Core/Bundle/RecordedEvents.h"
#include "Design/Editor/EditorSliders.h"
#include "Editor/EditorBenchWindow.h"
#include "Editor/Inspectors/BackgroundInspector.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Inspectors/InspectorPanel.h"
#include "Editor/Preview/PlayerSurface.h"
#include "Render/WallpaperLibrary.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace vorlen {
namespace {

using Clock = std::chrono::steady_clock;

// An hour of events at 60 Hz, as a long take records them.
RecordingEvents inspectorBenchHourOfEvents()
{
    RecordingEvents events;
    for (int i = 0; i < 3600 * 60; ++i) {
        CursorSample sample;
        sample.t = i / 60.0;
        sample.x = 700 + 500 * std::sin(i / 500.0);
        sample.y = 450 + 300 * std::cos(i / 700.0);
        events.cursor.push_back(sample);
    }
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
    return events;
}

BenchEditorWindow& inspectorBenchWindow(bool hourOfEvents)
{
    if (!hourOfEvents) {
        return benchEditorWindow();
    }
    static BenchEditorWindow& window = openBenchEditorWindow([](const QString& bundle) {
        if (!inspectorBenchHourOfEvents().save(QDir(bundle).filePath(QStringLiteral("events.json")))) {
            qFatal("the hour of events could not be written");
        }
    });
    return window;
}

InspectorPanel& inspectorPanel(BenchEditorWindow& bench)
{
    auto* panel = bench.window->findChild<InspectorPanel*>();
    if (panel == nullptr) {
        qFatal("the editor window has no inspector");
    }
    return *panel;
}

// Clicks the tab's rail button and returns the seconds until the form it shows has painted.
double clickTabUntilPainted(InspectorPanel& panel, InspectorTab tab)
{
    DesignButton* button = panel.tabButton(tab);
    const auto start = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    PaintWatch painted(panel.form());
    benchWaitUntil([&] { return painted.painted(); }, 10000);
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SwitchInspector(benchmark::State& state)
{
    BenchEditorWindow& bench = inspectorBenchWindow(state.range(0) == 1);
    bench.window->raise();
    InspectorPanel& panel = inspectorPanel(bench);
    const InspectorTab tab = kAllInspectorTabs[std::size_t(state.range(1))];
    const InspectorTab before = tab == InspectorTab::screen ? InspectorTab::background : InspectorTab::screen;
    double worst = 0;
    for (auto _ : state) {
        clickTabUntilPainted(panel, before);
        QTest::qWait(50);
        const double seconds = clickTabUntilPainted(panel, tab);
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.SetLabel(title(tab).toStdString());
}
BENCHMARK(BM_SwitchInspector)
    ->ArgsProduct({{0, 1}, benchmark::CreateDenseRange(0, int(kAllInspectorTabs.size()) - 1, 1)})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

ThinSlider* inspectorSlider(InspectorPanel& panel, const QString& name)
{
    for (auto* slider : panel.form()->findChildren<ThinSlider*>()) {
        if (slider->accessibleName() == name && slider->isVisible()) {
            return slider;
        }
    }
    qFatal("no slider named %s", qPrintable(name));
}

void BM_SliderDragPreview(benchmark::State& state)
{
    BenchEditorWindow& bench = benchEditorWindow();
    bench.window->raise();
    InspectorPanel& panel = inspectorPanel(bench);
    const bool zoom = state.range(0) == 1;
    clickTabUntilPainted(panel, zoom ? InspectorTab::zoom : InspectorTab::screen);
    auto* surface = bench.window->findChild<PlayerSurface*>();
    if (surface == nullptr) {
        qFatal("the editor window has no preview surface");
    }
    constexpr double kDragSeconds = 2;
    constexpr int kMoveMs = 16;
    double lowestFPS = 1e9;
    for (auto _ : state) {
        ThinSlider* slider = inspectorSlider(panel, zoom ? QStringLiteral("Zoom") : QStringLiteral("Radius"));
        const int y = slider->height() / 2;
        const int left = 4;
        const int right = slider->width() - 4;
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(left, y));
        QTest::qWait(100);
        const int framesBefore = surface->framesShown();
        const auto start = Clock::now();
        double elapsed = 0;
        while (elapsed < kDragSeconds) {
            // Back and forth, so every move changes the value.
            const double phase = std::fmod(elapsed / 1.0, 2.0);
            const double along = phase < 1 ? phase : 2 - phase;
            QTest::mouseMove(slider, QPoint(left + int(along * (right - left)), y));
            QTest::qWait(kMoveMs);
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        const int frames = surface->framesShown() - framesBefore;
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(left, y));
        const double fps = frames / elapsed;
        lowestFPS = std::min(lowestFPS, fps);
        state.SetIterationTime(elapsed / std::max(frames, 1));
        state.counters["fps"] = fps;
        state.counters["frame_width"] = surface->frame().width();
        state.counters["frame_height"] = surface->frame().height();
        QTest::qWait(300);
    }
    state.counters["lowest_fps"] = lowestFPS;
}
BENCHMARK(BM_SliderDragPreview)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WallpaperGridThumbnails(benchmark::State& state)
{
    BenchEditorWindow& bench = benchEditorWindow();
    bench.window->raise();
    InspectorPanel& panel = inspectorPanel(bench);
    const bool first = state.range(0) == 1;
    WallpaperLibrary& library = WallpaperLibrary::shared();
    bench.model->edit(std::nullopt, [](Project& project) { project.background.kind = BackgroundKind::wallpaper; });
    for (auto _ : state) {
        clickTabUntilPainted(panel, InspectorTab::screen);
        library.pictureCache().clear();
        // Only ever inside the benchmark's own home folder.
        const QString builtIn = library.folders().builtInFolder;
        if (first && builtIn.startsWith(benchHomeFolder().path() + QLatin1Char('/'))) {
            QDir(builtIn).removeRecursively();
        }
        QTest::qWait(100);
        DesignButton* button = panel.tabButton(InspectorTab::background);
        const auto start = Clock::now();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        auto* form = qobject_cast<BackgroundInspector*>(panel.form());
        if (form == nullptr || form->wallpaperCells().empty()) {
            state.SkipWithError("the background form shows no wallpaper grid");
            return;
        }
        int loaded = 0;
        for (WallpaperThumb* cell : form->wallpaperCells()) {
            QObject::connect(cell, &WallpaperThumb::imageLoaded, form, [&loaded] { ++loaded; });
        }
        const auto cells = int(form->wallpaperCells().size());
        if (!benchWaitUntil([&] { return loaded == cells; }, 30000)) {
            state.SkipWithError("thumbnails did not all appear");
            return;
        }
        // The paints the last picture asked for.
        QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["thumbnails"] = cells;
    }
}
BENCHMARK(BM_WallpaperGridThumbnails)->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
