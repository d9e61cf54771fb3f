#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Wayland/PipeWireScreenSource.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "ScreenTakeBench.h"
#include "helpers/MovingWindowClock.h"

#include <benchmark/benchmark.h>

namespace vorlen {
namespace {

constexpr int kWaylandBenchRate = 30;
constexpr int kWaylandBenchSeconds = 30;

// A 30-second 1080p30 take of the headless Wayland desktop through the screen cast portal and PipeWire while a
// full-screen window animates on it. Runs inside scripts/wayland-chain with WAYLAND_CHAIN_SIZE=1920x1080; the
// portal's dialog is skipped by the chain's back end, so the start includes the whole portal handshake.
void BM_WaylandTake1080p30(benchmark::State& state)
{
    bench::screenTakeApplication();
    QString why;
    const std::unique_ptr<test::WaylandDesktop> desktop = test::WaylandDesktop::start(&why);
    if (!desktop) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        ScreenSourceRequest request;
        request.frameRate = kWaylandBenchRate;
        bench::screenTake(state, std::make_unique<PipeWireScreenSource>(), request, QSize(1920, 1080),
                          kWaylandBenchSeconds);
    }
}
BENCHMARK(BM_WaylandTake1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A 1080p60 take of a 60 Hz output (scripts/wayland-chain with WAYLAND_CHAIN_FPS=60) whose window paints a clock
// every 16 ms: how many of the output's new pictures the movie kept, and its longest freeze.
void BM_WaylandTake1080p60(benchmark::State& state)
{
    bench::screenTakeApplication();
    QString why;
    const std::unique_ptr<test::WaylandDesktop> desktop = test::WaylandDesktop::start(&why);
    if (!desktop) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        ScreenSourceRequest request;
        request.frameRate = 60;
        bench::screenTake(state, std::make_unique<PipeWireScreenSource>(), request, QSize(1920, 1080),
                          kWaylandBenchSeconds, {}, bench::ScreenClock{&test::movingclock::read, 16, 60});
    }
}
BENCHMARK(BM_WaylandTake1080p60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same take from the X11 grabber of a private 1920×1080 Xvfb whose whole screen scrolls 30 times a second: the
// CPU the Wayland take is held against.
void BM_X11Take1080p30(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(kWaylandBenchRate, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        ScreenSourceRequest request;
        request.frameRate = kWaylandBenchRate;
        bench::screenTake(state, std::make_unique<X11ScreenSource>(screen.server->display()), request,
                          QSize(1920, 1080), kWaylandBenchSeconds);
    }
}
BENCHMARK(BM_X11Take1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The X11 grabber at 1080p60 on a screen scrolling 60 times a second: the CPU the 60 fps Wayland take is held
// against.
void BM_X11Take1080p60(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(60, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        ScreenSourceRequest request;
        request.frameRate = 60;
        bench::screenTake(state, std::make_unique<X11ScreenSource>(screen.server->display()), request,
                          QSize(1920, 1080), kWaylandBenchSeconds);
    }
}
BENCHMARK(BM_X11Take1080p60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
