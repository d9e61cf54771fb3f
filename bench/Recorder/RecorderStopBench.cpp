#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Editor/Preview/PlayerSurface.h"
#include "Editor/Window/EditorApplication.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/StandardEditorParts.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/RecorderBenchDesktop.h"
#include "Recorder/RecordingPillPanel.h"
#include "Services/Recorder/PillModel.h"
#include "Shell/AppRouter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorlen {
namespace {

bool stopBenchWait(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return condition();
}

// Notes the first paint of the preview surface that follows a frame handed to it.
class StopBenchPaintWatch final : public QObject {
public:
    explicit StopBenchPaintWatch(PlayerSurface* surface) : surface_(surface) { surface->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == surface_ && event->type() == QEvent::Paint && surface_->framesShown() > 0) {
            painted = true;
        }
        return false;
    }

private:
    QPointer<PlayerSurface> surface_;
};

// From a click on the pill's Stop to the editor window having painted the first preview frame of the take, as the
// application wires it: the recorder controller, the X11 and PulseAudio engine finishing its writers (screen
// movie, microphone and system audio), the bundle built in the projects folder, then the application's router
// opening the bundle in a real editor window with the standard editor parts (the preview player decoding the
// take). Everything is real; the take is a real 1280 x 720 area take of the argument's seconds on a private 1920 x 1080
// X server with a window manager and a private PulseAudio daemon. Counters: savedMs (stop to the bundle saved, the
// controller's answer), shownMs (to the editor window shown).
//
// The writers are fragmented movies and audio (no index rewritten at the end) and the bundle hard-links the media,
// so what grows with a take's length on this path is the editor's opening of the bundle (see bench/README.md).
void BM_StopToEditorFirstFrame(benchmark::State& state)
{
    RecorderBenchDesktop desktop;
    if (const QString why = desktop.start({.width = 1920, .height = 1080, .windowManager = true}); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer* server = desktop.server.get();
    const test::PulseServer* pulse = desktop.pulse.get();
    (void)Prefs::set(Prefs::playStartEndSounds, false);
    (void)Prefs::setLastAreaRect(QRectF(320, 180, 1280, 720));

    prepareEditorApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    installEditorApplicationParts(standardEditorParts());
    AppRouter router(AppRouter::Parts{});
    DesktopRecorderHooks hooks;
    hooks.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    DesktopRecorder recorder(std::move(hooks), DesktopRecorderAddresses{server->display(), pulse->address()});
    RecorderController& controller = recorder.controller();
    controller.confirmHandler = [](const QString&) { return true; };
    const double takeSeconds = double(state.range(0));
    double longest = 0;
    double saved = 0;
    double shown = 0;
    for (auto _ : state) {
        controller.showToolbar();
        controller.selectMode(ToolbarModel::Mode::area);
        auto* picker = dynamic_cast<AreaPicker*>(recorder.picker());
        if (picker == nullptr || picker->primaryButton() == nullptr) {
            state.SkipWithError("no area picker with its bar");
            return;
        }
        QApplication::processEvents();
        QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
        if (!stopBenchWait([&] { return controller.pill() != nullptr && !controller.pill()->isStarting(); }, 10) ||
            recorder.pillPanel() == nullptr) {
            state.SkipWithError("the take did not start within 10 s");
            return;
        }
        QTest::qWait(int(takeSeconds * 1000));
        controller.lastSavedURL.reset();
        const std::size_t editorsBefore = router.editors().size();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(recorder.pillPanel()->stopButton(), Qt::LeftButton);
        double savedAt = 0;
        double shownAt = 0;
        std::unique_ptr<StopBenchPaintWatch> watch;
        const bool painted = stopBenchWait(
            [&] {
                if (savedAt == 0 && controller.lastSavedURL) {
                    savedAt = double(timer.nsecsElapsed()) / 1e9;
                }
                if (router.editors().size() <= editorsBefore) {
                    return false;
                }
                EditorWindowController* window = router.editors().back();
                if (shownAt == 0 && window->isVisible()) {
                    shownAt = double(timer.nsecsElapsed()) / 1e9;
                }
                if (!watch) {
                    if (auto* surface = window->findChild<PlayerSurface*>()) {
                        watch = std::make_unique<StopBenchPaintWatch>(surface);
                    }
                }
                return watch && watch->painted;
            },
            30);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!painted) {
            state.SkipWithError("no preview frame painted within 30 s of the stop");
            return;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        saved += savedAt;
        shown += shownAt;
        watch.reset();
        for (EditorWindowController* window : router.editors()) {
            window->close();
        }
        stopBenchWait([&] { return router.editors().empty(); }, 10);
    }
    state.counters["longestMs"] = longest * 1000;
    state.counters["savedMs"] = benchmark::Counter(saved * 1000, benchmark::Counter::kAvgIterations);
    state.counters["shownMs"] = benchmark::Counter(shown * 1000, benchmark::Counter::kAvgIterations);
    installEditorApplicationParts({});
}
BENCHMARK(BM_StopToEditorFirstFrame)->Arg(3)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The ten-minute take of the goal, once (it records for ten minutes).
BENCHMARK(BM_StopToEditorFirstFrame)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vorlen
