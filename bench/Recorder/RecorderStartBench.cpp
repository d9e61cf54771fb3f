#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/RecorderBenchDesktop.h"
#include "Services/Recorder/PillModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorlen {
namespace {

// Waits on the main loop until `condition` holds, up to `seconds`.
bool recorderBenchWait(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return condition();
}

// From a click on the area bar's Record button to the take's first screen frame written, with the countdown off:
// the controller's preparation, the engine's start with its sources (screen, microphone, system audio) and the
// first frame through the writer. Each take is thrown away afterwards. Argument: the start cue on (1) or off (0).
void BM_RecordButtonToFirstFrame(benchmark::State& state)
{
    RecorderBenchDesktop desktop;
    if (const QString why = desktop.start({.windowManager = true}); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer* server = desktop.server.get();
    const test::PulseServer* pulse = desktop.pulse.get();
    (void)Prefs::setLastAreaRect(QRectF(200, 200, 640, 360));
    // The start cue on (as a person has it by default) or off.
    (void)Prefs::set(Prefs::playStartEndSounds, state.range(0) != 0);

    DesktopRecorder recorder(DesktopRecorderHooks{}, DesktopRecorderAddresses{server->display(), pulse->address()});
    RecorderController& controller = recorder.controller();
    controller.confirmHandler = [](const QString&) { return true; };
    double longest = 0;
    for (auto _ : state) {
        controller.showToolbar();
        controller.selectMode(ToolbarModel::Mode::area);
        auto* picker = dynamic_cast<AreaPicker*>(recorder.picker());
        if (picker == nullptr || picker->primaryButton() == nullptr) {
            state.SkipWithError("no area picker with its bar");
            return;
        }
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
        const bool started =
            recorderBenchWait([&] { return controller.pill() != nullptr && !controller.pill()->isStarting(); }, 10);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!started) {
            state.SkipWithError("no first frame within 10 s");
            return;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        controller.discardRecording(false);
        recorderBenchWait([&] { return controller.state() == RecorderController::State::idle; }, 10);
    }
    state.counters["longestMs"] = longest * 1000;
}
BENCHMARK(BM_RecordButtonToFirstFrame)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace vorlen
