#include "Services/Recording/TakeRecovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace vorlen {
namespace {

// Bytes per second of the take's files at the recorder's default quality: 1080p60 H.264 near 12 Mbit/s, two
// lossless stereo audio tracks.
constexpr std::int64_t kScreenBytesPerSecond = 1'500'000;
constexpr std::int64_t kAudioBytesPerSecond = 192'000;

// A file of `bytes` (sparse: saving never reads the media).
void makeFile(const QString& path, std::int64_t bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
        std::abort();
    }
}

// Input of a take of `seconds`: pointer samples at 60 Hz, a click and two keys every 2 s, a pause each minute,
// two mistake flags, a held zoom key and a password field seen for 2 s.
EventNormalizer::RawEvents inputFor(int seconds, const QRectF& area)
{
    EventNormalizer::RawEvents events;
    for (int k = 0; k < seconds * 60; ++k) {
        const double t = 100 + k / 60.0;
        events.cursor.push_back({t, QPointF(k % 1512, (k / 7) % 982), area, QStringLiteral("arrow")});
    }
    for (int s = 0; s < seconds; s += 2) {
        events.clicks.push_back({100.0 + s, QPointF(700, 400), area, 0, true});
        events.clicks.push_back({100.1 + s, QPointF(700, 400), area, 0, false});
        events.keys.push_back({100.5 + s, 4, QStringLiteral("h"), 0, true});
        events.keys.push_back({100.6 + s, 4, QStringLiteral("h"), 0, false});
    }
    events.zoomHolds = {{105, 108}};
    for (int k = 0; k < 10; ++k) {
        events.secureFields.push_back({110 + 0.2 * k, QRectF(400, 500, 300, 30), area});
    }
    return events;
}

// Stop → bundle saved for a take of state.range(0) seconds: what the user waits for after pressing stop once the
// writers have closed their files (placing the media, events.json, project.json, clearing the work folder).
void BM_SaveTake(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    QTemporaryDir root;
    const QString projects = root.filePath(QStringLiteral("Projects"));
    const QString media = root.filePath(QStringLiteral("media"));
    QDir().mkpath(media);
    makeFile(QDir(media).filePath("screen.mov"), kScreenBytesPerSecond * seconds);
    makeFile(QDir(media).filePath("system.m4a"), kAudioBytesPerSecond * seconds);
    makeFile(QDir(media).filePath("mic.m4a"), kAudioBytesPerSecond * seconds);

    CaptureTarget target;
    target.rect = QRectF(0, 0, 1512, 982);
    target.name = QStringLiteral("Display");
    TakeManifest take;
    take.options = RecordingOptions(target);
    take.options.projectsFolder = projects;
    take.startDate = QDateTime::currentDateTime();
    take.captureRect = target.rect;
    take.timeline = CaptureTimeline(100.0);
    for (int minute = 1; minute * 60 < seconds; ++minute) {
        take.timeline.pause(100.0 + minute * 60);
        take.timeline.resume(100.5 + minute * 60);
    }
    take.flags = {110, 100.0 + seconds / 2.0};
    const EventNormalizer::RawEvents events = inputFor(seconds, target.rect);

    for (auto _ : state) {
        state.PauseTiming();
        take.options.workFolder = TakeFolder::newWorkFolderPath(projects);
        Result<TakeFolder> folder = TakeFolder::create(take);
        if (!folder) {
            std::abort();
        }
        FinishedTake files;
        for (const char* name : {"screen.mov", "system.m4a", "mic.m4a"}) {
            std::filesystem::create_hard_link(QFile::encodeName(QDir(media).filePath(name)).toStdString(),
                                              QFile::encodeName(folder->filePath(name)).toStdString());
        }
        files.screenFile = folder->filePath("screen.mov");
        files.systemAudioFile = folder->filePath("system.m4a");
        files.microphoneFile = folder->filePath("mic.m4a");
        files.duration = seconds;
        files.pixelWidth = 3024;
        files.pixelHeight = 1964;
        files.timeline = take.timeline;
        state.ResumeTiming();

        const Result<RecordingOutput> output = TakeRecovery::saveAndRemove(*folder, take, events, files);
        if (!output) {
            std::abort();
        }
        benchmark::DoNotOptimize(output->eventCounts);

        state.PauseTiming();
        QDir(output->url).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveTake)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vorlen
