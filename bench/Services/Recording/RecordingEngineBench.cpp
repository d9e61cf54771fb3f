#include "Services/Recording/RecordingEngine.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vorlen {
namespace {

constexpr double kStart = 100.0;
constexpr int kEngineRate = 60;
constexpr int kEngineSampleRate = 48000;
constexpr int kBufferFrames = 480; // 10 ms

// Feeds a take of `seconds` as the sources would, faster than real time: a small changing frame every slot, 10 ms
// of system audio and microphone, pointer samples at 60 Hz, a click every 2 s and a pause each minute.
void feed(RecordingEngine& engine, int seconds, const QRectF& area)
{
    std::vector<QImage> frames;
    for (int shade = 0; shade < 8; ++shade) {
        QImage image(QSize(320, 180), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30 * shade, 40, 200 - 20 * shade));
        frames.push_back(image);
    }
    const auto samples = std::make_shared<const std::vector<float>>(std::size_t(kBufferFrames) * 2, 0.1f);
    std::int64_t slot = 0;
    for (int k = 0; k < seconds * 100; ++k) {
        const double host = kStart + k / 100.0;
        if (k % 6000 == 0 && k > 0) {
            engine.pause(host);
            engine.resume(host + 0.5);
        }
        for (; double(slot) / kEngineRate < (k + 1) / 100.0; ++slot) {
            const double frameHost = kStart + double(slot) / kEngineRate;
            engine.appendVideo(CaptureVideoFrame{frames[std::size_t(slot / 30) % frames.size()], frameHost});
            engine.appendCursor({frameHost, QPointF(slot % 1512, (slot / 7) % 982), area, QStringLiteral("arrow")});
        }
        engine.appendSystemAudio(CaptureAudioBuffer{host, kEngineSampleRate, 2, samples});
        engine.appendMicrophone(CaptureAudioBuffer{host, kEngineSampleRate, 2, samples});
        if (k % 200 == 0) {
            engine.appendClick({host, QPointF(700, 400), area, 0, true});
        }
    }
}

// Stop → bundle saved for a take of state.range(0) seconds through the recording engine, what the user waits for
// after pressing stop: the writers' last fragments and audio padding, the finished take, events.json, the
// project and clearing the work folder.
void BM_StopTake(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    QTemporaryDir root;
    CaptureTarget target;
    target.rect = QRectF(0, 0, 1512, 982);
    target.name = QStringLiteral("Display");
    RecordingEngine::Tuning tuning;
    tuning.realTimePacer = false;
    tuning.waitsForEncoder = true;

    for (auto _ : state) {
        state.PauseTiming();
        RecordingOptions options(target);
        options.projectsFolder = root.filePath(QStringLiteral("Projects"));
        options.workFolder = TakeFolder::newWorkFolderPath(*options.projectsFolder);
        options.microphoneID = QStringLiteral("default");
        Result<std::unique_ptr<RecordingEngine>> engine = RecordingEngine::create(options, tuning);
        if (!engine) {
            std::abort();
        }
        feed(**engine, seconds, target.rect);
        state.ResumeTiming();

        const Result<RecordingOutput> output = (*engine)->stop(kStart + seconds);
        if (!output) {
            std::abort();
        }
        benchmark::DoNotOptimize(output->eventCounts);

        state.PauseTiming();
        QDir(output->url).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StopTake)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace vorlen
