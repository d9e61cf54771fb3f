// The hand-off to other video editors.
//   BM_HandoffTimelines: plan, items and all three timelines (FCPXML, OpenTimelineIO, XMEML) as bytes for a
//       one-hour project of 2,000 clips (every third sped up) recorded at 29.97 fps, on one thread. Counters: the
//       bytes written and the process's peak resident memory. Run it alone (--benchmark_filter) for a clean peak.
//   BM_HandoffStem: a ten-minute 48 kHz mono microphone file to a 24-bit WAV stem, as the hand-off writes it.
//       Counter: speed as a multiple of real time.
//   BM_HandoffLayers: the whole hand-off of a 20-second 1920 × 1080, 30 fps demo take with camera, cursor, clicks
//       and zooms (all three timelines, stills, stems, the cursor and camera layers as ProRes 4444 with alpha).
//       Counters: the layers' and the whole hand-off's speed as multiples of real time.
//   BM_HandoffAlphaMovie: a ProRes 4444 alpha movie of 1920 × 1080 frames that all differ (no frame reused), the
//       worst case of the layer writer. Counters: frames per second and the multiple of real time at 30 fps.
//   BM_HandoffMaskedScreen: the hand-off of a 20-second 1080p30 demo take with one secret mask, end to end as the
//       export verb runs it (OpenTimelineIO only, no cursor or camera layer): the HEVC re-encode with the mask
//       burnt in takes nearly all of it. Counters: speed as a multiple of real time, and the CPU time per second of
//       the take (the cores it needs to keep up, whatever else the machine runs).

#include "Core/Bundle/ProjectBundle.h"
#include "Export/Handoff/AlphaLayerWriter.h"
#include "Export/Handoff/FCPXMLWriter.h"
#include "Export/Handoff/NLEExporter.h"
#include "Export/Handoff/NLEItem.h"
#include "Export/Handoff/NLEMediaBuilder.h"
#include "Export/Handoff/OTIOWriter.h"
#include "Export/Handoff/XMEMLWriter.h"
#include "Services/SampleProject.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>

namespace vorlen {
namespace {

Project hourProject()
{
    Project project(QStringLiteral("Hour"));
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 960, 540), 5400);
    recording.frameRate = 30000.0 / 1001;
    recording.microphoneFile = QStringLiteral("mic.wav");
    project.recording = recording;
    const double length = 3600.0 / 2000;
    for (int i = 0; i < 2000; ++i) {
        Clip clip(i * length * 1.4, i * length * 1.4 + length, RecordingSource{});
        if (i % 3 == 1) {
            clip.sourceEnd = clip.sourceStart + length * 1.5;
            clip.speed = 1.5;
        }
        project.clips.push_back(clip);
    }
    for (int i = 0; i < 60; ++i) {
        project.markers.push_back(Marker(i * 60.0, 0, QStringLiteral("A-Roll")));
        CaptionSegment caption;
        caption.start = i * 60.0;
        caption.end = i * 60.0 + 3;
        caption.text = QStringLiteral("Caption %1").arg(i);
        project.captions.segments.push_back(caption);
    }
    return project;
}

NLEMedia hourMedia()
{
    NLEMedia media;
    NLEAsset screen;
    screen.id = QStringLiteral("screen");
    screen.name = QStringLiteral("Screen (as recorded)");
    screen.path = QStringLiteral("/handoff/Media/screen.mov");
    screen.size = QSizeF(1920, 1080);
    screen.frameRate = 30000.0 / 1001;
    screen.duration = NLETime(5400, 1);
    media.screen = screen;
    NLEAsset mic;
    mic.id = QStringLiteral("mic");
    mic.name = QStringLiteral("Microphone");
    mic.path = QStringLiteral("/handoff/Media/mic.wav");
    mic.kind = NLEAsset::Kind::audio;
    mic.hasAudio = true;
    mic.audioChannels = 1;
    mic.duration = NLETime(5400, 1);
    media.mic = mic;
    return media;
}

void BM_HandoffTimelines(benchmark::State& state)
{
    const Project project = hourProject();
    const NLEMedia media = hourMedia();
    NLEOptions options;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const NLEPlan plan = NLEPlan::make(project, options);
        const std::vector<NLEItem> items = NLEItem::items(plan, media);
        bytes = FCPXMLWriter::document(plan, media, items).size() + OTIOWriter::timeline(plan, items).pretty().size() +
                XMEMLWriter::document(plan, items).size();
        benchmark::DoNotOptimize(bytes);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bytes"] = double(bytes);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HandoffTimelines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_HandoffStem(benchmark::State& state)
{
    constexpr int kRate = 48000;
    constexpr int kSeconds = 600;
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("mic.wav"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const std::uint32_t data = kRate * kSeconds * 2;
        QByteArray header("RIFF");
        const auto le = [&](std::uint32_t value, int count) {
            for (int i = 0; i < count; ++i) {
                header.append(char((value >> (8 * i)) & 0xFF));
            }
        };
        le(data + 36, 4);
        header.append("WAVEfmt ");
        le(16, 4);
        le(1, 2);
        le(1, 2);
        le(kRate, 4);
        le(kRate * 2, 4);
        le(2, 2);
        le(16, 2);
        header.append("data");
        le(data, 4);
        file.write(header);
        QByteArray second(kRate * 2, 0);
        for (int i = 0; i < kRate; ++i) {
            const auto sample = std::int16_t(8000 * std::sin(i * 0.0573));
            second[2 * i] = char(sample & 0xFF);
            second[2 * i + 1] = char((sample >> 8) & 0xFF);
        }
        for (int s = 0; s < kSeconds; ++s) {
            file.write(second);
        }
    }
    const QString stem = folder.filePath(QStringLiteral("stem.wav"));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Result<NLEAsset> written = NLEMediaBuilder::writeWAV(source, stem, {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written) {
            state.SkipWithError(written.error().message.toStdString().c_str());
            return;
        }
    }
    state.counters["xRealTime"] = kSeconds / seconds;
}
BENCHMARK(BM_HandoffStem)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The demo take draws text, which needs an application object; the benchmark main makes none.
void ensureHandoffApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_export_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
    }
}

void BM_HandoffMaskedScreen(benchmark::State& state)
{
    constexpr double kSeconds = 20;
    ensureHandoffApplication();
    QTemporaryDir folder;
    const Result<QString> bundle =
        SampleProject::create(folder.path(), QStringLiteral("Masked"), kSeconds, QSizeF(1920, 1080), 30, false, true);
    if (!bundle) {
        state.SkipWithError(bundle.error().message.toStdString().c_str());
        return;
    }
    Result<Project> project = ProjectBundle::load(*bundle);
    if (!project) {
        state.SkipWithError(project.error().message.toStdString().c_str());
        return;
    }
    Overlay mask(Overlay::Kind::blur, 0, kSeconds, QRectF(0, 0, 1, 1));
    mask.redaction = Redaction(SecretKind::apiKey, QStringLiteral("ghp_…"), QStringLiteral("bench"), 0, kSeconds,
                               {RedactionKey{0, CGRectCodable(0.1, 0.6, 0.5, 0.06)}});
    project->overlays.push_back(mask);
    NLEOptions options;
    options.formats = {NLEFormat::otio};
    options.cursorLayer = false;
    options.cameraLayer = false;
    double seconds = 0;
    double cpuSeconds = 0;
    const auto processCPU = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    for (auto _ : state) {
        NLEExporter exporter(*project, *bundle, options);
        const double cpuBefore = processCPU();
        const auto start = std::chrono::steady_clock::now();
        const Result<NLEResult> result = exporter.run(folder.filePath(QStringLiteral("Hand-off")), {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds = processCPU() - cpuBefore;
        if (!result) {
            state.SkipWithError(result.error().message.toStdString().c_str());
            return;
        }
    }
    state.counters["xRealTime"] = kSeconds / seconds;
    // Cores kept busy to keep up with the take: real time on a machine with this many cores free.
    state.counters["coresForRealTime"] = cpuSeconds / kSeconds;
}
BENCHMARK(BM_HandoffMaskedScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HandoffLayers(benchmark::State& state)
{
    constexpr double kSeconds = 20;
    ensureHandoffApplication();
    QTemporaryDir root;
    const Result<QString> bundle =
        SampleProject::create(root.path(), QStringLiteral("Layers"), kSeconds, QSizeF(1920, 1080), 30, true, false);
    if (!bundle) {
        state.SkipWithError(bundle.error().message.toStdString().c_str());
        return;
    }
    const Result<Project> project = ProjectBundle::load(*bundle);
    if (!project) {
        state.SkipWithError(project.error().message.toStdString().c_str());
        return;
    }
    double layers = 0;
    double whole = 0;
    int run = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        NLEExporter exporter(*project, *bundle, {});
        std::optional<Clock::time_point> layersStart;
        std::optional<Clock::time_point> layersEnd;
        const auto start = Clock::now();
        const Result<NLEResult> result =
            exporter.run(root.filePath(QStringLiteral("Out %1").arg(run++)), [&](double, const QString& label) {
                if (!layersStart && label == QStringLiteral("Rendering the cursor layer")) {
                    layersStart = Clock::now();
                }
                if (!layersEnd && label == QStringLiteral("Rendering freeze frames")) {
                    layersEnd = Clock::now();
                }
            });
        whole = std::chrono::duration<double>(Clock::now() - start).count();
        if (!result || !layersStart || !layersEnd) {
            state.SkipWithError(result ? "no layers were written" : result.error().message.toStdString().c_str());
            return;
        }
        layers = std::chrono::duration<double>(*layersEnd - *layersStart).count();
    }
    state.counters["layersXRealTime"] = kSeconds / layers;
    state.counters["wholeXRealTime"] = kSeconds / whole;
}
BENCHMARK(BM_HandoffLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HandoffAlphaMovie(benchmark::State& state)
{
    constexpr int kFrames = 150;
    QTemporaryDir folder;
    const QSize size(1920, 1080);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Result<void> written = AlphaLayerWriter::writeAlphaMovie(
            folder.filePath(QStringLiteral("layer.mov")), size, NLERate(30, 1), kFrames, {}, {},
            [&](std::int64_t index) {
                QImage frame(size, QImage::Format_ARGB32_Premultiplied);
                frame.fill(Qt::transparent);
                QPainter painter(&frame);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(QColor(30, 140, 220, 200));
                painter.drawEllipse(QPointF(200 + 10 * double(index), 540), 300, 300);
                painter.end();
                return AlphaLayerWriter::LayerFrame{AlphaLayerWriter::LayerFrame::Kind::image, std::move(frame)};
            });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written) {
            state.SkipWithError(written.error().message.toStdString().c_str());
            return;
        }
    }
    state.counters["fps"] = kFrames / seconds;
    state.counters["xRealTime"] = kFrames / 30.0 / seconds;
}
BENCHMARK(BM_HandoffAlphaMovie)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace vorlen
