// Sound captured from a private PulseAudio daemon (tests/Platform/Capture/PulseServerFixture.h: a 440 Hz sine
// through a null sink and a remapped source as the microphone, a null sink as the speakers), as a take records it.

#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/PulseClickPlayer.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Process/HostClock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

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

// A private sound server for one benchmark, under a QCoreApplication the benchmark makes; none, with the benchmark
// skipped, when it cannot start.
int audioBenchArgc = 1;
char audioBenchName[] = "bench";
char* audioBenchArgv[] = {audioBenchName, nullptr};

std::unique_ptr<test::PulseServer> startAudioBenchServer(benchmark::State& state)
{
    QString failure;
    auto server = test::PulseServer::start(&failure);
    if (!server) {
        state.SkipWithError(failure.toStdString().c_str());
    }
    return server;
}

// Counters: driftMs, the stamps' span less the sample count's span over the capture after its first second;
// stepMs, the largest gap or overlap between consecutive buffers after that second; cpuPercent, this process's CPU
// (capture thread, stamping, copies) over the wall time.
void BM_MicrophoneCapture60s(benchmark::State& state)
{
    const QCoreApplication application(audioBenchArgc, audioBenchArgv);
    const auto server = startAudioBenchServer(state);
    if (!server) {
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
BENCHMARK(BM_MicrophoneCapture60s)->Arg(60)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Clicks played through the speakers every 10 s at set host times and heard back through their monitor, as the
// self-test's tones are: how late each is heard, by the capture's stamps, against when it was meant to play. Both
// the playback timing and the capture's stamps drift if either follows its clock badly.
// Counters: firstMs, lastMs, the delay of the first click (5 s in) and of the last; driftMs, last less first;
// spreadMs, the largest less the smallest delay; clicks, how many were heard of those played.
void BM_ClickRoundTrip(benchmark::State& state)
{
    const QCoreApplication application(audioBenchArgc, audioBenchArgv);
    const auto server = startAudioBenchServer(state);
    if (!server) {
        return;
    }
    // The fixture's speakers hum; clicks are heard over silence.
    QString modules;
    server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules);
    for (const QString& line : modules.split(u'\n')) {
        if (line.contains(QStringLiteral("sink=speakers frequency="))) {
            server->pactl({QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
        }
    }
    constexpr double kClickEvery = 10;
    constexpr double kThreshold = 0.2;
    std::vector<float> click(std::size_t(PulseClickPlayer::kSampleRate / 50));
    for (std::size_t i = 0; i < click.size(); ++i) {
        click[i] = 0.8F * float(std::sin(2 * std::numbers::pi * 1000 * double(i) / PulseClickPlayer::kSampleRate));
    }
    PulseAudioDevices devices(server->address());
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        auto player = PulseClickPlayer::start(server->address());
        auto capture = devices.openSystemAudio();
        if (!player || !capture) {
            state.SkipWithError("no sound server");
            return;
        }
        (*player)->waitUntilTimed(5);
        std::mutex mutex;
        std::vector<double> heard;
        AudioCaptureCallbacks callbacks;
        callbacks.onSample = [&](const CaptureAudioBuffer& buffer) {
            const std::scoped_lock lock(mutex);
            const auto& samples = *buffer.samples;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                if (std::abs(samples[i]) < kThreshold) {
                    continue;
                }
                const double at = buffer.hostTime + double(i / std::size_t(buffer.channels)) / buffer.sampleRate;
                if (heard.empty() || at > heard.back() + kClickEvery / 2) {
                    heard.push_back(at);
                }
            }
        };
        if (!(*capture)->start(std::move(callbacks))) {
            state.SkipWithError("the speakers' monitor did not start");
            return;
        }
        const double start = hostTimeNow();
        std::vector<double> played;
        for (double at = start + 5; at < start + seconds - 1; at += kClickEvery) {
            sleepUntilHostTime(at - 0.5);
            (*player)->play(at, click);
            played.push_back(at);
        }
        sleepUntilHostTime(start + seconds);
        (*capture)->stop();
        const std::scoped_lock lock(mutex);
        std::vector<double> delays;
        for (const double at : played) {
            const auto match =
                std::find_if(heard.begin(), heard.end(), [&](double h) { return h > at - 1 && h < at + 1; });
            if (match != heard.end()) {
                delays.push_back((*match - at) * 1000);
            }
        }
        if (delays.empty()) {
            state.SkipWithError("no click was heard");
            return;
        }
        const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
        state.counters["firstMs"] = delays.front();
        state.counters["lastMs"] = delays.back();
        state.counters["driftMs"] = delays.back() - delays.front();
        state.counters["spreadMs"] = *high - *low;
        state.counters["clicks"] = double(delays.size()) / double(played.size());
    }
}
BENCHMARK(BM_ClickRoundTrip)->Arg(60)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
