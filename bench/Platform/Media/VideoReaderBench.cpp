// Decoding speed of VideoReader on a 1080p60 H.264 screen recording (4 s, B-frames, a key frame every 2 s; a
// desktop with a scrolling document, a terminal and a moving pointer), made once before timing.
//   BM_SequentialFullSize:    every frame in order to premultiplied BGRA at 1920x1080 (the export path).
//   BM_SequentialPreviewSize: the same scaled to 960x540 (the editor preview).
//   BM_FrameAt30fpsSteps:     frameAt() at 30 steps per second through the movie, full size (a 30 fps export of a
//                             60 fps recording: every other frame is decoded but not converted).
//   BM_RandomSeeks:           frameAt() at scattered times, full size (scrubbing).
//   BM_OpenAndFirstFrame:     opening the file and decoding its first frame.
// The reading benchmarks keep one reader and start each pass with seek(0), as a long export would: a new decoder
// first fills its picture pool with zeroed buffers for every frame thread, which BM_OpenAndFirstFrame shows.
// Counters: frames/s delivered and the multiple of real time (movie seconds decoded per second).

#include "MediaFixtures.h"
#include "Platform/Media/VideoReader.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace vorlen;

constexpr int kReaderFrameRate = 60;
constexpr int kFrameCount = 240;
constexpr double kMovieSeconds = double(kFrameCount) / kReaderFrameRate;

const QString& moviePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        fixtures::VideoSpec video;
        video.width = 1920;
        video.height = 1080;
        video.frameRateNumerator = kReaderFrameRate;
        video.frameCount = kFrameCount;
        video.gopSize = 120;
        video.content = fixtures::FrameContent::screenLike;
        const QString file = folder.filePath(QStringLiteral("screen.mp4"));
        const Result<void> written = fixtures::writeTestMovie(file, fixtures::MovieSpec{video, std::nullopt, 0});
        if (!written) {
            std::fprintf(stderr, "%s\n", qPrintable(written.error().message));
            std::abort();
        }
        return file;
    }();
    return path;
}

VideoReader openReader()
{
    Result<VideoReader> reader = VideoReader::open(moviePath());
    if (!reader) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.error().message));
        std::abort();
    }
    return std::move(*reader);
}

void report(benchmark::State& state, int64_t framesPerPass, double movieSecondsPerPass)
{
    state.counters["fps"] = benchmark::Counter(double(framesPerPass * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["xRealTime"] =
        benchmark::Counter(movieSecondsPerPass * double(state.iterations()), benchmark::Counter::kIsRate);
}

void readAll(benchmark::State& state, QSize size)
{
    VideoReader reader = openReader();
    reader.setOutputSize(size);
    int64_t frames = 0;
    for (auto _ : state) {
        if (!reader.seek(0)) {
            state.SkipWithError("seek failed");
            return;
        }
        frames = 0;
        while (true) {
            Result<std::optional<VideoFrame>> frame = reader.nextFrame();
            if (!frame || !*frame) {
                break;
            }
            benchmark::DoNotOptimize((*frame)->image.constBits());
            ++frames;
        }
    }
    if (frames != kFrameCount) {
        state.SkipWithError("not every frame was read");
    }
    report(state, kFrameCount, kMovieSeconds);
}

void BM_SequentialFullSize(benchmark::State& state)
{
    readAll(state, QSize(1920, 1080));
}
BENCHMARK(BM_SequentialFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialPreviewSize(benchmark::State& state)
{
    readAll(state, QSize(960, 540));
}
BENCHMARK(BM_SequentialPreviewSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameAt30fpsSteps(benchmark::State& state)
{
    constexpr int kSteps = kFrameCount / 2;
    VideoReader reader = openReader();
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            Result<std::optional<VideoFrame>> frame = reader.frameAt(step / 30.0);
            if (!frame || !*frame) {
                state.SkipWithError("frameAt failed");
                return;
            }
            benchmark::DoNotOptimize((*frame)->image.constBits());
        }
    }
    report(state, kSteps, kMovieSeconds);
}
BENCHMARK(BM_FrameAt30fpsSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RandomSeeks(benchmark::State& state)
{
    VideoReader reader = openReader();
    const double times[] = {3.1, 0.4, 2.2, 1.7, 3.9, 0.05, 2.9, 1.1};
    for (auto _ : state) {
        for (const double seconds : times) {
            Result<std::optional<VideoFrame>> frame = reader.frameAt(seconds);
            if (!frame || !*frame) {
                state.SkipWithError("frameAt failed");
                return;
            }
            benchmark::DoNotOptimize((*frame)->image.constBits());
        }
    }
    state.counters["seeks/s"] =
        benchmark::Counter(double(std::size(times) * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomSeeks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndFirstFrame(benchmark::State& state)
{
    moviePath();
    for (auto _ : state) {
        VideoReader reader = openReader();
        Result<std::optional<VideoFrame>> frame = reader.nextFrame();
        if (!frame || !*frame) {
            state.SkipWithError("no first frame");
            return;
        }
        benchmark::DoNotOptimize((*frame)->image.constBits());
    }
}
BENCHMARK(BM_OpenAndFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
