#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace vorlen {
namespace {

constexpr int kTakeRate = 60;
constexpr int kSeconds = 60;

double ownCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc.
double processCPUSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A 60-second 1080p60 take of a screen whose whole picture scrolls every frame, from the X11 grabber into the
// take's writer with its default codec, under Xvfb. Reports the slots lost (grabs too late plus frames the encoder
// could not take), the CPU of this process (grabber, writer, encoder) and of the X server in cores, and the time
// from the start request to the first frame written.
void BM_X11Take1080p60(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(kTakeRate, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer* server = screen.server.get();
    for (auto _ : state) {
        QTemporaryDir folder;
        CaptureFileWriter::Options writerOptions;
        writerOptions.folder = folder.filePath(QStringLiteral("take"));
        writerOptions.frameRate = kTakeRate;
        writerOptions.systemAudio = false;
        writerOptions.constantFrameRate = true;
        CaptureFileWriter writer(writerOptions);
        std::atomic<double> firstFrameHost{0};
        writer.onFirstFrame = [&] { firstFrameHost = hostTimeNow(); };

        X11ScreenSource source(server->display());
        const double cpuStart = ownCPUSeconds();
        const double serverStart = processCPUSeconds(server->serverPID());
        const double startHost = hostTimeNow();
        const auto started = source.start({0, std::nullopt, kTakeRate},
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
        sleepUntilHostTime(startHost + kSeconds);
        source.stop();
        const double endHost = hostTimeNow();
        const auto result = writer.finish(endHost);
        const double wall = hostTimeNow() - startHost;
        if (!result) {
            state.SkipWithError(result.error().errorDescription().toStdString().c_str());
            return;
        }
        const ScreenSourceCounters counters = source.counters();
        const double slotCount = result->duration * kTakeRate;
        const double lost = double(counters.missedSlots + result->stats.encoderBusyDrops);
        state.counters["droppedPercent"] = 100.0 * lost / slotCount;
        state.counters["missedSlots"] = double(counters.missedSlots);
        state.counters["encoderBusyDrops"] = double(result->stats.encoderBusyDrops);
        state.counters["duplicated"] = double(result->stats.duplicatedFrames);
        state.counters["cores"] = (ownCPUSeconds() - cpuStart) / wall;
        state.counters["serverCores"] = (processCPUSeconds(server->serverPID()) - serverStart) / wall;
        state.counters["startToFirstFrameMs"] = (firstFrameHost.load() - startHost) * 1000.0;
        state.counters["grabMs"] =
            counters.complete > 0 ? counters.grabSeconds * 1000.0 / double(counters.complete) : 0;
        state.counters["frames"] = double(result->frameCount);
    }
}
BENCHMARK(BM_X11Take1080p60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
