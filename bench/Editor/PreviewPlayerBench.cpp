#include "Core/Bundle/ProjectBundle.h"
#include "Editor/EditorBenchApplication.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/PreviewFrameSink.h"
#include "Editor/Player/PreviewPlayer.h"
#include "MinuteTake.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Process/FrameBlocks.h"
#include "Platform/Process/HostClock.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/RenderContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace vorlen {
namespace {

// A benchmark take with its system audio (bench::writeMinuteTake), made once per run in a folder of its own.
struct PlayerBenchBundle {
    bench::TakeSpec take;
    QTemporaryDir folder;
    QString bundle;
    QString failure;

    explicit PlayerBenchBundle(const bench::TakeSpec& spec) : take(spec)
    {
        bundle = QDir(folder.path()).filePath(QStringLiteral("Take.vorlen"));
        failure = bench::writeMinuteTake(bundle, take);
    }

    // `copies` clips of the whole take back to back.
    Project project(int copies) const { return bench::minuteTakeProject(QStringLiteral("Take"), copies, take); }

    // Built at the take's own size.
    std::shared_ptr<const Composition> composition(int frameRate) const
    {
        const Project one = project(1);
        auto context = RenderContext::make(one, RecordingEvents{}, bundle, false, false, std::nullopt);
        auto built =
            CompositionBuilder::build(one, bundle, std::move(context), QSizeF(take.width, take.height), frameRate);
        if (!built) {
            return nullptr;
        }
        return std::make_shared<const Composition>(std::move(built).value());
    }
};

// The minute take at 1920 × 1080 and 60 fps: the input of the 1080p player benchmarks.
PlayerBenchBundle& playerBenchBundle()
{
    static PlayerBenchBundle bundle{bench::TakeSpec{}};
    return bundle;
}

// A take of 20 s at 3840 × 2160 and 60 fps, the recorder's default rate. 20 s rather than a minute keeps its making
// (drawing and encoding 1,200 frames at 4K) short; 600 preview frames at 30 fps show as well whether the rate holds.
PlayerBenchBundle& playerBench4KBundle()
{
    static PlayerBenchBundle bundle{bench::TakeSpec{3840, 2160, 60, 20}};
    return bundle;
}

// The private sound server of the benchmarks; null (silent playback) when it cannot start.
test::PulseServer* playerBenchServer()
{
    static std::unique_ptr<test::PulseServer> server = [] {
        QString failure;
        return test::PulseServer::start(&failure);
    }();
    return server.get();
}

PreviewPlayer::Options playerBenchOptions(bool adaptive, bool primed = true)
{
    PreviewPlayer::Options options;
    if (test::PulseServer* server = playerBenchServer()) {
        options.soundServer = server->address();
    }
    options.adaptiveQuality = adaptive;
    if (!primed) {
        // As the player was before runs waited for their first frames: the clock starts with the run.
        options.mostPrimingSeconds = 0;
    }
    return options;
}

// Where the resident memory lies, at the highest point of a run (with VORLEN_BENCH_MEMORY set): the allocator's
// bytes in use, free in its heaps and mapped on their own; frame blocks mapped and kept unused; resident memory in
// the heaps (mappings at 64 MB boundaries), in other anonymous mappings (frame blocks, stacks) and in files.
struct MemoryBreakdown {
    double heapUsedMB = 0;
    double heapFreeMB = 0;
    double heapMappedMB = 0;
    double frameBlocks = 0;
    double keptBlocksMB = 0;
    double arenaRssMB = 0;
    double anonOtherRssMB = 0;
    double fileRssMB = 0;
};

MemoryBreakdown memoryBreakdown()
{
    MemoryBreakdown out;
    const struct mallinfo2 info = mallinfo2();
    out.heapUsedMB = double(info.uordblks) / (1 << 20);
    out.heapFreeMB = double(info.fordblks) / (1 << 20);
    out.heapMappedMB = double(info.hblkhd) / (1 << 20);
    out.frameBlocks = double(FrameBlocks::mappedBlocks());
    out.keptBlocksMB = double(FrameBlocks::keptBytes()) / (1 << 20);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return out;
    }
    quint64 start = 0;
    bool isFile = false;
    bool isHeap = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.isEmpty()) {
            continue;
        }
        if (parts[0].contains('-') && !parts[0].endsWith(':')) {
            const QList<QByteArray> range = parts[0].split('-');
            start = range[0].toULongLong(nullptr, 16);
            isFile = parts.size() >= 6 && parts[5].startsWith('/');
            isHeap = parts.size() >= 6 && parts[5] == "[heap]";
        } else if (parts[0] == "Rss:") {
            const double mb = parts[1].toDouble() / 1024;
            if (isFile) {
                out.fileRssMB += mb;
            } else if (isHeap || start % (quint64(64) << 20) == 0) {
                out.arenaRssMB += mb;
            } else {
                out.anonOtherRssMB += mb;
            }
        }
    }
    return out;
}

class CountingSink : public PreviewFrameSink {
public:
    explicit CountingSink(const PreviewPlayer* player = nullptr) : player_(player) {}

    void showFrame(const QImage&, double seconds) override
    {
        ++shown;
        lastShownAt = hostTimeNow();
        if (shown % 30 == 0) {
            const qint64 now = residentBytes();
            if (now > peakResident) {
                peakResident = now;
                if (qEnvironmentVariableIsSet("VORLEN_BENCH_MEMORY")) {
                    atPeak = memoryBreakdown();
                }
            }
        }
        // Where the drops happen: in the first second of the timeline (the run's start) or later.
        if (player_ != nullptr && seconds < 1.0) {
            droppedInFirstSecond = player_->droppedFrameCount();
        }
    }
    std::int64_t shown = 0;
    double lastShownAt = 0;
    qint64 peakResident = 0;
    std::int64_t droppedInFirstSecond = 0;
    MemoryBreakdown atPeak;

private:
    const PreviewPlayer* player_;
};

bool runEventsUntil(const std::function<bool()>& done, double seconds)
{
    const double deadline = hostTimeNow() + seconds;
    while (!done()) {
        if (hostTimeNow() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Playing `take` from start to end as the preview does, the composition at the take's size: argument 0 is the
// composition's frame rate, argument 1 turns adaptive quality on, argument 2 off lets the clock start before the first
// frames are ready. Counters: frames dropped (skipped or late), those of them dropped in the first second and their
// share of the frames, the time from play to the run's first frame, the resident memory of the process at its highest
// while playing, and how far that lies above the memory before the player was made.
void playTake(benchmark::State& state, const PlayerBenchBundle& take)
{
    editorBenchApplication();
    if (!take.failure.isEmpty()) {
        state.SkipWithError(take.failure.toStdString().c_str());
        return;
    }
    const auto composition = take.composition(int(state.range(0)));
    if (!composition) {
        state.SkipWithError("the composition could not be built");
        return;
    }
    std::int64_t dropped = 0;
    std::int64_t droppedAtStart = 0;
    double toFirstFrame = 0;
    std::int64_t frames = 0;
    qint64 peak = 0;
    MemoryBreakdown breakdown;
    bool withSound = false;
    // What making the input left in the allocator's free lists is not the player's.
    malloc_trim(0);
    const qint64 before = residentBytes();
    for (auto _ : state) {
        PreviewPlayer player(playerBenchOptions(state.range(1) != 0, state.range(2) != 0));
        withSound = player.hasSoundServer();
        CountingSink sink(&player);
        player.attachFrameSink(&sink);
        player.replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
        runEventsUntil([&] { return sink.shown > 0; }, 30);
        const std::int64_t shownBefore = sink.shown;
        const double pressed = hostTimeNow();
        player.playImmediately(1);
        runEventsUntil([&] { return sink.shown > shownBefore; }, 30);
        toFirstFrame += sink.lastShownAt - pressed;
        runEventsUntil([&] { return player.status() == EditorPlayer::Status::paused; }, 600);
        dropped += player.droppedFrameCount();
        droppedAtStart += sink.droppedInFirstSecond;
        frames += composition->frameCount();
        if (sink.peakResident > peak) {
            peak = sink.peakResident;
            breakdown = sink.atPeak;
        }
    }
    if (qEnvironmentVariableIsSet("VORLEN_BENCH_MEMORY")) {
        state.counters["heap_used_MB"] = breakdown.heapUsedMB;
        state.counters["heap_free_MB"] = breakdown.heapFreeMB;
        state.counters["heap_mmap_MB"] = breakdown.heapMappedMB;
        state.counters["frame_blocks"] = breakdown.frameBlocks;
        state.counters["kept_blocks_MB"] = breakdown.keptBlocksMB;
        state.counters["arena_rss_MB"] = breakdown.arenaRssMB;
        state.counters["anon_rss_MB"] = breakdown.anonOtherRssMB;
        state.counters["file_rss_MB"] = breakdown.fileRssMB;
        state.counters["before_MB"] = double(before) / (1 << 20);
    }
    state.counters["dropped"] = double(dropped) / double(state.iterations());
    state.counters["dropped_first_s"] = double(droppedAtStart) / double(state.iterations());
    state.counters["start_ms"] = 1000 * toFirstFrame / double(state.iterations());
    state.counters["dropped_pct"] = 100.0 * double(dropped) / double(std::max<std::int64_t>(frames, 1));
    state.counters["peak_MB"] = double(peak) / (1 << 20);
    state.counters["growth_MB"] = double(peak - before) / (1 << 20);
    state.counters["sound"] = withSound ? 1 : 0;
}
// The 60 s take at 1080p.
void BM_PlayTake1080p(benchmark::State& state)
{
    playTake(state, playerBenchBundle());
}
BENCHMARK(BM_PlayTake1080p)
    ->Args({30, 0, 1})
    ->Args({60, 0, 1})
    ->Args({60, 1, 1})
    ->Args({30, 0, 0})
    ->Args({60, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The 20 s take at 4K (60 fps) in a 4K composition at 30 fps, with the default options: does the preview hold 30 fps?
void BM_PlayTake4K(benchmark::State& state)
{
    playTake(state, playerBench4KBundle());
}
BENCHMARK(BM_PlayTake4K)->Args({30, 0, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Scrubbing while paused: seeks to random times of the 60 s take (30 frames per second, 1080p). The time is that
// of the exact frame (the seek's completion); the counter `picture_ms` the mean time to the first picture shown
// for the seek (a cached neighbour when one lies within reach, else the exact frame). Argument 0: precise seeks
// anywhere; 1: a drag (loose seeks 0.2 s apart in a row, each answered before the next).
void BM_ScrubTake1080p(benchmark::State& state)
{
    editorBenchApplication();
    if (!playerBenchBundle().failure.isEmpty()) {
        state.SkipWithError(playerBenchBundle().failure.toStdString().c_str());
        return;
    }
    const auto composition = playerBenchBundle().composition(30);
    PreviewPlayer player(playerBenchOptions(false));
    CountingSink sink;
    player.attachFrameSink(&sink);
    player.replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    runEventsUntil([&] { return sink.shown > 0; }, 30);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0, 59.9);
    const bool isDrag = state.range(0) == 1;
    double dragAt = 0;
    double pictureSeconds = 0;
    for (auto _ : state) {
        const double target = isDrag ? (dragAt = std::fmod(dragAt + 0.2, 59.9)) : anywhere(random);
        const std::int64_t shownBefore = sink.shown;
        bool done = false;
        const double started = hostTimeNow();
        player.seek(target, isDrag ? 1.0 / 30 : 0, [&](bool) { done = true; });
        double pictureAt = sink.shown > shownBefore ? hostTimeNow() : 0;
        runEventsUntil(
            [&] {
                if (pictureAt == 0 && sink.shown > shownBefore) {
                    pictureAt = sink.lastShownAt;
                }
                return done;
            },
            60);
        const double finished = hostTimeNow();
        pictureSeconds += (pictureAt == 0 ? finished : pictureAt) - started;
        state.SetIterationTime(finished - started);
    }
    state.counters["picture_ms"] = 1000 * pictureSeconds / double(state.iterations());
}
BENCHMARK(BM_ScrubTake1080p)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseManualTime();

// A one-hour project (60 copies of the take) opened as the window opens it, with the real player: from reading
// the bundle to the first frame in the preview.
void BM_OpenHourToFirstFrame(benchmark::State& state)
{
    editorBenchApplication();
    PlayerBenchBundle& take = playerBenchBundle();
    if (!take.failure.isEmpty()) {
        state.SkipWithError(take.failure.toStdString().c_str());
        return;
    }
    const QString bundle = QDir(take.folder.path()).filePath(QStringLiteral("Hour.vorlen"));
    QDir().mkpath(bundle);
    for (const QString& name : {QStringLiteral("screen.mov"), QStringLiteral("system.wav")}) {
        QFile::copy(QDir(take.bundle).filePath(name), QDir(bundle).filePath(name));
    }
    (void)ProjectBundle::save(take.project(60), bundle);
    for (auto _ : state) {
        auto player = std::make_shared<PreviewPlayer>(playerBenchOptions(true));
        CountingSink sink;
        player->attachFrameSink(&sink);
        const double started = hostTimeNow();
        auto opening = EditorModel::load(bundle);
        if (!opening) {
            state.SkipWithError(opening.error().message.toStdString().c_str());
            return;
        }
        auto model =
            std::make_shared<EditorModel>(std::move(opening).value(), EditorEnvironment::standard(player, nullptr));
        if (!runEventsUntil([&] { return sink.shown > 0; }, 120)) {
            state.SkipWithError("no frame within two minutes");
            return;
        }
        state.SetIterationTime(sink.lastShownAt - started);
        state.PauseTiming();
        model.reset();
        player->detachFrameSink(&sink);
        // The model's analyses of the hour run on in the pool: let them end before the next opening (and exit).
        QThreadPool::globalInstance()->waitForDone(120000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHourToFirstFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace vorlen
