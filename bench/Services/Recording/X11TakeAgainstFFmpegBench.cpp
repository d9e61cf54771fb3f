#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/HostClock.h"
#include "ScreenTakeBench.h"
#include "Services/Recording/CaptureFileWriter.h"
#include "Services/Recording/RecordingEngine.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/TakeProbe.h"
#include "helpers/MovingWindowClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace vorlen {
namespace {

constexpr int kAgainstRate = 60;

double againstCPUSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc.
double againstProcessCPUSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double loadAverage()
{
    double loads[1] = {0};
    return getloadavg(loads, 1) == 1 ? loads[0] : -1;
}

// Frames of the movie at `path` that differ from the one before them (ffmpeg's mpdecimate filter): the pictures
// that were new on screen, whatever each recorder counts. −1 when the movie cannot be read.
double againstNewPictures(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-progress", "pipe:1", "-i", path, "-vf",
                                            "mpdecimate", "-fps_mode", "passthrough", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        return -1;
    }
    double frames = -1;
    for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n')) {
        if (line.startsWith("frame=")) {
            frames = line.mid(6).trimmed().toDouble();
        }
    }
    return frames;
}

// Busy loops in processes of their own, one per core, as other work on the machine; gone with the object.
class AgainstBusyLoops {
public:
    explicit AgainstBusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (process->waitForStarted()) {
                loops_.push_back(std::move(process));
            }
        }
    }
    ~AgainstBusyLoops()
    {
        for (const std::unique_ptr<QProcess>& process : loops_) {
            process->kill();
            process->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

// Times what the screen source's thread spends handing each picture over (conversion and queueing in the writer).
class AgainstTimedSource final : public ScreenSource {
public:
    struct Times {
        std::mutex mutex;
        std::vector<double> handOverSeconds;
    };
    AgainstTimedSource(std::unique_ptr<ScreenSource> source, Times& times) : source_(std::move(source)), times_(times)
    {
    }
    Result<void> start(const ScreenSourceRequest& request, FrameHandler onFrame, StopHandler onStop) override
    {
        return source_->start(
            request,
            [this, onFrame = std::move(onFrame)](const ScreenFrame& frame) {
                const double before = hostTimeNow();
                onFrame(frame);
                const double spent = hostTimeNow() - before;
                if (frame.status == ScreenFrame::Status::complete) {
                    const std::scoped_lock lock(times_.mutex);
                    times_.handOverSeconds.push_back(spent);
                }
            },
            std::move(onStop));
    }
    void stop() override { source_->stop(); }
    ScreenSourceCounters counters() const override { return source_->counters(); }

private:
    std::unique_ptr<ScreenSource> source_;
    Times& times_;
};

// With VORLEN_COUNTER_TRACE naming a folder, the counter pairs leave there, for each take, what a trace of it slot
// by slot needs: the window's paints (paints.txt, "COUNT SECONDS"), the count each frame of each movie shows
// (ffmpeg-N.txt, ours-N.txt: one a line, -1 unread), and for ours what the screen source handed over at each slot
// (ours-N-slots.txt: "SLOT_SECONDS STATUS CHANGES COUNT HANDED_SECONDS", status c complete or i idle).
QString counterTraceFolder()
{
    return qEnvironmentVariable("VORLEN_COUNTER_TRACE");
}

void writeTraceLines(const QString& name, const std::vector<QByteArray>& lines)
{
    const QString folder = counterTraceFolder();
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        for (const QByteArray& line : lines) {
            file.write(line);
            file.write("\n");
        }
    }
}

// Notes what the screen source hands over at each slot and the count its picture shows; `lines` is written on the
// source's thread until its stop() returns.
std::unique_ptr<ScreenSource> counterTraced(std::unique_ptr<ScreenSource> source, std::vector<QByteArray>& lines)
{
    return std::make_unique<bench::WatchedScreenSource>(std::move(source), [&lines](const ScreenFrame& frame) {
        const double handed = hostTimeNow();
        const bool complete = frame.status == ScreenFrame::Status::complete;
        const int count = complete ? test::movingclock::read(frame.image).value_or(-1) : -1;
        lines.push_back(QByteArray::number(frame.hostTime, 'f', 6) + (complete ? " c " : " i ") +
                        QByteArray::number(qint64(complete ? frame.changes : 0)) + ' ' + QByteArray::number(count) +
                        ' ' + QByteArray::number(handed, 'f', 6));
    });
}

// A take of the whole first display at the bench's rate, without system audio, into `projects`.
RecordingOptions displayTakeOptions(DesktopInfo& desktop, const QString& projects)
{
    const ShareableContent content = shareableContent(desktop.screens(), {});
    RecordingOptions options(CaptureTarget::display(content.displays.front(), content.displays.size()), projects);
    options.projectsFolder = projects;
    options.frameRate = kAgainstRate;
    options.systemAudioSource = QStringLiteral("none");
    return options;
}

// One take with the recording engine: the whole screen, no audio, input events on, as a user's screen-only take.
// `encoderThreads` above 0 fixes x264's frame threads, to compare with a count the engine used before.
void recordWithEngine(benchmark::State& state, const test::XServer& server, int seconds, int encoderThreads)
{
    QTemporaryDir projects;
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server.display());
    if (!desktop) {
        state.SkipWithError(desktop.error().message.toStdString().c_str());
        return;
    }
    const RecordingOptions options = displayTakeOptions(**desktop, projects.path());
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, CaptureSettings{});
    if (!made) {
        state.SkipWithError(made.error().message.toStdString().c_str());
        return;
    }
    RecordingEngine& engine = **made;
    if (encoderThreads > 0) {
        MovieWriterSettings fixed = CaptureFileWriter::videoSettings(options.codec, 1920, 1080, kAgainstRate);
        fixed.threads = encoderThreads;
        engine.writer().settingsOverride = fixed;
    }
    RecordingSourceAddresses addresses;
    addresses.display = server.display();
    addresses.soundServer = QStringLiteral("unix:/nonexistent/pulse");
    addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
    addresses.buses.session = QStringLiteral("unix:path=/nonexistent/session_bus");
    RecordingSources sources = RecordingSources::x11(addresses);
    sources.secureFields = [] { return std::unique_ptr<SecureFieldProbe>(); };
    AgainstTimedSource::Times times;
    sources.screen = [&times, screenMaker = sources.screen] {
        return std::unique_ptr<ScreenSource>(std::make_unique<AgainstTimedSource>(screenMaker(), times));
    };

    const double cpuStart = againstCPUSeconds(RUSAGE_SELF);
    const double serverStart = againstProcessCPUSeconds(server.serverPID());
    const double wallStart = hostTimeNow();
    if (const Result<void> started = engine.start(std::move(sources)); !started) {
        state.SkipWithError(started.error().message.toStdString().c_str());
        return;
    }
    sleepUntilHostTime(engine.startCallHost() + seconds);
    const ScreenSourceCounters grabs = engine.screenSession()->screenCounters();
    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    if (!output) {
        state.SkipWithError(output.error().message.toStdString().c_str());
        return;
    }
    const double wall = hostTimeNow() - wallStart;
    const FinishedTake& take = output->writer;
    const auto statNumber = [&](const char* key) {
        const JSONValue* value = take.stats.isNull() ? nullptr : take.stats[key];
        return value ? value->doubleValue().value_or(0) : 0.0;
    };
    const double slotCount = std::round(take.duration * kAgainstRate);
    const double fresh = statNumber("sourceFrames");
    std::vector<double> handOver;
    {
        const std::scoped_lock lock(times.mutex);
        handOver = times.handOverSeconds;
    }
    std::sort(handOver.begin(), handOver.end());
    const auto quantileMs = [&](double q) {
        return handOver.empty() ? 0.0 : handOver[std::size_t(q * double(handOver.size() - 1))] * 1000.0;
    };
    const double pictures = againstNewPictures(QDir(output->url).filePath(QStringLiteral("screen.mov")));
    state.counters["oursRepeatedPercent"] = slotCount > 0 ? 100.0 * (slotCount - pictures) / slotCount : 100.0;
    state.counters["oursMissedPercent"] = slotCount > 0 ? 100.0 * (slotCount - fresh) / slotCount : 100.0;
    state.counters["oursLateGrabs"] = double(grabs.missedSlots);
    state.counters["oursComplete"] = double(grabs.complete);
    state.counters["oursIdle"] = double(grabs.idle);
    state.counters["oursBusyDrops"] = statNumber("encoderBusyDrops");
    state.counters["oursCPUSeconds"] = againstCPUSeconds(RUSAGE_SELF) - cpuStart;
    state.counters["oursServerCPUSeconds"] = againstProcessCPUSeconds(server.serverPID()) - serverStart;
    state.counters["oursWallSeconds"] = wall;
    state.counters["oursGrabMs"] = grabs.complete > 0 ? grabs.grabSeconds * 1000.0 / double(grabs.complete) : 0;
    state.counters["oursHandOverMedianMs"] = quantileMs(0.5);
    state.counters["oursHandOverP99Ms"] = quantileMs(0.99);
}

// The same take by `ffmpeg -f x11grab` with libx264 veryfast and the engine's encoder settings (CRF 18, no
// B-frames, a key frame every 2 s), its threads left to it.
QStringList ffmpegTakeArguments(const test::XServer& server, int seconds, const QString& movie)
{
    return {"-f",          "x11grab",
            "-framerate",  "60",
            "-video_size", "1920x1080",
            "-i",          server.display(),
            "-t",          QString::number(seconds),
            "-c:v",        "libx264",
            "-preset",     "veryfast",
            "-crf",        "18",
            "-bf",         "0",
            "-g",          "120",
            "-pix_fmt",    "yuv420p",
            "-y",          movie};
}

// The take of ffmpegTakeArguments(), timed.
void recordWithFFmpeg(benchmark::State& state, const test::XServer& server, int seconds)
{
    QTemporaryDir folder;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList arguments = QStringList{"-nostdin", "-loglevel", "error", "-progress", "pipe:1"} +
                                  ffmpegTakeArguments(server, seconds, folder.filePath(QStringLiteral("take.mp4")));
    const double childrenStart = againstCPUSeconds(RUSAGE_CHILDREN);
    const double serverStart = againstProcessCPUSeconds(server.serverPID());
    const double wallStart = hostTimeNow();
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(seconds * 1000 + 120000) || ffmpeg.exitCode() != 0) {
        state.SkipWithError(("ffmpeg failed: " + ffmpeg.readAllStandardError()).constData());
        return;
    }
    const double wall = hostTimeNow() - wallStart;
    const double serverCPU = againstProcessCPUSeconds(server.serverPID()) - serverStart;
    const double cpu = againstCPUSeconds(RUSAGE_CHILDREN) - childrenStart;
    double frames = 0;
    double duplicated = 0;
    double dropped = 0;
    for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> pair = line.trimmed().split('=');
        if (pair.size() != 2) {
            continue;
        }
        if (pair[0] == "frame") {
            frames = pair[1].toDouble();
        } else if (pair[0] == "dup_frames") {
            duplicated = pair[1].toDouble();
        } else if (pair[0] == "drop_frames") {
            dropped = pair[1].toDouble();
        }
    }
    const double pictures = againstNewPictures(folder.filePath(QStringLiteral("take.mp4")));
    state.counters["ffmpegRepeatedPercent"] = frames > 0 ? 100.0 * (frames - pictures) / frames : 100.0;
    state.counters["ffmpegMissedPercent"] = frames > 0 ? 100.0 * duplicated / frames : 100.0;
    state.counters["ffmpegDroppedGrabs"] = dropped;
    state.counters["ffmpegCPUSeconds"] = cpu;
    state.counters["ffmpegServerCPUSeconds"] = serverCPU;
    state.counters["ffmpegWallSeconds"] = wall;
}

// A 1080p60 take of a screen whose whole picture scrolls every frame, recorded by the engine and by ffmpeg's
// x11grab one after the other on the same X server, for the slots each leaves without a fresh picture and the CPU
// each costs (its own and the X server's). Missed: slots whose picture is a repeat instead of a new grab (ours:
// slots − live frames written; ffmpeg: its duplicated frames); repeated: the same judged alike for both from the
// pictures in each file (frames equal to the one before), where an animator frame drawn late counts too.
// Arguments: seconds per take; busy loops running beside (0, or one per core: the machine's other work); x264's
// frame threads in the engine's take (0: the engine's own choice; 5: what it chose for 1080p on eight cores before
// a live take got its own count).
void BM_X11TakeAgainstFFmpeg(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(kAgainstRate, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const int seconds = int(state.range(0));
    const int loops = state.range(1) != 0 ? QThread::idealThreadCount() : 0;
    for (auto _ : state) {
        const AgainstBusyLoops busy(loops);
        state.counters["loadBefore"] = loadAverage();
        recordWithFFmpeg(state, *screen.server, seconds);
        recordWithEngine(state, *screen.server, seconds, int(state.range(2)));
        state.counters["loadAfter"] = loadAverage();
    }
}
BENCHMARK(BM_X11TakeAgainstFFmpeg)
    ->Args({30, 0, 0})
    ->Args({30, 1, 0})
    ->Args({30, 0, 5})
    ->Args({30, 1, 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What one take of the counter cost and how many of its frames repeat the count before them.
struct CounterTake {
    double cpuSeconds = 0;       // the recorder's own process
    double serverCPUSeconds = 0; // the X server's
    int frames = 0;
    int repeats = -1; // frames of the movie whose count is the one before them; -1 when it cannot be read
    // Of those, the repeats of a count the window kept on screen for two slots or more (it painted the next one a
    // slot late, or never): no recorder at the window's rate could have shown a new count there.
    int windowRepeats = 0;
    std::int64_t reported = -1; // ours: the take's own count of repeated frames
    // Ours: slots the grabber woke too late for, and new pictures the encoder had no room for.
    std::int64_t lateSlots = 0;
    std::int64_t encoderDrops = 0;
};

// When the window first painted each count, from the file it notes its paints in ("COUNT SECONDS" lines).
std::map<int, double> paintedCounts(const QString& path)
{
    std::map<int, double> painted;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            bool isCount = false;
            bool isTime = false;
            const int count = fields.value(0).toInt(&isCount);
            const double time = fields.value(1).toDouble(&isTime);
            if (fields.size() == 2 && isCount && isTime) {
                painted.emplace(count, time);
            }
        }
    }
    return painted;
}

// Whether the window kept `count` on screen for two slots or more: its next paint came that long after it.
bool keptTwoSlots(const std::map<int, double>& painted, int count)
{
    const auto shown = painted.find(count);
    const auto next = painted.upper_bound(count);
    return shown != painted.end() && next != painted.end() && next->second - shown->second >= 2.0 / kAgainstRate;
}

// The frames of a movie of the counter window and those that repeat the count before them; `painted` when the
// window painted each count.
void readCounterMovie(const QString& path, const std::map<int, double>& painted, CounterTake& take,
                      const QString& traceName)
{
    std::vector<QByteArray> counts;
    std::optional<int> last;
    int repeats = 0;
    int windowRepeats = 0;
    int frames = 0;
    const std::optional<takeprobe::ProbedStream> stream = takeprobe::probeStream(path, [&](const AVFrame& frame) {
        const QImage luma(frame.data[0], frame.width, frame.height, frame.linesize[0], QImage::Format_Grayscale8);
        ++frames;
        const std::optional<int> step = test::movingclock::read(luma);
        counts.push_back(QByteArray::number(step.value_or(-1)));
        if (step && last == step) {
            ++repeats;
            windowRepeats += keptTwoSlots(painted, *step) ? 1 : 0;
        }
        last = step ? step : last;
    });
    if (stream) {
        take.frames = frames;
        take.repeats = repeats;
        take.windowRepeats = windowRepeats;
    }
    writeTraceLines(traceName, counts);
}

std::optional<CounterTake> counterTakeWithFFmpeg(const test::XServer& server, int seconds, const QString& paints,
                                                 int pair)
{
    QTemporaryDir folder;
    QProcess ffmpeg;
    const QString movie = folder.filePath(QStringLiteral("take.mp4"));
    const QStringList arguments =
        QStringList{"-nostdin", "-loglevel", "error"} + ffmpegTakeArguments(server, seconds, movie);
    CounterTake take;
    const double childrenStart = againstCPUSeconds(RUSAGE_CHILDREN);
    const double serverStart = againstProcessCPUSeconds(server.serverPID());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(seconds * 1000 + 120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return std::nullopt;
    }
    take.serverCPUSeconds = againstProcessCPUSeconds(server.serverPID()) - serverStart;
    take.cpuSeconds = againstCPUSeconds(RUSAGE_CHILDREN) - childrenStart;
    readCounterMovie(movie, paintedCounts(paints), take, QStringLiteral("ffmpeg-%1.txt").arg(pair));
    return take;
}

std::optional<CounterTake> counterTakeWithEngine(const test::XServer& server, int seconds, const QString& paints,
                                                 int pair)
{
    QTemporaryDir projects;
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server.display());
    if (!desktop) {
        return std::nullopt;
    }
    Result<std::unique_ptr<RecordingEngine>> made =
        RecordingEngine::create(displayTakeOptions(**desktop, projects.path()), CaptureSettings{});
    if (!made) {
        return std::nullopt;
    }
    RecordingSourceAddresses addresses;
    addresses.display = server.display();
    addresses.soundServer = QStringLiteral("unix:/nonexistent/pulse");
    addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
    addresses.buses.session = QStringLiteral("unix:path=/nonexistent/session_bus");
    RecordingSources sources = RecordingSources::x11(addresses);
    sources.secureFields = [] { return std::unique_ptr<SecureFieldProbe>(); };
    std::vector<QByteArray> slotLines;
    if (!counterTraceFolder().isEmpty()) {
        slotLines.reserve(std::size_t(seconds + 5) * kAgainstRate);
        sources.screen = [&slotLines, screenMaker = sources.screen] { return counterTraced(screenMaker(), slotLines); };
    }
    CounterTake take;
    const double cpuStart = againstCPUSeconds(RUSAGE_SELF);
    const double serverStart = againstProcessCPUSeconds(server.serverPID());
    if (const Result<void> started = (*made)->start(std::move(sources)); !started) {
        std::fprintf(stderr, "our take did not start: %s\n", qPrintable(started.error().message));
        return std::nullopt;
    }
    sleepUntilHostTime((*made)->startCallHost() + seconds);
    take.lateSlots = (*made)->screenSession()->screenCounters().missedSlots;
    const Result<RecordingOutput> output = (*made)->stop(hostTimeNow());
    if (!output) {
        std::fprintf(stderr, "our take failed: %s\n", qPrintable(output.error().message));
        return std::nullopt;
    }
    if (const JSONValue* drops = output->writer.stats.isNull() ? nullptr : output->writer.stats["encoderBusyDrops"]) {
        take.encoderDrops = std::llround(drops->doubleValue().value_or(0));
    }
    for (const CaptureError& problem : output->writer.captureErrors) {
        std::fprintf(stderr, "our take: %s\n", qPrintable(problem.errorDescription()));
    }
    take.cpuSeconds = againstCPUSeconds(RUSAGE_SELF) - cpuStart;
    take.serverCPUSeconds = againstProcessCPUSeconds(server.serverPID()) - serverStart;
    if (const Result<Project> project = ProjectBundle::load(output->url);
        project && project->recording && project->recording->repeatedFrames) {
        take.reported = *project->recording->repeatedFrames;
    }
    writeTraceLines(QStringLiteral("ours-%1-slots.txt").arg(pair), slotLines);
    readCounterMovie(QDir(output->url).filePath(QStringLiteral("screen.mov")), paintedCounts(paints), take,
                     QStringLiteral("ours-%1.txt").arg(pair));
    return take;
}

double medianOf(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Pairs of 1080p60 takes of a window that paints a frame counter 60 times a second (the moving test window, with
// the window manager making it as large as the screen), by `ffmpeg -f x11grab` (as above) then by the engine (a
// display take, input events on, as a user's screen-only take), on the same X server one after the other. Each pair
// prints a row: the CPU seconds of each recorder's process and of the X server during its take, and the frames of
// each movie that repeat the count before them (slots without a new picture, judged alike for both) and how many of
// those the window made itself (it kept the count on screen two slots long: it painted the next one a slot late or
// never), with ours' own count of repeated frames beside and where ours lost pictures: slots the grabber woke too
// late for and new pictures the encoder had no room for.
// Arguments: seconds per take; busy loops beside (0, or one per two cores: half the cores busy); pairs.
void BM_X11CounterTakeAgainstFFmpeg(benchmark::State& state)
{
    QString why;
    test::XServer::Options serverOptions;
    serverOptions.width = 1920;
    serverOptions.height = 1080;
    serverOptions.windowManager = true;
    const std::unique_ptr<test::XServer> server = test::XServer::start(serverOptions, &why);
    if (!server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    QProcess counter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    counter.setProcessEnvironment(environment);
    const QTemporaryDir notes;
    const QString paints = counterTraceFolder().isEmpty()
                               ? notes.filePath(QStringLiteral("paints.txt"))
                               : QDir(counterTraceFolder()).filePath(QStringLiteral("paints.txt"));
    if (!counterTraceFolder().isEmpty()) {
        QDir().mkpath(counterTraceFolder());
        QFile::remove(paints);
    }
    counter.start(builtFile(VORLEN_MOVING_WINDOW), {QString::number(1000.0 / kAgainstRate, 'f', 4), paints});
    const bool shows = test::waitUntil([&] {
        QTemporaryDir folder;
        const QString still = folder.filePath(QStringLiteral("still.png"));
        QProcess import;
        import.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-f", "x11grab", "-video_size",
                                                "1920x1080", "-i", server->display(), "-frames:v", "1", still});
        import.waitForFinished();
        return test::movingclock::read(QImage(still)).has_value();
    });
    if (!shows) {
        state.SkipWithError("the counter window did not show");
        return;
    }
    const int seconds = int(state.range(0));
    const int loops = state.range(1) != 0 ? std::max(1, QThread::idealThreadCount() / 2) : 0;
    const int pairs = int(state.range(2));
    for (auto _ : state) {
        const AgainstBusyLoops busy(loops);
        state.counters["loadBefore"] = loadAverage();
        std::vector<double> oursTotal;
        std::vector<double> ffmpegTotal;
        std::vector<double> oursRepeats;
        std::vector<double> ffmpegRepeats;
        int oursBelowInTotal = 0;
        int oursFewerRepeats = 0;
        std::printf("pair  ffmpeg: cpu  server  repeats/frames window's   ours: cpu  server  repeats/frames window's "
                    " counted  late  drops\n");
        for (int pair = 0; pair < pairs; ++pair) {
            const std::optional<CounterTake> theirs = counterTakeWithFFmpeg(*server, seconds, paints, pair + 1);
            const std::optional<CounterTake> ours = counterTakeWithEngine(*server, seconds, paints, pair + 1);
            if (!theirs || !ours) {
                state.SkipWithError("a take failed");
                return;
            }
            std::printf("%4d  %11.2f %7.2f %7d/%d %8d %12.2f %7.2f %7d/%d %8d %8lld %5lld %6lld\n", pair + 1,
                        theirs->cpuSeconds, theirs->serverCPUSeconds, theirs->repeats, theirs->frames,
                        theirs->windowRepeats, ours->cpuSeconds, ours->serverCPUSeconds, ours->repeats, ours->frames,
                        ours->windowRepeats, static_cast<long long>(ours->reported),
                        static_cast<long long>(ours->lateSlots), static_cast<long long>(ours->encoderDrops));
            std::fflush(stdout);
            oursTotal.push_back(ours->cpuSeconds + ours->serverCPUSeconds);
            ffmpegTotal.push_back(theirs->cpuSeconds + theirs->serverCPUSeconds);
            oursRepeats.push_back(ours->repeats);
            ffmpegRepeats.push_back(theirs->repeats);
            oursBelowInTotal += oursTotal.back() < ffmpegTotal.back() ? 1 : 0;
            oursFewerRepeats += ours->repeats < theirs->repeats ? 1 : 0;
        }
        state.counters["oursTotalCPUMedian"] = medianOf(oursTotal);
        state.counters["ffmpegTotalCPUMedian"] = medianOf(ffmpegTotal);
        state.counters["oursRepeatsMedian"] = medianOf(oursRepeats);
        state.counters["ffmpegRepeatsMedian"] = medianOf(ffmpegRepeats);
        state.counters["pairsOursCheaper"] = oursBelowInTotal;
        state.counters["pairsOursFewerRepeats"] = oursFewerRepeats;
        state.counters["loadAfter"] = loadAverage();
    }
    counter.kill();
    counter.waitForFinished();
}
BENCHMARK(BM_X11CounterTakeAgainstFFmpeg)
    ->Args({30, 1, 9})
    ->Args({30, 0, 3})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
} // namespace vorlen
