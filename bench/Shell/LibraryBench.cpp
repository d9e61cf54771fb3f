// The library window with 500 projects: from nothing to the window drawn with its cards, and scrolling the grid.
// Runs on the platform the environment names (QT_QPA_PLATFORM; offscreen without a display). The figures in
// bench/README.md were taken under Xvfb, where every frame also goes to the X server.

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/PrefsStore.h"
#include "LibraryProjects.h"
#include "Shell/Library/LibraryGrid.h"
#include "Shell/Library/LibraryModel.h"
#include "Shell/Library/LibraryView.h"
#include "Shell/Library/LibraryWindowController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlen {
namespace {

constexpr int kProjects = 500;
// How long making the application object took (the connection to the display, the fonts): paid once per launch.
double applicationStartSeconds = 0;

QApplication& libraryBenchApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_shell_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QElapsedTimer timer;
        timer.start();
        auto* made = new QApplication(argc, argv);
        applicationStartSeconds = double(timer.nsecsElapsed()) / 1e9;
        static QTemporaryDir preferences;
        PrefsStore::standard().setFilePathForTesting(preferences.filePath(QStringLiteral("preferences.json")));
        return made;
    }();
    return *application;
}

// 500 small bundles (project.json and a 640 × 360 thumbnail.png each), made once.
const QString& projectsFolder()
{
    static QTemporaryDir folder;
    static const bool made = bench::makeLibraryProjects(folder.path(), kProjects);
    (void)made;
    static const QString path = folder.path();
    return path;
}

// Waits until `grid` has painted once after the scan put its cards in.
bool waitForDrawnCards(LibraryModel& model, LibraryGrid& grid)
{
    struct PaintSeen final : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } seen;
    grid.viewport()->installEventFilter(&seen);
    const bool done = QTest::qWaitFor(
        [&] {
            if (model.rowCount() < kProjects) {
                seen.painted = false;
                return false;
            }
            return seen.painted;
        },
        30000);
    grid.viewport()->removeEventFilter(&seen);
    return done;
}

void BM_LaunchToDrawnLibrary(benchmark::State& state)
{
    libraryBenchApplication();
    const QString folder = projectsFolder();
    double thumbnailsSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto model = std::make_unique<LibraryModel>();
        auto window = std::make_unique<LibraryWindowController>(*model);
        window->present(folder);
        if (!waitForDrawnCards(*model, *window->view()->grid())) {
            state.SkipWithError("the library did not draw its cards");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The cards in view have their pictures once the first rows' thumbnails are in.
        if (!QTest::qWaitFor([&] { return model->thumbnailsLoading() == 0; }, 60000)) {
            state.SkipWithError("the library's thumbnails did not all arrive within a minute");
            break;
        }
        thumbnailsSeconds += double(timer.nsecsElapsed()) / 1e9;
        window.reset();
        model.reset();
    }
    state.counters["allThumbnailsSeconds"] = benchmark::Counter(thumbnailsSeconds, benchmark::Counter::kAvgIterations);
    state.counters["applicationStartMs"] = applicationStartSeconds * 1000;
}
BENCHMARK(BM_LaunchToDrawnLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFrame(benchmark::State& state)
{
    libraryBenchApplication();
    const QString folder = projectsFolder();
    LibraryModel model;
    LibraryWindowController window(model);
    window.present(folder);
    LibraryGrid& grid = *window.view()->grid();
    if (!waitForDrawnCards(model, grid) || !QTest::qWaitFor([&] { return model.thumbnailsLoading() == 0; }, 60000)) {
        state.SkipWithError("the library did not load");
        return;
    }
    QScrollBar& bar = *grid.verticalScrollBar();
    // A fast wheel or trackpad scroll: 40 points a frame, down to the end and back.
    int step = 40;
    double longest = 0;
    std::vector<double> frames;
    frames.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (bar.value() + step > bar.maximum() || bar.value() + step < bar.minimum()) {
            step = -step;
        }
        bar.setValue(bar.value() + step);
        grid.viewport()->repaint();
        QCoreApplication::sendPostedEvents();
        // What the main thread does between two frames (timers, drawing ahead) counts too: a frame is dropped when
        // the frame and that work together take longer than the display's period.
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        longest = std::max(longest, seconds);
        frames.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longestFrameMs"] = longest * 1000;
    // A single long frame may be the machine's (another process given the core); many are the grid's.
    std::sort(frames.begin(), frames.end());
    state.counters["p99FrameMs"] = frames.empty() ? 0 : frames[std::size_t(double(frames.size() - 1) * 0.99)] * 1000;
    state.counters["framesOver16_7ms"] =
        double(frames.end() - std::upper_bound(frames.begin(), frames.end(), 1.0 / 60));
    state.counters["cards"] = model.rowCount();
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
} // namespace vorlen
