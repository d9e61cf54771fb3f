#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/StylePreset.h"
#include "Core/Input/EditorCommand.h"
#include "Editor/EditorBenchApplication.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/PreviewFrameSink.h"
#include "Editor/Player/PreviewPlayer.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Process/FrameBlocks.h"
#include "Platform/Process/HostClock.h"
#include "Services/SampleProject.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace vorlen {
namespace {

// The resident memory seen every `interval` seconds of the session, and its highest.
class ResidentCurve {
public:
    explicit ResidentCurve(double interval) : interval_(interval), started_(hostTimeNow()) {}

    // Called with the resident bytes each time they pass the highest seen when it was last called by 8 MB or more.
    void watchPeaks(std::function<void(qint64)> watch)
    {
        watch_ = std::move(watch);
        watched_ = peak_;
    }

    void sample()
    {
        const qint64 now = residentBytes();
        if (watch_ && now >= watched_ + (qint64(8) << 20)) {
            watched_ = now;
            watch_(now);
        }
        peak_ = std::max(peak_, now);
        last_ = now;
        const double at = hostTimeNow() - started_;
        if (points_.empty() || at - points_.back().first >= interval_) {
            points_.emplace_back(at, now);
        }
    }
    qint64 peak() const { return peak_; }
    qint64 last() const { return last_; }
    // The resident memory first seen at or after `seconds` into the session.
    qint64 at(double seconds) const
    {
        for (const auto& [when, bytes] : points_) {
            if (when >= seconds) {
                return bytes;
            }
        }
        return last_;
    }
    const std::vector<std::pair<double, qint64>>& points() const { return points_; }

private:
    double interval_;
    double started_;
    qint64 peak_ = 0;
    qint64 last_ = 0;
    std::function<void(qint64)> watch_;
    qint64 watched_ = 0;
    std::vector<std::pair<double, qint64>> points_;
};

// Where the resident memory lies, from /proc/self/smaps: the allocator's main heap, its other heaps (64 MB
// aligned reservations), thread stacks (a rw mapping right after a no-access guard), other anonymous mappings
// (large blocks mapped on their own, libraries' pools) and files (code, fonts, mapped media). Kilobytes.
struct ResidentSplit {
    qint64 mainHeap = 0;
    qint64 otherHeaps = 0;
    qint64 stacks = 0;
    qint64 otherAnonymous = 0;
    qint64 files = 0;
    int otherHeapCount = 0;
    int stackCount = 0;
    int otherAnonymousCount = 0;
};

ResidentSplit residentSplit()
{
    ResidentSplit split;
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (smaps == nullptr) {
        return split;
    }
    char line[1024];
    unsigned long previousEnd = 0;
    bool previousGuard = false;
    enum class Kind { mainHeap, otherHeap, stack, anonymous, file, none } kind = Kind::none;
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long from = 0;
        unsigned long to = 0;
        char permissions[8] = {};
        if (std::sscanf(line, "%lx-%lx %7s", &from, &to, permissions) == 3 && std::strchr(line, ':') != nullptr &&
            line[0] != ' ' && std::strncmp(line, "Rss:", 4) != 0) {
            const bool guard = std::strcmp(permissions, "---p") == 0;
            // The path, if any, after the inode column.
            int fields = 0;
            const char* path = line;
            for (const char* at = line; *at != '\0' && fields < 5; ++at) {
                if (*at == ' ' && at[1] != ' ') {
                    ++fields;
                    path = at + 1;
                }
            }
            const bool named = fields >= 5 && *path != '\n' && *path != '\0';
            if (named && std::strncmp(path, "[heap]", 6) == 0) {
                kind = Kind::mainHeap;
            } else if (named && *path == '/') {
                kind = Kind::file;
            } else if (named) {
                kind = Kind::none; // [stack], [vdso], ...
            } else if (guard) {
                kind = Kind::none;
            } else if ((from & ((64ul << 20) - 1)) == 0) {
                kind = Kind::otherHeap;
                ++split.otherHeapCount;
            } else if (previousGuard && previousEnd == from) {
                kind = Kind::stack;
                ++split.stackCount;
            } else {
                kind = Kind::anonymous;
                ++split.otherAnonymousCount;
            }
            previousEnd = to;
            previousGuard = guard && !named;
            continue;
        }
        long kilobytes = 0;
        if (std::sscanf(line, "Rss: %ld kB", &kilobytes) == 1) {
            switch (kind) {
            case Kind::mainHeap:
                split.mainHeap += kilobytes;
                break;
            case Kind::otherHeap:
                split.otherHeaps += kilobytes;
                break;
            case Kind::stack:
                split.stacks += kilobytes;
                break;
            case Kind::anonymous:
                split.otherAnonymous += kilobytes;
                break;
            case Kind::file:
                split.files += kilobytes;
                break;
            case Kind::none:
                break;
            }
        }
    }
    std::fclose(smaps);
    return split;
}

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:")) {
            return line.mid(8).trimmed().toInt();
        }
    }
    return 0;
}

// With VORLEN_BENCH_SOAK_DIAG naming a file: every `interval` seconds a CSV row of where the memory lies (MB):
// resident, split by kind; the allocator's bytes in use, free, and in blocks mapped on their own; heaps and
// threads; the document's clips and undo steps, and the bytes one copy of the document costs on the heap (each
// undo or redo step is such a copy); the frame blocks mapped (FrameBlocks.h: pictures on show, cached, drawn
// ahead, and those kept for reuse), the megabytes of those kept unused, and the megabytes of frames the player
// keeps for scrubbing (most of them blocks of their own; the frame on show is shared with the sinks). Besides the
// rows every `interval`, a row marked `peak` each time the resident memory passes its highest by 8 MB, and one
// marked `end`.
class SoakDiagnostics {
public:
    SoakDiagnostics(const QString& path, double interval) : interval_(interval)
    {
        if (path.isEmpty()) {
            return;
        }
        file_.setFileName(path);
        if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream(&file_) << "seconds,rss,main_heap,other_heaps,stacks,other_anon,files,heap_used,heap_free,"
                                   "heap_mmapped,heaps,other_heap_maps,threads,anon_maps,clips,undo,redo,"
                                   "project_copy_KB,project_json_KB,frame_blocks,frame_blocks_kept,scrub_cache,row\n";
        }
    }

    enum class Row { interval, peak, end };

    // `peak` and `end`: now, whatever the interval (a new highest, the end of the session).
    void sample(double at, const EditorModel& model, const PreviewPlayer& player, Row row = Row::interval)
    {
        if (!file_.isOpen() || (row == Row::interval && next_ >= 0 && at < next_)) {
            return;
        }
        if (row != Row::peak) {
            next_ = at + interval_;
        }
        const auto mb = [](double bytes) { return QString::number(bytes / (1 << 20), 'f', 1); };
        const ResidentSplit split = residentSplit();
        const struct mallinfo2 before = mallinfo2();
        qint64 copyBytes = 0;
        {
            const Project copy = model.project();
            copyBytes = qint64(mallinfo2().uordblks) - qint64(before.uordblks);
        }
        const Result<QByteArray> encoded = ProjectBundle::encode(model.project());
        const qint64 jsonBytes = encoded ? encoded->size() : -1;
        QTextStream(&file_) << QString::number(at, 'f', 0) << ',' << mb(double(residentBytes())) << ','
                            << mb(split.mainHeap * 1024.0) << ',' << mb(split.otherHeaps * 1024.0) << ','
                            << mb(split.stacks * 1024.0) << ',' << mb(split.otherAnonymous * 1024.0) << ','
                            << mb(split.files * 1024.0) << ',' << mb(double(before.uordblks)) << ','
                            << mb(double(before.fordblks)) << ',' << mb(double(before.hblkhd)) << ','
                            << HeapArenas::count() << ',' << split.otherHeapCount << ',' << threadCount() << ','
                            << split.otherAnonymousCount << ',' << model.project().clips.size() << ','
                            << model.history().undoCount() << ',' << model.history().redoCount() << ','
                            << copyBytes / 1024 << ',' << jsonBytes / 1024 << ',' << FrameBlocks::mappedBlocks() << ','
                            << mb(double(FrameBlocks::keptBytes())) << ',' << mb(double(player.frameCacheBytes()))
                            << ','
                            << (row == Row::peak  ? "peak"
                                : row == Row::end ? "end"
                                                  : "")
                            << '\n';
        file_.flush();
    }

private:
    QFile file_;
    double interval_;
    double next_ = -1;
};

class SoakSink : public PreviewFrameSink {
public:
    void showFrame(const QImage&, double) override { ++shown; }
    std::int64_t shown = 0;
};

// The demo project as `vorlen make-sample` makes it (12 s, 1920 × 1200 at 30 fps, camera, microphone and system
// sound, captions, automatic zooms), made once per run.
struct SoakDemo {
    QTemporaryDir folder;
    QString bundle;
    QString failure;

    SoakDemo()
    {
        const Result<QString> made = SampleProject::create(folder.path(), QStringLiteral("Demo Recording"), 12,
                                                           QSizeF(1920, 1200), 30, true, false);
        if (made) {
            bundle = *made;
        } else {
            failure = made.error().message;
        }
        // What making the demo left in the allocator's free lists is not the editor's.
        malloc_trim(0);
    }
};

test::PulseServer* soakSoundServer()
{
    static std::unique_ptr<test::PulseServer> server = [] {
        QString failure;
        return test::PulseServer::start(&failure);
    }();
    return server.get();
}

// Runs the event loop for `seconds`, sampling the resident memory on the way.
void runFor(double seconds, ResidentCurve& curve)
{
    const double until = hostTimeNow() + seconds;
    while (hostTimeNow() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        curve.sample();
    }
}

bool runUntil(const std::function<bool()>& done, double seconds, ResidentCurve& curve)
{
    const double until = hostTimeNow() + seconds;
    while (!done()) {
        if (hostTimeNow() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        curve.sample();
    }
    return true;
}

// A long editing session on the demo project, as a user works: rounds of playing a few seconds, scrubbing (a
// drag of loose seeks, then precise seeks anywhere) and one edit (a look from the built-in list, a zoom added or
// removed, a split at the playhead, the clips' speed), with undo and redo between, through the real editor model,
// composition builder and preview player (sound through the benchmarks' private sound server). Argument: minutes;
// runs longer than 3 minutes only with VORLEN_BENCH_SOAK=1.
// Counters: the resident memory of the whole process once the project shows its first frame (`open_MB`), at its
// highest (`peak_MB`), at the end (`final_MB`), and how much it still grew over the second half
// (`late_growth_MB`: final minus the value at half time); the rounds, edits and seeks done;
// `heap_used_MB` / `heap_free_MB`: the allocator's bytes in use and held free at the end. With
// VORLEN_BENCH_SOAK_CURVE naming a file, the curve (seconds, MB every 10 s) is written there as CSV; with
// VORLEN_BENCH_SOAK_DIAG naming one, where the memory lies every 30 s (SoakDiagnostics).
void BM_EditorSoak(benchmark::State& state)
{
    if (state.range(0) > 3 && qEnvironmentVariable("VORLEN_BENCH_SOAK") != QLatin1String("1")) {
        state.SkipWithError("set VORLEN_BENCH_SOAK=1 to run the long soak");
        return;
    }
    editorBenchApplication();
    static SoakDemo demo;
    if (!demo.failure.isEmpty()) {
        state.SkipWithError(demo.failure.toStdString().c_str());
        return;
    }
    const double seconds = 60.0 * double(state.range(0));
    const std::vector<StylePreset> looks = StylePreset::builtIn();
    qint64 opened = 0;
    std::int64_t rounds = 0;
    std::int64_t edits = 0;
    std::int64_t seeks = 0;
    std::int64_t shown = 0;
    ResidentCurve curve(10);
    struct mallinfo2 heap = {};
    for (auto _ : state) {
        PreviewPlayer::Options options;
        if (test::PulseServer* server = soakSoundServer()) {
            options.soundServer = server->address();
        }
        auto player = std::make_shared<PreviewPlayer>(options);
        SoakSink sink;
        player->attachFrameSink(&sink);
        auto opening = EditorModel::load(demo.bundle);
        if (!opening) {
            state.SkipWithError(opening.error().message.toStdString().c_str());
            return;
        }
        auto model =
            std::make_shared<EditorModel>(std::move(opening).value(), EditorEnvironment::standard(player, nullptr));
        if (!runUntil([&] { return sink.shown > 0; }, 120, curve)) {
            state.SkipWithError("no frame within two minutes");
            return;
        }
        // The filmstrip, waveform and speech analyses of a newly opened project.
        runFor(3, curve);
        opened = residentBytes();
        curve = ResidentCurve(10);
        curve.sample();

        SoakDiagnostics diagnostics(qEnvironmentVariable("VORLEN_BENCH_SOAK_DIAG"), 30);
        diagnostics.sample(0, *model, *player);
        const double started = hostTimeNow();
        curve.watchPeaks(
            [&](qint64) { diagnostics.sample(hostTimeNow() - started, *model, *player, SoakDiagnostics::Row::peak); });

        std::mt19937 random(20261215);
        const auto uniform = [&random](double from, double to) {
            return std::uniform_real_distribution<double>(from, to)(random);
        };
        const auto chance = [&](double p) { return uniform(0, 1) < p; };
        while (hostTimeNow() - started < seconds) {
            ++rounds;
            diagnostics.sample(hostTimeNow() - started, *model, *player);
            const double duration = std::max(model->duration(), 1.0);
            // Play a few seconds from somewhere.
            model->seek(uniform(0, duration * 0.7), true);
            runFor(0.2, curve);
            model->togglePlay();
            runFor(uniform(1.5, 4), curve);
            if (model->isPlaying()) {
                model->togglePlay();
            }
            runFor(0.2, curve);
            // A drag along the timeline, then a few precise seeks.
            double at = uniform(0, duration);
            for (int i = 0; i < 12; ++i) {
                at = std::clamp(at + uniform(-0.6, 0.6), 0.0, duration);
                model->seek(at, false);
                runFor(0.04, curve);
                ++seeks;
            }
            for (int i = 0; i < 4; ++i) {
                model->seek(uniform(0, duration), true);
                runFor(0.25, curve);
                ++seeks;
            }
            // One edit, and now and then undo or redo.
            switch (random() % 5) {
            case 0: {
                const StylePreset& look = looks[random() % looks.size()];
                model->edit(std::nullopt, [&look](Project& project) { look.apply(project); });
                break;
            }
            case 1:
                model->zooms().addZoom(uniform(0, duration * 0.8), std::nullopt);
                break;
            case 2:
                model->edit(QStringLiteral("Delete zoom"), [](Project& project) {
                    if (!project.zooms.empty()) {
                        project.zooms.erase(project.zooms.begin());
                    }
                });
                break;
            case 3:
                model->seek(uniform(0.5, duration - 0.5), true);
                model->perform(EditorCommand::split);
                break;
            default: {
                const double speed = chance(0.5) ? 1.0 : uniform(0.5, 2.0);
                model->edit(QStringLiteral("Speed"), [speed](Project& project) { project.setSpeedOfAllClips(speed); });
                break;
            }
            }
            ++edits;
            runFor(0.5, curve);
            if (chance(0.4)) {
                model->undo();
                runFor(0.3, curve);
                if (chance(0.5)) {
                    model->redo();
                    runFor(0.3, curve);
                }
            }
        }
        // Let the last rebuilds and frames land, as a user stops and looks.
        runFor(2, curve);
        curve.watchPeaks({});
        diagnostics.sample(hostTimeNow() - started, *model, *player, SoakDiagnostics::Row::end);
        heap = mallinfo2();
        shown += sink.shown;
        player->detachFrameSink(&sink);
        model.reset();
        player.reset();
        QThreadPool::globalInstance()->waitForDone(60000);
    }
    const auto mb = [](qint64 bytes) { return double(bytes) / (1 << 20); };
    // Where the final memory lies: the allocator's bytes in use and free in its heaps (all threads' arenas).
    state.counters["heap_used_MB"] = double(heap.uordblks) / (1 << 20);
    state.counters["heap_free_MB"] = double(heap.fordblks) / (1 << 20);
    state.counters["open_MB"] = mb(opened);
    state.counters["peak_MB"] = mb(curve.peak());
    state.counters["final_MB"] = mb(curve.last());
    state.counters["late_growth_MB"] = mb(curve.last() - curve.at(seconds / 2));
    state.counters["rounds"] = double(rounds);
    state.counters["edits"] = double(edits);
    state.counters["seeks"] = double(seeks);
    state.counters["frames_shown"] = double(shown);
    if (const QString path = qEnvironmentVariable("VORLEN_BENCH_SOAK_CURVE"); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream out(&file);
            out << "seconds,rss_MB\n";
            for (const auto& [when, bytes] : curve.points()) {
                out << QString::number(when, 'f', 1) << ',' << QString::number(mb(bytes), 'f', 1) << '\n';
            }
        }
    }
}
// 30 and 60 minutes are the goal's sessions; 10 shows the curve flatten; 3 for a quick look.
BENCHMARK(BM_EditorSoak)->Arg(60)->Arg(30)->Arg(10)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
