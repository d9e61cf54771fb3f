#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Capture/XServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <thread>

namespace vorlen {
namespace {

// Grabbing a 1920x1080 screen whose whole picture changes every frame, 60 times a second for 10 seconds under
// Xvfb: the mean time one MIT-SHM grab takes and the slots the grabber missed.
void BM_X11Grab1080p(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(60, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer* server = screen.server.get();
    ScreenSourceCounters counters;
    for (auto _ : state) {
        X11ScreenSource source(server->display());
        if (!source.start({0, std::nullopt, 60}, [](const ScreenFrame&) {}, {})) {
            state.SkipWithError("the source did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        source.stop();
        counters = source.counters();
    }
    state.counters["grabMs"] = counters.complete > 0 ? counters.grabSeconds * 1000.0 / double(counters.complete) : 0;
    state.counters["complete"] = double(counters.complete);
    state.counters["idle"] = double(counters.idle);
    state.counters["missedSlots"] = double(counters.missedSlots);
}
BENCHMARK(BM_X11Grab1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same screen with a window over it that the grab leaves out (this program's pill, an excluded window): every
// frame is put together in the server from the windows' own pictures, then read through MIT-SHM. `leaveOut` 1: the
// window lies over the screen; 0: only this program's chrome is watched and none shows, so the screen is read as
// it is after a look at the window tree.
void BM_X11GrabLeavingOut1080p(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(60, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer* server = screen.server.get();
    const test::TestWindow pill(server->display(), QRect(880, 980, 160, 48), Qt::yellow, QStringLiteral("Pill"));
    ScreenSourceCounters counters;
    for (auto _ : state) {
        X11ScreenSource source(server->display());
        ScreenSourceRequest request{0, std::nullopt, 60};
        if (state.range(0) == 1) {
            request.leaveOut = {pill.id()};
        }
        request.leaveOutNow = [] { return std::set<std::uint32_t>{}; };
        if (!source.start(request, [](const ScreenFrame&) {}, {})) {
            state.SkipWithError("the source did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        source.stop();
        counters = source.counters();
    }
    state.counters["grabMs"] = counters.complete > 0 ? counters.grabSeconds * 1000.0 / double(counters.complete) : 0;
    state.counters["complete"] = double(counters.complete);
    state.counters["composed"] = double(counters.composed);
    state.counters["idle"] = double(counters.idle);
    state.counters["missedSlots"] = double(counters.missedSlots);
}
BENCHMARK(BM_X11GrabLeavingOut1080p)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
