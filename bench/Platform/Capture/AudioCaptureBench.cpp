// A microphone captured for 60 s from a private PulseAudio daemon (tests/Platform/Capture/PulseServerFixture.h:
// a 440 Hz sine through a null sink and a remapped source), as a take records it.

#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Process/HostClock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <sys/resource.h>

namespace vorlen {
namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Counters: driftMs, the stamps' span less the sample count's span over the capture after its first second;
// stepMs, the largest gap or overlap between consecutive buffers after that second; cpuPercent, this process's CPU
// (capture thread, stamping, copies) over the wall time.
void BM_MicrophoneCapture60s(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    QString failure;
    const auto server = test::PulseServer::start(&failure);
    if (!server) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    PulseAudioDevices devices(server->address());
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        auto capture = devices.openMicrophone(QStringLiteral("mic"), false);
        if (!capture) {
            state.SkipWithError("no microphone");
            return;
        }
        std::mutex mutex;
        std::int64_t frames = 0;
        std::int64_t settledFrames = 0;
        double settledHost = NAN;
        double expectedNext = NAN;
        double largestStep = 0;
        double lastHost = 0;
        AudioCaptureCallbacks callbacks;
        callbacks.onSample = [&](const CaptureAudioBuffer& buffer) {
            const std::scoped_lock lock(mutex);
            if (frames >= 48000) {
                if (std::isnan(settledHost)) {
                    settledHost = buffer.hostTime;
                } else {
                    largestStep = std::max(largestStep, std::abs(buffer.hostTime - expectedNext));
                    settledFrames += buffer.frameCount();
                }
            }
            lastHost = buffer.hostTime;
            expectedNext = buffer.hostTime + double(buffer.frameCount()) / 48000;
            frames += buffer.frameCount();
        };
        const double wallStart = hostTimeNow();
        const double cpuStart = cpuSeconds();
        if (!(*capture)->start(std::move(callbacks))) {
            state.SkipWithError("the microphone did not start");
            return;
        }
        sleepUntilHostTime(wallStart + seconds);
        (*capture)->stop();
        const double cpu = cpuSeconds() - cpuStart;
        const double wall = hostTimeNow() - wallStart;
        const std::scoped_lock lock(mutex);
        state.counters["driftMs"] = ((lastHost - settledHost) - double(settledFrames) / 48000) * 1000;
        state.counters["stepMs"] = largestStep * 1000;
        state.counters["cpuPercent"] = cpu / wall * 100;
        state.counters["seconds"] = double(frames) / 48000;
    }
}
BENCHMARK(BM_MicrophoneCapture60s)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
