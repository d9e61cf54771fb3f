// The movie export against its encoder alone, on the demo project at 1920 × 1080, 30 fps, quality "Best".
//   BM_ExportVsEncoder/<format>: in each iteration, first the encoder alone (MovieWriter with the export's own
//       settings, fed the same number of frames from 30 frames the export renders beforehand, with audio), then
//       the whole export (composition, decoding, rendering, mixing, encoding, file). Counters: the two wall times,
//       their ratio, the process CPU time of each and the export's speed as a multiple of real time. Formats:
//       0 H.264, 1 HEVC, 2 ProRes 422. For H.264 also the encoder alone at full threads, threaded as ffmpeg's
//       libx264 leaves x264 by default (1.5 frame threads per core, x264's own look-ahead threads and buffering)
//       and the export's ratio to it (encoder_full_s, ratio_full).
//   BM_RenderOnly: the export's frames drawn by one compositor without encoding; process CPU per frame and the
//       peak resident memory of the drawing path.
//   BM_LongExportMemory/<minutes>: an H.264 "Best" export of the demo made <minutes> long (its clips repeated);
//       the peak resident memory of the process while it runs, sampled every 20 ms, its speed as a multiple of
//       real time, and then the encoder alone at full threads on as many frames and the export's ratio to it.
//       Run it alone in a fresh process (--benchmark_filter) so nothing before it raised the figures; /1 is the
//       quick run, /10 the ten-minute export.
//   BM_ExportBackgroundRemoval: the H.264 "Best" export of the demo with the camera bubble shown, first with its
//       background kept, then removed by the person segmentation model (the same iteration, one after the other).
//       Counters: both wall times and process CPU times, and the ratio removed ÷ kept (goal: at most 1.10).

#include "Core/Bundle/ProjectBundle.h"
#include "Export/ExportComposition.h"
#include "Export/ExportEstimate.h"
#include "Export/ExportOptions.h"
#include "Export/Exporter.h"
#include "Export/VideoExport.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/Composition/AudioMixer.h"
#include "Render/Composition/VideoCompositor.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace vorlen;
using Clock = std::chrono::steady_clock;

constexpr double kDemoSeconds = 10;
constexpr int kFrameRate = 30;
constexpr int kDistinctFrames = 30;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_export_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Keeps the user's export preferences (ending screen, watermark) out of the figures.
        QStandardPaths::setTestModeEnabled(true);
        quietMediaLogging();
        static QGuiApplication application(argc, argv);
    }
}

struct Demo {
    QTemporaryDir folder;
    QString bundle;
    std::optional<Project> project;
    RecordingEvents events;
};

const Demo& demo()
{
    static Demo* const made = [] {
        ensureApplication();
        auto* demo = new Demo;
        const auto bundle = SampleProject::create(demo->folder.path(), QStringLiteral("Demo"), kDemoSeconds,
                                                  QSizeF(1920, 1080), kFrameRate, true, false);
        if (!bundle) {
            std::fprintf(stderr, "demo: %s\n", qPrintable(bundle.error().message));
            std::abort();
        }
        demo->bundle = *bundle;
        auto project = ProjectBundle::load(demo->bundle);
        if (!project) {
            std::abort();
        }
        auto events = ProjectBundle::loadEvents(*project, demo->bundle);
        if (!events) {
            std::abort();
        }
        demo->events = std::move(events).value();
        demo->project = std::move(project).value();
        // The demo's writers leave freed memory with the allocator; give it back so it does not count below.
        malloc_trim(0);
        return demo;
    }();
    return *made;
}

ExportOptions bestOptions(ExportFormat format)
{
    ExportOptions options;
    options.format = format;
    options.quality = ExportQuality::best;
    options.frameRate = kFrameRate;
    return options;
}

const std::vector<QImage>& renderedFrames(const ExportOptions& options)
{
    static std::vector<QImage> frames;
    if (frames.empty()) {
        const auto built = ExportComposition::make(*demo().project, demo().bundle, demo().events, options,
                                                   {QSizeF(1920, 1080), kFrameRate, true, false}, {});
        if (!built) {
            std::abort();
        }
        VideoCompositor compositor(built->composition);
        for (int index = 0; index < kDistinctFrames; ++index) {
            frames.push_back(compositor.renderFrame(index * 10)); // every third of a second of the take
        }
    }
    return frames;
}

// CPU seconds of the whole process (every thread) so far.
double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The encoder alone at the export's settings: the frames cycled, and the audio in step, as the export feeds it.
// With `fullThreads` the encoder is threaded as it would be alone (x264: 1.5 frame threads per core, and with a
// fixed count the writer leaves the look-ahead's threads and buffering to x264, as ffmpeg does).
double encoderSeconds(const ExportOptions& options, std::int64_t frameCount, const QString& path,
                      bool fullThreads = false)
{
    const auto& frames = renderedFrames(options);
    MovieWriterSettings settings = VideoExport::writerSettings(options, QSize(1920, 1080), kFrameRate, true);
    if (fullThreads) {
        settings.threads = std::max(1, int(std::thread::hardware_concurrency()) * 3 / 2);
    }
    const std::vector<float> audio(std::size_t(AudioMixer::kSampleRate / kFrameRate) * 2, 0.01f);
    const auto start = Clock::now();
    MovieWriter writer;
    if (!writer.open(path, settings)) {
        std::abort();
    }
    for (std::int64_t index = 0; index < frameCount; ++index) {
        if (!writer.appendVideo(frames[std::size_t(index) % frames.size()]) ||
            !writer.appendAudio(audio.data(), AudioMixer::kSampleRate / kFrameRate)) {
            std::abort();
        }
    }
    if (!writer.finish()) {
        std::abort();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double exportSeconds(const Project& project, const ExportOptions& options, const QString& path)
{
    const auto start = Clock::now();
    Exporter exporter(project, demo().bundle, demo().events, options);
    if (const auto exported = exporter.run(path, {}, {}); !exported) {
        std::fprintf(stderr, "export: %s\n", qPrintable(exported.error().message));
        std::abort();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ExportVsEncoder(benchmark::State& state)
{
    const ExportFormat format =
        std::array{ExportFormat::mp4H264, ExportFormat::mp4HEVC, ExportFormat::movProRes}[std::size_t(state.range(0))];
    const ExportOptions options = bestOptions(format);
    const QString extension = options.fileExtension();
    QTemporaryDir folder;
    const auto frameCount = std::int64_t(kDemoSeconds * kFrameRate);
    renderedFrames(options);
    const bool comparesFullThreads = format == ExportFormat::mp4H264;
    double encoderTotal = 0;
    double encoderFullTotal = 0;
    double exportTotal = 0;
    double encoderCPU = 0;
    double exportCPU = 0;
    for (auto _ : state) {
        const double cpu0 = processCPUSeconds();
        const double encoder =
            encoderSeconds(options, frameCount, folder.filePath(QStringLiteral("alone.") + extension));
        const double cpu1 = processCPUSeconds();
        const double exported =
            exportSeconds(*demo().project, options, folder.filePath(QStringLiteral("export.") + extension));
        encoderCPU += cpu1 - cpu0;
        exportCPU += processCPUSeconds() - cpu1;
        if (comparesFullThreads) {
            encoderFullTotal +=
                encoderSeconds(options, frameCount, folder.filePath(QStringLiteral("full.") + extension), true);
        }
        state.SetIterationTime(exported);
        encoderTotal += encoder;
        exportTotal += exported;
    }
    const double iterations = double(state.iterations());
    state.counters["encoder_s"] = encoderTotal / iterations;
    state.counters["export_s"] = exportTotal / iterations;
    state.counters["ratio"] = exportTotal / encoderTotal;
    if (comparesFullThreads) {
        state.counters["encoder_full_s"] = encoderFullTotal / iterations;
        state.counters["ratio_full"] = exportTotal / encoderFullTotal;
    }
    state.counters["encoder_cpu_s"] = encoderCPU / iterations;
    state.counters["export_cpu_s"] = exportCPU / iterations;
    state.counters["x_realtime"] = kDemoSeconds * iterations / exportTotal;
}
std::int64_t residentBytes();

// The frames of the export alone: composition, decoding and drawing, no encoding.
void BM_RenderOnly(benchmark::State& state)
{
    const ExportOptions options = bestOptions(ExportFormat::mp4H264);
    const double cpu0 = processCPUSeconds();
    std::int64_t peak = 0;
    for (auto _ : state) {
        const auto built = ExportComposition::make(*demo().project, demo().bundle, demo().events, options,
                                                   {QSizeF(1920, 1080), kFrameRate, true, false}, {});
        VideoCompositor compositor(built->composition);
        for (std::int64_t index = 0; index < built->composition->frameCount(); ++index) {
            benchmark::DoNotOptimize(compositor.renderFrame(index));
            peak = std::max(peak, residentBytes());
        }
    }
    state.counters["rss_peak_MB"] = double(peak) / 1e6;
    state.counters["fps"] =
        benchmark::Counter(kDemoSeconds * kFrameRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["process_cpu_ms_per_frame"] =
        (processCPUSeconds() - cpu0) * 1000 / (kDemoSeconds * kFrameRate * double(state.iterations()));
}
BENCHMARK(BM_RenderOnly)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

BENCHMARK(BM_ExportVsEncoder)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ExportBackgroundRemoval(benchmark::State& state)
{
    if (!PersonSegmenter::isModelAvailable()) {
        state.SkipWithError("no person segmentation model installed (run scripts/setup)");
        return;
    }
    const ExportOptions options = bestOptions(ExportFormat::mp4H264);
    QTemporaryDir folder;
    Project kept = *demo().project;
    kept.camera.show = true;
    kept.camera.removeBackground = false;
    Project removed = kept;
    removed.camera.removeBackground = true;
    double keptTotal = 0;
    double removedTotal = 0;
    double keptCPU = 0;
    double removedCPU = 0;
    for (auto _ : state) {
        const double cpu0 = processCPUSeconds();
        keptTotal += exportSeconds(kept, options, folder.filePath(QStringLiteral("kept.mp4")));
        const double cpu1 = processCPUSeconds();
        const double seconds = exportSeconds(removed, options, folder.filePath(QStringLiteral("removed.mp4")));
        removedTotal += seconds;
        keptCPU += cpu1 - cpu0;
        removedCPU += processCPUSeconds() - cpu1;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["kept_s"] = keptTotal / iterations;
    state.counters["removed_s"] = removedTotal / iterations;
    state.counters["ratio"] = removedTotal / keptTotal;
    state.counters["kept_cpu_s"] = keptCPU / iterations;
    state.counters["removed_cpu_s"] = removedCPU / iterations;
}
BENCHMARK(BM_ExportBackgroundRemoval)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

// Resident memory in bytes, from /proc.
std::int64_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void BM_LongExportMemory(benchmark::State& state)
{
    Project project = *demo().project;
    const std::vector<Clip> take = project.clips;
    const auto passes = std::int64_t(state.range(0) * 60 / kDemoSeconds);
    project.clips.clear();
    for (std::int64_t pass = 0; pass < passes; ++pass) {
        for (const Clip& clip : take) {
            project.clips.push_back(Clip(clip.sourceStart, clip.sourceEnd, clip.source));
        }
    }
    const ExportOptions options = bestOptions(ExportFormat::mp4H264);
    QTemporaryDir folder;
    const std::int64_t before = residentBytes();
    for (auto _ : state) {
        std::atomic<bool> running{true};
        std::atomic<std::int64_t> peak{0};
        std::thread sampler([&] {
            while (running.load()) {
                peak = std::max(peak.load(), residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const double seconds = exportSeconds(project, options, folder.filePath(QStringLiteral("long.mp4")));
        running = false;
        sampler.join();
        state.SetIterationTime(seconds);
        state.counters["rss_before_MB"] = double(before) / 1e6;
        state.counters["rss_peak_MB"] = double(peak.load()) / 1e6;
        state.counters["x_realtime"] = project.duration() / seconds;
        const auto frameCount = std::int64_t(std::llround(project.duration() * kFrameRate));
        const double alone = encoderSeconds(options, frameCount, folder.filePath(QStringLiteral("alone.mp4")), true);
        state.counters["encoder_full_s"] = alone;
        state.counters["ratio_full"] = seconds / alone;
    }
}
BENCHMARK(BM_LongExportMemory)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The size estimate against the export it predicts, on the demo project as `vorlen make-sample` makes it (12 s,
// 1920 × 1200 recording on a 16:9 canvas, 30 fps, with the camera). Arguments: format (0 H.264, 1 HEVC), quality
// (0 Studio, 1 Best, 3 Web). Each iteration measures the estimate, then exports the same project with the same
// options. Counters: the estimate's wall and process CPU time, both sizes and the error (estimate ÷ export − 1, per
// cent); the same for the first figure, which comes before the result (first_s, first_cpu_s, first_MB,
// first_error_pct).
void BM_EstimateAccuracy(benchmark::State& state)
{
    static const Demo* const sample = [] {
        ensureApplication();
        auto* made = new Demo;
        const auto bundle = SampleProject::create(made->folder.path(), QStringLiteral("Demo Recording"), 12,
                                                  QSizeF(1920, 1200), kFrameRate, true, false);
        if (!bundle) {
            std::abort();
        }
        made->bundle = *bundle;
        made->project = ProjectBundle::load(made->bundle).value();
        made->events = ProjectBundle::loadEvents(*made->project, made->bundle).value();
        return made;
    }();
    ExportOptions options;
    options.format = state.range(0) == 0 ? ExportFormat::mp4H264 : ExportFormat::mp4HEVC;
    options.quality = kExportQualities[std::size_t(state.range(1))];
    QTemporaryDir folder;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu0 = processCPUSeconds();
        double firstSeconds = 0;
        double firstCPU = 0;
        double firstBytes = 0;
        const auto estimate = ExportEstimate::measure(
            *sample->project, sample->bundle, sample->events, options, nullptr, [&](double bytes) {
                firstSeconds = std::chrono::duration<double>(Clock::now() - start).count();
                firstCPU = processCPUSeconds() - cpu0;
                firstBytes = bytes;
            });
        const double estimateCPU = processCPUSeconds() - cpu0;
        const double estimateSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!estimate || !*estimate) {
            state.SkipWithError("the estimate failed");
            return;
        }
        const QString path = folder.filePath(QStringLiteral("export.mp4"));
        Exporter exporter(*sample->project, sample->bundle, sample->events, options);
        if (!exporter.run(path, {}, {})) {
            state.SkipWithError("the export failed");
            return;
        }
        const double exportBytes = double(QFileInfo(path).size());
        state.SetIterationTime(estimateSeconds);
        state.counters["estimate_s"] = estimateSeconds;
        state.counters["estimate_cpu_s"] = estimateCPU;
        state.counters["estimate_MB"] = **estimate / 1e6;
        state.counters["export_MB"] = exportBytes / 1e6;
        state.counters["error_pct"] = (**estimate / exportBytes - 1) * 100;
        state.counters["first_s"] = firstSeconds;
        state.counters["first_cpu_s"] = firstCPU;
        state.counters["first_MB"] = firstBytes / 1e6;
        state.counters["first_error_pct"] = (firstBytes / exportBytes - 1) * 100;
    }
}
BENCHMARK(BM_EstimateAccuracy)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
