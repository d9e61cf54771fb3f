/*
 * Feeds a CaptureFileWriter a synthetic screen and silent sound on the host clock, then reports
 * how it kept up. The pictures are drawn before timing starts, so the loop only hands over
 * finished images. Video and audio instants both derive from one start time, which keeps the two
 * streams aligned. CPU use is sampled before the writer is told to stop, so the cost of finishing
 * is reported separately.
 */
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlen {
namespace {

constexpr int kRate = 60;
constexpr int kWriterSampleRate = 48000;
constexpr int kAudioFrames = 1024;

// A desktop: a wallpaper, two windows of text-like lines, and per frame a document that scrolls by 4 pixels and
// a pointer that moves, so every frame differs as a busy screen recording does.
std::vector<QImage> desktopFrames(QSize size, int count)
{
    // At 1920x1080 the page is 960x2160 and the visible slice 960 high, so a scroll of 4 pixels
    // per frame stays on the page up to frame 300.
    QImage page(size.width() / 2, size.height() * 2, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        for (int line = 0; line * 22 < page.height(); ++line) {
            const int width = 200 + (line * 137) % (page.width() - 260);
            painter.fillRect(QRect(30, line * 22 + 6, width, 10), QColor(40, 40, 40));
        }
    }
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        QLinearGradient wallpaper(0, 0, size.width(), size.height());
        wallpaper.setColorAt(0, QColor(30, 60, 110));
        wallpaper.setColorAt(1, QColor(140, 80, 120));
        painter.fillRect(frame.rect(), wallpaper);
        painter.drawImage(QPoint(60, 60), page, QRect(0, i * 4, page.width(), size.height() - 120));
        painter.fillRect(QRect(size.width() / 2 + 120, 200, size.width() / 3, size.height() / 2), QColor(25, 25, 28));
        for (int line = 0; line < 20; ++line) {
            painter.fillRect(QRect(size.width() / 2 + 140, 220 + line * 24, 300 + (line * 53) % 200, 9),
                             QColor(120, 220, 120));
        }
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPoint(400 + i * 12, 300 + i * 5), 10, 10);
        // Drawing ends before the image is copied into the list, so the copy can share its pixels.
        painter.end();
        frames.push_back(frame);
    }
    return frames;
}

// User plus system time of the process, its threads included but not its running child processes.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that never falls, so a later run reports
// at least the peak of earlier ones, and the 60 prepared frames alone add about 475 MB.
double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The benchmark's first argument indexes this list, so its order must match the Args below.
const char* const kCodecs[] = {"h264", "hevc", "prores"};

// A live take as the engine runs it: 1080p frames at 60 per second in real time (each handed over at its own
// capture instant), stereo system audio in 1,024-sample buffers, the pacer running, then stop and finish.
// Counters: dropped slot share, CPU cores used while recording, peak resident memory, finish time.
void BM_RecordScreen1080p60(benchmark::State& state)
{
    const QString codec = QString::fromLatin1(kCodecs[state.range(0)]);
    const int seconds = int(state.range(1));
    // One second of pictures, reused in a cycle, so the scroll jumps back to the top once a
    // second.
    const auto frames = desktopFrames(QSize(1920, 1080), kRate);
    auto silence = std::make_shared<const std::vector<float>>(2 * kAudioFrames, 0.0f);
    for (auto _ : state) {
        // Declared before the writer, so it is destroyed after it and the files outlast the
        // writer.
        QTemporaryDir folder;
        CaptureFileWriter::Options options;
        options.folder = folder.path();
        options.codec = codec;
        options.frameRate = kRate;
        options.constantFrameRate = true;
        options.realTimePacer = true;
        CaptureFileWriter writer(options);

        const double cpuBefore = cpuSeconds();
        const double start = hostTimeNow() + 0.05;
        std::int64_t buffers = 0;
        const int frameTotal = seconds * kRate;
        for (int frame = 0; frame < frameTotal; ++frame) {
            // Computed from the start rather than from the previous frame, so a late frame doesn't
            // delay the rest: frame 90 is due at 1.5 s.
            const double host = start + double(frame) / kRate;
            sleepUntilHostTime(host);
            (void)writer.appendVideo(CaptureVideoFrame{frames[std::size_t(frame) % frames.size()], host});
            // A buffer is sent once its last sample is due. Each lasts 21.3 ms, so the first goes
            // out with frame 2, at 33.3 ms.
            while (start + double(buffers + 1) * kAudioFrames / kWriterSampleRate <= host) {
                (void)writer.appendSystemAudio(CaptureAudioBuffer{
                    start + double(buffers) * kAudioFrames / kWriterSampleRate, kWriterSampleRate, 2, silence});
                ++buffers;
            }
        }
        const double stop = start + double(frameTotal) / kRate;
        sleepUntilHostTime(stop);
        const double recordingCpu = cpuSeconds() - cpuBefore;
        const double recordingWall = hostTimeNow() - start;
        writer.markStop(stop);
        const auto stats = writer.currentStats();
        const double finishStart = hostTimeNow();
        const auto result = writer.finish(stop);
        const double finishSeconds = hostTimeNow() - finishStart;
        if (!result) {
            state.SkipWithError(result.error().errorDescription().toStdString().c_str());
            return;
        }
        const double slotCount = double(frameTotal);
        // Slots filled by neither a source frame nor a duplicate: with 3600 slots and 3591 filled,
        // 9 are missing, or 0.25%.
        const double missing = slotCount - double(stats.sourceFrames + stats.duplicatedFrames);
        state.counters["droppedSlotsPercent"] = 100.0 * std::max(0.0, missing) / slotCount;
        state.counters["encoderBusyDrops"] = double(stats.encoderBusyDrops);
        state.counters["liveFrames"] = double(stats.sourceFrames);
        state.counters["cores"] = recordingCpu / recordingWall;
        state.counters["finishSeconds"] = finishSeconds;
        state.counters["peakRSSMB"] = peakResidentMB();
        state.counters["fileMB"] = double(QFileInfo(result.value().screenURL).size()) / (1024.0 * 1024.0);
    }
}

BENCHMARK(BM_RecordScreen1080p60)
    ->ArgNames({"codec", "seconds"})
    ->Args({0, 60})
    ->Args({1, 10})
    ->Args({2, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
} // namespace vorlen
