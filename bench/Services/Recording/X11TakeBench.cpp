#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/InputSource.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Process/HostClock.h"
#include "ScreenTakeBench.h"
#include "Services/Recording/CaptureFileWriter.h"
#include "Services/Recording/RecordingEngine.h"
#include "Services/Recording/TakeProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace vorlen {
namespace {

constexpr int kTakeRate = 60;
constexpr int kSeconds = 60;

// utime + stime of another process, from /proc.
double processCPUSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A 60-second 1080p60 take of a screen whose whole picture scrolls every frame, from the X11 grabber into the
// take's writer with its default codec, under Xvfb. Reports the slots lost (grabs too late plus frames the encoder
// could not take), the CPU of this process (grabber, writer, encoder) and of the X server in cores, and the time
// from the start request to the first frame written.
void BM_X11Take1080p60(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(kTakeRate, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer* server = screen.server.get();
    for (auto _ : state) {
        ScreenSourceRequest request;
        request.frameRate = kTakeRate;
        bench::screenTake(state, std::make_unique<X11ScreenSource>(server->display()), request, QSize(1920, 1080),
                          kSeconds, [server] { return processCPUSeconds(server->serverPID()); });
    }
}
BENCHMARK(BM_X11Take1080p60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Host times at which the take's steps returned, for where the start's time goes.
struct LiveTakeStartMarks {
    std::atomic<double> firstGrab{0};
    std::atomic<double> content{0};
    std::atomic<double> screen{0};
    std::atomic<double> systemAudio{0};
    std::atomic<double> microphone{0};
};

// Notes when the grabber delivers its first picture.
std::unique_ptr<ScreenSource> firstGrabMarked(std::unique_ptr<ScreenSource> source, std::atomic<double>& mark)
{
    return std::make_unique<bench::WatchedScreenSource>(std::move(source), [&mark](const ScreenFrame&) {
        double none = 0;
        mark.compare_exchange_strong(none, hostTimeNow());
    });
}

// A take of the whole first screen of `server` with system audio and the default microphone, saved in `projects`.
Result<std::unique_ptr<RecordingEngine>> liveEngine(const test::XServer& server, const QString& projects)
{
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server.display());
    if (!desktop) {
        return desktop.error();
    }
    const ShareableContent content = shareableContent((*desktop)->screens(), {});
    RecordingOptions options(CaptureTarget::display(content.displays.front(), content.displays.size()), projects);
    options.projectsFolder = projects;
    options.frameRate = kTakeRate;
    options.microphoneID = QStringLiteral("default");
    return RecordingEngine::create(options, CaptureSettings{});
}

// The desktop's sources on the private servers, without password-field watching and without session buses.
RecordingSources liveSources(const test::XServer& server, const test::PulseServer& pulse)
{
    RecordingSourceAddresses addresses;
    addresses.display = server.display();
    addresses.soundServer = pulse.address();
    addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
    addresses.buses.session = QStringLiteral("unix:path=/nonexistent/session_bus");
    RecordingSources sources = RecordingSources::x11(addresses);
    sources.secureFields = [] { return std::unique_ptr<SecureFieldProbe>(); };
    return sources;
}

// A 60-second 1080p60 take as the user makes one, through the recording engine end to end: the engine plans the
// capture from the X server's screens, starts the X11 grabber, the system audio and the microphone of a private
// PulseAudio daemon and the input events, and the take is stopped and saved as a bundle. Reports the slots lost,
// the CPU of this process and of the X server in cores, the time from the start request to the first frame
// written and to each step's end, the stop's time to a saved bundle, and how far the audio tracks end from the
// movie's end (what a drift or offset of the audio clock would show).
void BM_LiveTake1080p60(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(kTakeRate, &why);
    if (!screen.server) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const std::unique_ptr<test::PulseServer> pulse = test::PulseServer::start(&why);
    if (!pulse) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const int seconds = int(state.range(0));
    const test::XServer* server = screen.server.get();
    for (auto _ : state) {
        QTemporaryDir projects;
        Result<std::unique_ptr<RecordingEngine>> made = liveEngine(*server, projects.path());
        if (!made) {
            state.SkipWithError(made.error().message.toStdString().c_str());
            return;
        }
        RecordingEngine& engine = **made;
        std::atomic<double> firstFrameHost{0};
        engine.writer().onFirstFrame = [&] { firstFrameHost = hostTimeNow(); };
        RecordingSources sources = liveSources(*server, *pulse);
        LiveTakeStartMarks marks;
        sources.screen = [&marks, screenMaker = sources.screen] {
            marks.content = hostTimeNow();
            return firstGrabMarked(screenMaker(), marks.firstGrab);
        };
        sources.systemAudio = [&marks, audioMaker = sources.systemAudio](const QString& source) {
            marks.screen = hostTimeNow();
            return audioMaker(source);
        };
        sources.microphone = [&marks, micMaker = sources.microphone](const QString& id, bool stereo) {
            marks.systemAudio = hostTimeNow();
            return micMaker(id, stereo);
        };
        sources.input = [&marks, inputMaker = sources.input] {
            marks.microphone = hostTimeNow();
            return inputMaker();
        };

        const double cpuStart = bench::ownCPUSeconds();
        const double serverStart = processCPUSeconds(server->serverPID());
        const Result<void> started = engine.start(std::move(sources));
        const double startReturned = hostTimeNow();
        if (!started) {
            state.SkipWithError(started.error().message.toStdString().c_str());
            return;
        }
        const double startHost = engine.startCallHost();
        sleepUntilHostTime(startHost + seconds);
        const double stopHost = hostTimeNow();
        const ScreenSourceCounters grabs = engine.screenSession()->screenCounters();
        const Result<RecordingOutput> output = engine.stop(stopHost);
        const double savedHost = hostTimeNow();
        if (!output) {
            state.SkipWithError(output.error().message.toStdString().c_str());
            return;
        }
        const double wall = savedHost - startHost;
        const FinishedTake& take = output->writer;
        const double slotCount = take.duration * kTakeRate;
        const JSONValue* stats = take.stats.isNull() ? nullptr : &take.stats;
        const auto statNumber = [&](const char* key) {
            const JSONValue* value = stats ? (*stats)[key] : nullptr;
            return value ? value->doubleValue().value_or(0) : 0.0;
        };
        const double busyDrops = statNumber("encoderBusyDrops");
        const double lost = double(grabs.missedSlots) + busyDrops;
        const auto ms = [&](double host) { return host > 0 ? (host - startHost) * 1000.0 : 0.0; };
        state.counters["droppedPercent"] = 100.0 * lost / slotCount;
        state.counters["missedSlots"] = double(grabs.missedSlots);
        state.counters["encoderBusyDrops"] = busyDrops;
        state.counters["cores"] = (bench::ownCPUSeconds() - cpuStart) / wall;
        state.counters["serverCores"] = (processCPUSeconds(server->serverPID()) - serverStart) / wall;
        state.counters["startToFirstFrameMs"] = ms(firstFrameHost.load());
        state.counters["startReturnedMs"] = ms(startReturned);
        state.counters["firstGrabMs"] = ms(marks.firstGrab.load());
        state.counters["contentPlannedMs"] = ms(marks.content.load());
        state.counters["screenStartedMs"] = ms(marks.screen.load());
        state.counters["systemAudioStartedMs"] = ms(marks.systemAudio.load());
        state.counters["microphoneStartedMs"] = ms(marks.microphone.load());
        state.counters["stopToSavedMs"] = (savedHost - stopHost) * 1000.0;
        state.counters["frames"] = double(take.frameCount);
        const auto endOffsetMs = [&](const char* name) {
            const Result<MediaInfo> movie = probeMedia(QDir(output->url).filePath(QStringLiteral("screen.mov")));
            const Result<MediaInfo> audio = probeMedia(QDir(output->url).filePath(QString::fromLatin1(name)));
            return movie && audio ? (audio->durationSeconds - movie->durationSeconds) * 1000.0 : -1e6;
        };
        state.counters["systemAudioEndOffsetMs"] = endOffsetMs("system.m4a");
        state.counters["microphoneEndOffsetMs"] = endOffsetMs("mic.m4a");
    }
}
BENCHMARK(BM_LiveTake1080p60)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The index of the first value after `from` that differs from the one before it by more than `jump`; −1 if none.
template <class Values> std::int64_t firstJump(const Values& values, std::size_t from, double jump)
{
    for (std::size_t i = std::max<std::size_t>(from, 1); i < values.size(); ++i) {
        if (std::abs(double(values[i]) - double(values[i - 1])) > jump) {
            return std::int64_t(i);
        }
    }
    return -1;
}

// The offset between picture and sound of one event: 5 s into a 10 s take a 400 × 400 black patch turns white
// while the sine the machine plays is unmuted. Where each lands in the saved movie and system-audio track, against
// the recording time of the moment it was made, gives the delay of each path; their difference is the A/V offset
// the user sees (positive: the sound comes late). The unmute happens somewhere inside a pactl run, whose length is
// reported as the measurement's uncertainty.
void BM_LiveTakeAVOffset(benchmark::State& state)
{
    QString why;
    const test::AnimatedScreen screen = test::AnimatedScreen::start1080p(kTakeRate, &why);
    const std::unique_ptr<test::PulseServer> pulse = screen.server ? test::PulseServer::start(&why) : nullptr;
    if (!pulse) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const test::XServer& server = *screen.server;
    for (auto _ : state) {
        QTemporaryDir projects;
        const QStringList speakers{QStringLiteral("set-sink-mute"), QStringLiteral("speakers")};
        if (!pulse->pactl(speakers + QStringList{QStringLiteral("1")})) {
            state.SkipWithError("pactl cannot mute the speakers");
            return;
        }
        test::TestWindow patch(server.display(), QRect(0, 0, 400, 400), Qt::black);
        Result<std::unique_ptr<RecordingEngine>> made = liveEngine(server, projects.path());
        if (!made) {
            state.SkipWithError(made.error().message.toStdString().c_str());
            return;
        }
        RecordingEngine& engine = **made;
        if (const Result<void> started = engine.start(liveSources(server, *pulse)); !started) {
            state.SkipWithError(started.error().message.toStdString().c_str());
            return;
        }
        sleepUntilHostTime(engine.startCallHost() + 5);
        patch.fill(Qt::white);
        const double shownHost = hostTimeNow();
        const double unmuteStart = hostTimeNow();
        (void)pulse->pactl(speakers + QStringList{QStringLiteral("0")});
        const double unmuteEnd = hostTimeNow();
        sleepUntilHostTime(engine.startCallHost() + 10);
        const Result<RecordingOutput> output = engine.stop(hostTimeNow());
        if (!output) {
            state.SkipWithError(output.error().message.toStdString().c_str());
            return;
        }
        const CaptureTimeline& timeline = output->writer.timeline;
        const auto movie = takeprobe::probeStream(QDir(output->url).filePath(QStringLiteral("screen.mov")));
        const auto sound = takeprobe::probeStream(QDir(output->url).filePath(QStringLiteral("system.m4a")));
        const std::optional<double> shownAt = timeline.timelineTime(shownHost);
        const std::optional<double> unmutedAt = timeline.timelineTime((unmuteStart + unmuteEnd) / 2);
        if (!movie || !sound || !shownAt || !unmutedAt) {
            state.SkipWithError("the take's files or times cannot be read");
            return;
        }
        // The patch adds 400 × 400 × 255 / (1920 × 1080) ≈ 20 to the frame's mean; the scrolling text moves it by
        // far less. Silence is exact zeros; the sine is not.
        // Frames the encoder could not take leave their slots out: a frame's time is its packet's, not its index.
        const auto searchFrom = std::lower_bound(movie->packetTimes.begin(), movie->packetTimes.end(), *shownAt - 1);
        const std::int64_t frame =
            firstJump(movie->frameBrightness, std::size_t(std::distance(movie->packetTimes.begin(), searchFrom)), 10.0);
        const std::int64_t sample = firstJump(sound->samples, std::size_t(std::max(0.0, *shownAt - 1) * 48000), 0.005);
        if (frame < 0 || std::size_t(frame) >= movie->packetTimes.size() || sample < 0) {
            state.SkipWithError("the event was not found in the movie or the sound");
            return;
        }
        const double videoDelay = movie->packetTimes[std::size_t(frame)] - *shownAt;
        const double audioDelay = double(sample) / 48000.0 - *unmutedAt;
        state.counters["videoDelayMs"] = videoDelay * 1000.0;
        state.counters["audioDelayMs"] = audioDelay * 1000.0;
        state.counters["avOffsetMs"] = (audioDelay - videoDelay) * 1000.0;
        state.counters["unmuteUncertaintyMs"] = (unmuteEnd - unmuteStart) * 500.0;
    }
}
BENCHMARK(BM_LiveTakeAVOffset)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vorlen
