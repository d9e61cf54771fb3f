#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Wayland/PipeWireScreenSource.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>

#include <sys/resource.h>

namespace vorlen {
namespace {

constexpr int kWaylandBenchRate = 30;
constexpr int kWaylandBenchSeconds = 30;

double waylandBenchCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A take of `source` into the writer with its default codec, reported as the X11 take benchmarks do: slots lost
// (late slots plus frames the encoder could not take), the CPU of this process in cores, the time from the start
// request to the first frame written.
void waylandBenchTake(benchmark::State& state, ScreenSource& source, const ScreenSourceRequest& request)
{
    QTemporaryDir folder;
    CaptureFileWriter::Options writerOptions;
    writerOptions.folder = folder.filePath(QStringLiteral("take"));
    writerOptions.frameRate = kWaylandBenchRate;
    writerOptions.systemAudio = false;
    writerOptions.constantFrameRate = true;
    CaptureFileWriter writer(writerOptions);
    std::atomic<double> firstFrameHost{0};
    writer.onFirstFrame = [&] { firstFrameHost = hostTimeNow(); };
    const double cpuStart = waylandBenchCPUSeconds();
    const double startHost = hostTimeNow();
    const auto started = source.start(request,
                                      [&](const ScreenFrame& frame) {
                                          if (frame.status == ScreenFrame::Status::complete) {
                                              writer.appendVideo({frame.image, frame.hostTime});
                                          } else {
                                              writer.appendIdle(frame.hostTime);
                                          }
                                      },
                                      {});
    if (!started) {
        state.SkipWithError(started.error().message.toStdString().c_str());
        return;
    }
    sleepUntilHostTime(startHost + kWaylandBenchSeconds);
    source.stop();
    const auto result = writer.finish(hostTimeNow());
    const double wall = hostTimeNow() - startHost;
    if (!result) {
        state.SkipWithError(result.error().errorDescription().toStdString().c_str());
        return;
    }
    const ScreenSourceCounters counters = source.counters();
    const double slotCount = result->duration * kWaylandBenchRate;
    const double lost = double(counters.missedSlots + result->stats.encoderBusyDrops);
    state.counters["droppedPercent"] = 100.0 * lost / slotCount;
    state.counters["missedSlots"] = double(counters.missedSlots);
    state.counters["encoderBusyDrops"] = double(result->stats.encoderBusyDrops);
    state.counters["newPictures"] = double(counters.complete);
    state.counters["cores"] = (waylandBenchCPUSeconds() - cpuStart) / wall;
    state.counters["startToFirstFrameMs"] = (firstFrameHost.load() - startHost) * 1000.0;
    state.counters["grabMs"] = counters.complete > 0 ? counters.grabSeconds * 1000.0 / double(counters.complete) : 0;
}

// A 30-second 1080p30 take of the headless Wayland desktop through the screen cast portal and PipeWire while a
// full-screen window animates on it. Runs inside scripts/wayland-chain with WAYLAND_CHAIN_SIZE=1920x1080; the
// portal's dialog is skipped by the chain's back end, so the start includes the whole portal handshake.
void BM_WaylandTake1080p30(benchmark::State& state)
{
    QString why;
    const std::unique_ptr<test::WaylandDesktop> desktop = test::WaylandDesktop::start(&why);
    if (!desktop) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        PipeWireScreenSource source;
        waylandBenchTake(state, source, ScreenSourceRequest{0, std::nullopt, kWaylandBenchRate});
    }
}
BENCHMARK(BM_WaylandTake1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
        X11ScreenSource source(screen.server->display());
        waylandBenchTake(state, source, ScreenSourceRequest{0, std::nullopt, kWaylandBenchRate});
    }
}
BENCHMARK(BM_X11Take1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
