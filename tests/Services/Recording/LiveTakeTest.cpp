#include "Services/Recording/RecordingEngine.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Export/ExportCommand.h"
#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/CameraCapture.h"
#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Capture/X11StillGrab.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Media/VideoReader.h"
#include "Platform/MediaTools.h"
#include "Platform/Process/FilledDisk.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureExclusions.h"
#include "Services/Recording/EventJournal.h"
#include "Services/Recording/TakeRecovery.h"
#include "TakeProbe.h"
#include "helpers/MachinePauseWatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace vorlen {
namespace {

using takeprobe::probeStream;

constexpr int kLiveRate = 30;

// What a take reports, less the note on pictures lost to a busy machine: a loaded test machine may add it to any take.
template <class Problem> std::vector<Problem> withoutBusyNote(std::vector<Problem> problems)
{
    std::erase_if(problems, [](const Problem& problem) {
        if constexpr (std::is_same_v<Problem, QString>) {
            return problem.startsWith(QStringLiteral("The computer was too busy to record every picture"));
        } else {
            return problem.errorDescription().startsWith(
                QStringLiteral("The computer was too busy to record every picture"));
        }
    });
    return problems;
}

// Whether each source a take opened is still open, so a rollback can be seen to release all of them.
struct OpenDevices {
    std::atomic<int> screen{0};
    std::atomic<int> systemAudio{0};
    std::atomic<int> microphone{0};
    std::atomic<int> camera{0};

    int total() const { return screen + systemAudio + microphone + camera; }
};

// Counts a source as open from a successful start to its stop.
class OpenMark {
public:
    explicit OpenMark(std::atomic<int>& open) : open_(open) {}
    Result<void> started(Result<void> result)
    {
        if (result) {
            isOpen_ = true;
            ++open_;
        }
        return result;
    }
    void stopped()
    {
        if (std::exchange(isOpen_, false)) {
            --open_;
        }
    }

private:
    std::atomic<int>& open_;
    bool isOpen_ = false;
};

class TrackedScreen final : public ScreenSource {
public:
    TrackedScreen(std::unique_ptr<ScreenSource> real, std::atomic<int>& open) : real_(std::move(real)), mark_(open) {}
    ~TrackedScreen() override { stop(); }
    Result<void> start(const ScreenSourceRequest& request, FrameHandler onFrame, StopHandler onStop) override
    {
        return mark_.started(real_->start(request, std::move(onFrame), std::move(onStop)));
    }
    void stop() override
    {
        real_->stop();
        mark_.stopped();
    }
    ScreenSourceCounters counters() const override { return real_->counters(); }

private:
    std::unique_ptr<ScreenSource> real_;
    OpenMark mark_;
};

class TrackedAudio final : public AudioCapture {
public:
    TrackedAudio(std::unique_ptr<AudioCapture> real, std::atomic<int>& open, bool failsToStart)
        : real_(std::move(real)), mark_(open), failsToStart_(failsToStart)
    {
    }
    ~TrackedAudio() override { stop(); }
    Result<void> start(AudioCaptureCallbacks callbacks) override
    {
        if (failsToStart_) {
            return Error::make(Error::Code::notFound, QStringLiteral("The microphone \u201cUSB\u201d is gone."));
        }
        return mark_.started(real_->start(std::move(callbacks)));
    }
    void stop() override
    {
        real_->stop();
        mark_.stopped();
    }
    QString description() const override { return real_->description(); }
    QString deviceID() const override { return real_->deviceID(); }
    int channels() const override { return real_->channels(); }
    double latencySeconds() const override { return real_->latencySeconds(); }
    double unstampedLatencySeconds() const override { return real_->unstampedLatencySeconds(); }

private:
    std::unique_ptr<AudioCapture> real_;
    OpenMark mark_;
    bool failsToStart_;
};

class TrackedCamera final : public CameraCapture {
public:
    TrackedCamera(std::unique_ptr<CameraCapture> real, std::atomic<int>& open) : real_(std::move(real)), mark_(open) {}
    ~TrackedCamera() override { stop(); }
    Result<void> start(CameraCaptureCallbacks callbacks) override
    {
        return mark_.started(real_->start(std::move(callbacks)));
    }
    void stop() override
    {
        real_->stop();
        mark_.stopped();
    }
    bool isDelivering() const override { return real_->isDelivering(); }
    QSize frameSize() const override { return real_->frameSize(); }
    double frameRate() const override { return real_->frameRate(); }
    QString description() const override { return real_->description(); }

private:
    std::unique_ptr<CameraCapture> real_;
    OpenMark mark_;
};

// A real take on a private X server (with a window manager) and a private PulseAudio daemon: the screen through
// the X11 grabber, the system audio from the default sink's monitor, the microphone, FFmpeg's lavfi test picture as
// the camera, and global input driven by xdotool.
class LiveTakeTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::XServer::Options options;
        options.windowManager = true;
        server_ = test::XServer::start(options, &skipReason_);
        if (server_) {
            pulse_ = test::PulseServer::start(&skipReason_);
        }
    }
    static void TearDownTestSuite()
    {
        pulse_.reset();
        server_.reset();
    }
    void SetUp() override
    {
        if (!server_ || !pulse_) {
            GTEST_SKIP() << skipReason_.toStdString();
        }
    }

    QString projects() const { return root_.filePath(QStringLiteral("Projects")); }

    // The whole first display, as the display picker makes it.
    CaptureTarget displayTarget() const
    {
        Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server_->display());
        EXPECT_TRUE(desktop);
        const std::vector<DesktopScreen> screens = desktop ? (*desktop)->screens() : std::vector<DesktopScreen>{};
        const ShareableContent content = shareableContent(screens, {});
        EXPECT_FALSE(content.displays.empty());
        CaptureTarget target = CaptureTarget::display(content.displays.front(), content.displays.size());
        target.name = QStringLiteral("Live");
        return target;
    }

    RecordingOptions optionsFor(const CaptureTarget& target) const
    {
        RecordingOptions options(target, projects());
        options.projectsFolder = projects();
        options.frameRate = kLiveRate;
        options.microphoneID = QStringLiteral("default");
        options.cameraID = QStringLiteral("test");
        return options;
    }

    // The desktop's real sources, each one tracked; `failing` names the one that will not start.
    RecordingSources sources(std::optional<RecordingStartStep> failing = std::nullopt)
    {
        RecordingSourceAddresses addresses;
        addresses.display = server_->display();
        addresses.soundServer = pulse_->address();
        addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
        addresses.buses.session = QStringLiteral("unix:path=/nonexistent/session_bus");
        RecordingSources sources = RecordingSources::x11(addresses);
        sources.secureFields = [] { return std::unique_ptr<SecureFieldProbe>(); };
        auto realScreen = sources.screen;
        sources.screen = [this, realScreen] {
            return std::unique_ptr<ScreenSource>(std::make_unique<TrackedScreen>(realScreen(), open_.screen));
        };
        auto realSystem = sources.systemAudio;
        sources.systemAudio = [this, realSystem,
                               failing](const QString& source) -> Result<std::unique_ptr<AudioCapture>> {
            Result<std::unique_ptr<AudioCapture>> real = realSystem(source);
            if (!real) {
                return real.error();
            }
            return std::unique_ptr<AudioCapture>(std::make_unique<TrackedAudio>(
                std::move(*real), open_.systemAudio, failing == RecordingStartStep::systemAudio));
        };
        auto realMicrophone = sources.microphone;
        sources.microphone = [this, realMicrophone, failing](const QString& id,
                                                             bool stereo) -> Result<std::unique_ptr<AudioCapture>> {
            Result<std::unique_ptr<AudioCapture>> real = realMicrophone(id, stereo);
            if (!real) {
                return real.error();
            }
            return std::unique_ptr<AudioCapture>(std::make_unique<TrackedAudio>(
                std::move(*real), open_.microphone, failing == RecordingStartStep::microphone));
        };
        sources.camera = [this, failing](const QString&, const QString&,
                                         int) -> Result<std::unique_ptr<CameraCapture>> {
            if (failing == RecordingStartStep::camera) {
                return Error::make(Error::Code::notFound,
                                   QStringLiteral("The camera \u201ctest\u201d is not connected."));
            }
            auto real = std::make_unique<FFmpegCameraCapture>(
                FFmpegCameraCapture::Source{QStringLiteral("lavfi"),
                                            QStringLiteral("testsrc2=size=320x240:rate=30,realtime"),
                                            {},
                                            QStringLiteral("Test Camera")});
            return std::unique_ptr<CameraCapture>(std::make_unique<TrackedCamera>(std::move(real), open_.camera));
        };
        return sources;
    }

    // The number of streams the sound server is recording from (its own loopbacks included).
    int recordingStreams() const
    {
        QString output;
        EXPECT_TRUE(pulse_->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")},
                                  &output));
        return int(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }

    bool xdotool(const QStringList& arguments) const { return server_->run(QStringLiteral("xdotool"), arguments); }

    // A take with every source into the projects folder on `disk`, its disk watched with `diskSpace`.
    std::unique_ptr<RecordingEngine> takeOn(const FilledDisk& disk, std::optional<DiskSpaceLimits> diskSpace)
    {
        const QString folder = disk.filePath(QStringLiteral("Projects"));
        RecordingOptions options = optionsFor(displayTarget());
        options.projectsFolder = folder;
        options.workFolder = TakeFolder::newWorkFolderPath(folder);
        CaptureSettings settings;
        settings.saving.projectsFolder = folder;
        RecordingEngine::Tuning tuning;
        tuning.diskSpace = diskSpace;
        Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, settings, tuning);
        EXPECT_TRUE(made) << made.error().message.toStdString();
        return made ? std::move(*made) : nullptr;
    }

    // Every file of the bundle plays from start to end (a full decode finds no damaged packet), and the export verb
    // turns the project into a movie of its length.
    void expectPlaysAndExports(const QString& bundle, double duration)
    {
        for (const char* name : {"screen.mov", "system.m4a", "mic.m4a", "camera.mov"}) {
            const QString file = QDir(bundle).filePath(QString::fromLatin1(name));
            if (!QFileInfo::exists(file)) {
                continue;
            }
            const mediatools::ToolRun decoded = mediatools::decodeToNull(file);
            EXPECT_EQ(decoded.status, 0) << name;
            EXPECT_TRUE(decoded.errors.isEmpty()) << name << ": " << decoded.errors.toStdString();
            EXPECT_TRUE(mediatools::probedSeconds(file)) << name;
        }
        const QString movie = root_.filePath(QStringLiteral("exported.mp4"));
        QStringList errors;
        ExportCommand::Output lines{[](const QString&) {}, [&errors](const QString& line) { errors.append(line); }};
        ExportCommand::Stop stop;
        ASSERT_EQ(
            ExportCommand::run({bundle, movie, QStringLiteral("--resolution"), QStringLiteral("720")}, lines, stop), 0)
            << errors.join(QLatin1Char('\n')).toStdString();
        const std::optional<double> exported = mediatools::probedSeconds(movie);
        ASSERT_TRUE(exported);
        EXPECT_NEAR(*exported, duration, 0.1);
        EXPECT_TRUE(mediatools::decodeToNull(movie).errors.isEmpty());
    }

    QTemporaryDir root_;
    OpenDevices open_;

    inline static std::unique_ptr<test::XServer> server_;
    inline static std::unique_ptr<test::PulseServer> pulse_;
    inline static QString skipReason_;
};

TEST_F(LiveTakeTest, RecordsScreenAudioCameraAndInputIntoABundle)
{
    const int streamsBefore = recordingStreams();
    CaptureSettings settings;
    settings.saving.projectsFolder = projects();
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(optionsFor(displayTarget()), settings);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    RecordingEngine& engine = **made;
    std::vector<CaptureError> problems;
    engine.onProblem = [&](const CaptureError& error) { problems.push_back(error); };

    const Result<void> started = engine.start(sources());
    ASSERT_TRUE(started) << started.error().message.toStdString();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_TRUE(engine.holdsSessionInhibitor());
    EXPECT_EQ(open_.total(), 4);
    EXPECT_GT(engine.startCallHost(), 0);
    // The pointer moves, a button is clicked and a key typed while the take runs.
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().hasStarted(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150")}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(test::waitUntil([&] {
        const ScreenCaptureCounters counters = engine.screenSession()->counters();
        return engine.writer().elapsed(hostTimeNow()) >= 2.0 && counters.systemAudioBuffers > 0 &&
               counters.microphoneBuffers > 0;
    }));

    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_FALSE(engine.holdsSessionInhibitor());
    EXPECT_EQ(open_.total(), 0);
    EXPECT_EQ(recordingStreams(), streamsBefore);
    problems = withoutBusyNote(problems);
    EXPECT_TRUE(problems.empty()) << problems.front().errorDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(engine.workFolder()));

    const QDir bundle(output->url);
    const std::optional<takeprobe::ProbedStream> screen = probeStream(bundle.filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1280);
    EXPECT_EQ(screen->height, 720);
    EXPECT_GE(screen->duration, 2.0);
    EXPECT_NEAR(screen->duration, output->writer.duration, 1.0 / kLiveRate + 1e-6);
    for (const char* name : {"system.m4a", "mic.m4a"}) {
        const std::optional<takeprobe::ProbedStream> audio = probeStream(bundle.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(audio) << name;
        EXPECT_EQ(audio->sampleRate, 48000) << name;
        // Both tracks end with the movie, within a frame.
        EXPECT_NEAR(audio->duration, screen->duration, 1.0 / kLiveRate + 1e-3) << name;
    }
    const std::optional<takeprobe::ProbedStream> camera = probeStream(bundle.filePath(QStringLiteral("camera.mov")));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->width, 320);
    ASSERT_TRUE(output->cameraOffset);

    const Result<Project> project = ProjectBundle::load(output->url);
    ASSERT_TRUE(project) << project.error().message.toStdString();
    ASSERT_TRUE(project->recording);
    EXPECT_EQ(project->recording->screenFile, "screen.mov");
    EXPECT_EQ(project->recording->microphoneFile, QStringLiteral("mic.m4a"));
    EXPECT_EQ(project->recording->cameraFile, QStringLiteral("camera.mov"));
    const Result<RecordingEvents> events = RecordingEvents::read(bundle.filePath(QStringLiteral("events.json")));
    ASSERT_TRUE(events) << events.error().message.toStdString();
    EXPECT_GT(events->cursor.size(), 30u);
    ASSERT_EQ(events->clicks.size(), 2u); // down and up
    // xdotool's pointer position, as a fraction of the 1280 x 720 display.
    EXPECT_NEAR(events->clicks.front().x, 200.0 / 1280.0, 1e-3);
    EXPECT_NEAR(events->clicks.front().y, 150.0 / 720.0, 1e-3);
    EXPECT_GE(events->keys.size(), 2u);
}

// A display take with "Hide Vorlen from recording" on and a window excluded by its title: this program's window,
// the excluded one and the chrome that shows up mid-take (the pill) are all on screen, yet every frame of the movie
// shows what lies under them: the red window under the excluded one, the wallpaper under the others.
TEST_F(LiveTakeTest, LeavesThisProgramAndTheExcludedWindowsOutOfEveryFrame)
{
    test::setWallpaper(server_->display(), Qt::darkGreen);
    const test::TestWindow under(server_->display(), QRect(100, 100, 400, 300), Qt::red, QStringLiteral("Editor"));
    test::TestWindow excluded(server_->display(), QRect(200, 200, 120, 100), Qt::blue, QStringLiteral("Clock"));
    excluded.setPID(std::uint32_t(::getpid()) + 2);
    test::TestWindow own(server_->display(), QRect(700, 100, 200, 150), Qt::magenta, QStringLiteral("Own"));
    own.setPID(std::uint32_t(::getpid()));
    const auto onScreen = [&](const QPoint& point, const QColor& color) {
        const Result<QImage> still = X11StillGrab::grab({0, QRect(point, QSize(1, 1)), 60}, false, server_->display());
        return still && QColor(still->pixel(0, 0)) == color;
    };
    ASSERT_TRUE(test::waitUntil([&] {
        return onScreen({260, 250}, Qt::blue) && onScreen({800, 175}, Qt::magenta) && onScreen({150, 150}, Qt::red);
    }));

    RecordingOptions options = optionsFor(displayTarget());
    options.cameraID.reset();
    options.microphoneID.reset();
    options.systemAudioSource = QStringLiteral("none");
    options.hideSelf = true;
    options.applyExclusions = true;
    CaptureSettings settings;
    settings.saving.projectsFolder = projects();
    settings.exclusions.excludedWindows = QStringLiteral("Clock");
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, settings);
    ASSERT_TRUE(made);
    RecordingEngine& engine = **made;
    const Result<void> started = engine.start(sources());
    ASSERT_TRUE(started) << started.error().message.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= 0.5; }));

    const test::TestWindow pill(server_->display(), QRect(560, 500, 160, 48), Qt::yellow, QStringLiteral("Pill"));
    CaptureExclusions::add(pill.id());
    ASSERT_TRUE(test::waitUntil([&] { return onScreen({640, 524}, Qt::yellow); }));
    excluded.fill(Qt::cyan);
    const double shownAt = engine.writer().elapsed(hostTimeNow());
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= shownAt + 1.0; }));
    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    CaptureExclusions::remove(pill.id());
    ASSERT_TRUE(output) << output.error().message.toStdString();

    Result<VideoReader> reader = VideoReader::open(QDir(output->url).filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(reader) << reader.error().message.toStdString();
    reader->setOutputSize(QSize(1280, 720));
    // Well inside each place, clear of the encoder's softened edges.
    const auto near = [](QRgb pixel, const QColor& color) {
        return std::abs(qRed(pixel) - color.red()) + std::abs(qGreen(pixel) - color.green()) +
                   std::abs(qBlue(pixel) - color.blue()) <
               90;
    };
    int frames = 0;
    while (true) {
        Result<std::optional<VideoFrame>> frame = reader->nextFrame();
        ASSERT_TRUE(frame) << frame.error().message.toStdString();
        if (!*frame) {
            break;
        }
        const QImage& image = (*frame)->image;
        ++frames;
        EXPECT_TRUE(near(image.pixel(260, 250), Qt::red)) << "frame " << frames << ": the excluded window";
        EXPECT_TRUE(near(image.pixel(800, 175), Qt::darkGreen)) << "frame " << frames << ": this program's window";
        EXPECT_TRUE(near(image.pixel(640, 524), Qt::darkGreen)) << "frame " << frames << ": the pill";
        EXPECT_TRUE(near(image.pixel(150, 150), Qt::red)) << "frame " << frames;
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GE(frames, kLiveRate);
    EXPECT_GT(engine.screenSession()->screenCounters().composed, 0);
}

// The recorded window closes mid-take: the engine says so at once, ends the take where the window went (not at
// the later stop, repeating its last picture) and keeps the reason with the saved take.
TEST_F(LiveTakeTest, AClosedWindowEndsTheTakeWhereItWent)
{
    auto window = std::make_unique<test::TestWindow>(server_->display(), QRect(100, 100, 320, 240), Qt::darkCyan,
                                                     QStringLiteral("Closing"));
    window->setPID(std::uint32_t(::getpid()) + 1);
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server_->display());
    ASSERT_TRUE(desktop);
    std::optional<WindowInfo> info;
    const ShareableContent content = shareableContent((*desktop)->screens(), {});
    ASSERT_FALSE(content.displays.empty());
    ASSERT_TRUE(test::waitUntil([&] {
        const ShareableContent listed = shareableContent((*desktop)->screens(), (*desktop)->windows());
        for (const WindowInfo& candidate : WindowInfo::onScreen(listed.windows, content.displays.front().frame.height(),
                                                                std::int32_t(::getpid()), false)) {
            if (candidate.title == QStringLiteral("Closing")) {
                info = candidate;
            }
        }
        return info.has_value();
    }));
    RecordingOptions options = optionsFor(CaptureTarget::window(*info, content.displays, 0));
    options.cameraID.reset();
    options.microphoneID.reset();
    options.systemAudioSource = QStringLiteral("none");
    CaptureSettings settings;
    settings.saving.projectsFolder = projects();
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, settings);
    ASSERT_TRUE(made);
    RecordingEngine& engine = **made;
    std::atomic<double> stoppedAt{0};
    engine.onStreamStopped = [&](const Error&) { stoppedAt = hostTimeNow(); };
    const Result<void> started = engine.start(sources());
    ASSERT_TRUE(started) << started.error().message.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= 1.0; }));

    window.reset();
    ASSERT_TRUE(test::waitUntil([&] { return stoppedAt.load() > 0; }));
    // The caller stops later; the take must not grow by that wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double recorded = engine.writer().elapsed(hostTimeNow());
    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_LT(output->writer.duration, recorded + 0.1);
    EXPECT_LT(recorded, engine.writer().elapsed(stoppedAt.load()) + 0.1);
    const std::vector<CaptureError> problems = withoutBusyNote(output->writer.captureErrors);
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems.back().errorDescription().contains(QStringLiteral("The window is no longer available.")))
        << problems.back().errorDescription().toStdString();
}

// The disk under the take fills up (another program writes to it): the take warns while there is time, stops
// itself with room to spare, and its files finish whole: the saved project plays and exports, and says why it is
// short.
TEST_F(LiveTakeTest, AFillingDiskWarnsThenEndsTheTakeWithWholeFiles)
{
    FilledDisk disk("size=160m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    // Warned 20 s ahead, so that a disk this small holds the warning level at the rate the capture's settings
    // predict (well under 2 MiB a second: 720p30 and the camera, with sound).
    DiskSpaceLimits limits;
    limits.warningSeconds = 20;
    std::unique_ptr<RecordingEngine> engine = takeOn(disk, limits);
    ASSERT_TRUE(engine);
    std::mutex mutex;
    std::vector<CaptureError> problems;
    std::atomic<bool> hasStopped{false};
    engine->onProblem = [&](const CaptureError& error) {
        const std::scoped_lock lock(mutex);
        problems.push_back(error);
    };
    engine->onStreamStopped = [&](const Error&) { hasStopped = true; };
    const auto noticed = [&] {
        const std::scoped_lock lock(mutex);
        return problems;
    };
    disk.fillLeaving(DiskSpaceGuard::warningBytes(limits, 2 << 20) + (8 << 20));
    const Result<void> started = engine->start(sources());
    ASSERT_TRUE(started) << started.error().message.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return engine->writer().elapsed(hostTimeNow()) >= 1.0; }));
    EXPECT_TRUE(noticed().empty());

    // A megabyte every tenth of a second, until the take gives up.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (!hasStopped) {
                disk.fillLeaving(disk.availableBytes() - (1 << 20));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return hasStopped.load();
        },
        std::chrono::milliseconds(60000)));
    const std::int64_t leftAtStop = disk.availableBytes();
    // The disk is looked at twice a second, so the filling may get a few steps past the reserve before the take
    // sees it; most of what is kept for finishing the take is still free.
    EXPECT_GT(leftAtStop, limits.floorBytes / 2) << "the take ran into the space kept for finishing it";
    const std::vector<CaptureError> seen = noticed();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[0].text.contains(QStringLiteral("is almost full: "))) << seen[0].text.toStdString();
    EXPECT_TRUE(seen.back().text.contains(QStringLiteral("stopped early"))) << seen.back().text.toStdString();

    const Result<RecordingOutput> output = engine->stop(hostTimeNow());
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(engine->workFolder()));
    const std::vector<CaptureError> saved = withoutBusyNote(output->writer.captureErrors);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved.back().text.contains(QStringLiteral("stopped early")));
    const QDir bundle(output->url);
    for (const char* name : {"screen.mov", "system.m4a", "mic.m4a", "camera.mov"}) {
        EXPECT_TRUE(QFileInfo::exists(bundle.filePath(QString::fromLatin1(name)))) << name;
    }
    for (const char* name : {"system.m4a", "mic.m4a"}) {
        const std::optional<double> length = mediatools::probedSeconds(bundle.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(length) << name;
        EXPECT_NEAR(*length, output->writer.duration, 1.0 / kLiveRate + 1e-3) << name;
    }
    expectPlaysAndExports(output->url, output->writer.duration);
}

// The disk fills faster than anything can look (the take's own watch is off here): the take fails and keeps its
// files as the failed writes cut them, and the recovered take plays and exports all the same.
TEST_F(LiveTakeTest, ATakeCutByAFullDiskIsRecoveredWhole)
{
    FilledDisk disk("size=48m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const test::MachinePauseWatch pauses;
    std::unique_ptr<RecordingEngine> engine = takeOn(disk, std::nullopt);
    ASSERT_TRUE(engine);
    std::atomic<bool> hasFailed{false};
    engine->onProblem = [&](const CaptureError& error) {
        if (error.kind == CaptureError::Kind::writerFailed) {
            hasFailed = true;
        }
    };
    const Result<void> started = engine->start(sources());
    ASSERT_TRUE(started) << started.error().message.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return engine->writer().elapsed(hostTimeNow()) >= 2.5; }));
    // Input in the last moments before the disk fills.
    xdotool({"mousemove", "300", "300"});
    xdotool({"click", "1"});
    xdotool({"key", "a"});
    disk.fill();
    const double full = hostTimeNow();
    const double recordedBeforeFull = engine->writer().elapsed(full);
    ASSERT_TRUE(test::waitUntil([&] { return hasFailed.load(); }, std::chrono::milliseconds(30000)));

    const QString workFolder = engine->workFolder();
    const Result<RecordingOutput> output = engine->stop(hostTimeNow());
    ASSERT_FALSE(output) << "a take that met a full disk was saved as whole";
    EXPECT_TRUE(output.error().message.contains(QStringLiteral("the disk is full")))
        << output.error().message.toStdString();
    ASSERT_TRUE(QDir(workFolder).exists());
    engine.reset();

    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    const Result<EventNormalizer::RawEvents> journal =
        EventJournal::read(QDir(workFolder).filePath(QString::fromLatin1(EventJournal::kFileName)));
    const Result<TakeManifest> manifest = TakeManifest::load(QDir(workFolder).filePath(TakeFolder::kManifestFile));
    ASSERT_TRUE(journal && manifest);
    const Result<RecordingOutput> recovered = TakeRecovery::recover(workFolder);
    ASSERT_TRUE(recovered) << recovered.error().message.toStdString();
    ASSERT_TRUE(recovered->project.recording);
    const RecordingInfo& recording = *recovered->project.recording;
    std::fprintf(stderr,
                 "Recorded %.3f s before the disk filled; the recovered take holds %.3f s, %lld clicks and %lld keys\n",
                 recordedBeforeFull, recording.duration, static_cast<long long>(recovered->eventCounts.clicks),
                 static_cast<long long>(recovered->eventCounts.keys));
    // What was written before the disk filled is kept, to within half a second (and the time the machine stood
    // still, whose pictures came all at once after it): the fragments in the making.
    const double allowed = 0.5 + pauses.pausedSeconds(full - recordedBeforeFull, full);
    EXPECT_GE(recording.duration, recordedBeforeFull - allowed) << "recorded " << recordedBeforeFull << " s";
    for (const char* name : {"system.m4a", "mic.m4a"}) {
        const std::optional<double> sound = mediatools::probedSeconds(QDir(recovered->url).filePath(name));
        ASSERT_TRUE(sound) << name;
        EXPECT_GE(*sound, recordedBeforeFull - allowed) << name << ", recorded " << recordedBeforeFull << " s";
    }
    ASSERT_TRUE(recording.frameCount && recording.repeatedFrames);
    EXPECT_NEAR(double(*recording.frameCount), recording.duration* kLiveRate, 1.0);
    // Every click and key of the journal that the movie reaches is in the project's events.
    const auto reached = [&](double host) { return manifest->timeline.clampedTimelineTime(host) < recording.duration; };
    EXPECT_EQ(std::count_if(journal->clicks.begin(), journal->clicks.end(),
                            [&](const EventNormalizer::RawClick& click) { return reached(click.t); }),
              recovered->eventCounts.clicks);
    EXPECT_EQ(std::count_if(journal->keys.begin(), journal->keys.end(),
                            [&](const EventNormalizer::RawKey& key) { return reached(key.t); }),
              recovered->eventCounts.keys);
    expectPlaysAndExports(recovered->url, recording.duration);
}

struct RollbackCase {
    const char* name;
    RecordingStartStep failing;
    // The words of the step in the message.
    const char* stepWords;
};

class LiveTakeRollbackTest : public LiveTakeTest, public testing::WithParamInterface<RollbackCase> {};

TEST_P(LiveTakeRollbackTest, AFailingStepReleasesWhatStartedAndLeavesNoTake)
{
    const int streamsBefore = recordingStreams();
    CaptureTarget target = displayTarget();
    if (GetParam().failing == RecordingStartStep::screenContent) {
        target.kind = CaptureTarget::Kind::window;
        target.windowID = 0x7fffff; // no such window
    }
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(optionsFor(target));
    ASSERT_TRUE(made);
    RecordingEngine& engine = **made;
    const QString workFolder = engine.workFolder();
    ASSERT_TRUE(QFileInfo::exists(workFolder));

    const Result<void> started = engine.start(sources(GetParam().failing));
    ASSERT_FALSE(started);
    EXPECT_EQ(engine.failedStartStep(), GetParam().failing);
    EXPECT_TRUE(started.error().message.contains(QString::fromLatin1(GetParam().stepWords)))
        << started.error().message.toStdString();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.holdsSessionInhibitor());
    EXPECT_EQ(open_.total(), 0);
    EXPECT_EQ(recordingStreams(), streamsBefore);
    EXPECT_FALSE(QFileInfo::exists(workFolder));
    EXPECT_TRUE(QDir(projects()).entryList({QStringLiteral("*.vorlen")}, QDir::Dirs).isEmpty());
    EXPECT_FALSE(engine.stop(hostTimeNow()));
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveTakeRollbackTest,
                         testing::Values(RollbackCase{"windowGone", RecordingStartStep::screenContent,
                                                      "reading the screen"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct MissingDeviceCase {
    const char* name;
    RecordingStartStep failing;
    // The warning's start and the file the take goes without.
    const char* warning;
    const char* missingFile;
};

class LiveTakeMissingDeviceTest : public LiveTakeTest, public testing::WithParamInterface<MissingDeviceCase> {};

// A machine without one of the devices still records the rest, and says what it left out.
TEST_P(LiveTakeMissingDeviceTest, IsLeftOutWithAWarningAndTheRestRecords)
{
    CaptureSettings settings;
    settings.saving.projectsFolder = projects();
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(optionsFor(displayTarget()), settings);
    ASSERT_TRUE(made);
    RecordingEngine& engine = **made;
    std::mutex problemsMutex;
    std::vector<CaptureError> problems;
    engine.onProblem = [&](const CaptureError& error) {
        const std::scoped_lock lock(problemsMutex);
        problems.push_back(error);
    };

    const Result<void> started = engine.start(sources(GetParam().failing));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    EXPECT_EQ(open_.total(), 3);
    {
        const std::scoped_lock lock(problemsMutex);
        ASSERT_FALSE(problems.empty());
        EXPECT_TRUE(problems.front().errorDescription().startsWith(QString::fromLatin1(GetParam().warning)))
            << problems.front().errorDescription().toStdString();
    }
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= 1.0; }));
    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_EQ(open_.total(), 0);
    ASSERT_FALSE(output->writer.captureErrors.empty());
    EXPECT_TRUE(
        output->writer.captureErrors.front().errorDescription().startsWith(QString::fromLatin1(GetParam().warning)));
    const QDir bundle(output->url);
    EXPECT_TRUE(QFileInfo::exists(bundle.filePath(QStringLiteral("screen.mov"))));
    EXPECT_FALSE(QFileInfo::exists(bundle.filePath(QString::fromLatin1(GetParam().missingFile))));
    for (const char* name : {"camera.mov", "system.m4a", "mic.m4a"}) {
        if (qstrcmp(name, GetParam().missingFile) != 0) {
            EXPECT_TRUE(QFileInfo::exists(bundle.filePath(QString::fromLatin1(name)))) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveTakeMissingDeviceTest,
                         testing::Values(MissingDeviceCase{"camera", RecordingStartStep::camera,
                                                           "The camera is not recorded: ", "camera.mov"},
                                         MissingDeviceCase{"systemAudio", RecordingStartStep::systemAudio,
                                                           "The system audio is not recorded: ", "system.m4a"},
                                         MissingDeviceCase{"microphone", RecordingStartStep::microphone,
                                                           "The microphone is not recorded: ", "mic.m4a"}),
                         [](const auto& row) { return std::string(row.param.name); });

// "Only this app" names a program that stopped playing before the take: the take says so and records none of the
// system audio, not every other program's sound under that program's name.
TEST_F(LiveTakeTest, AChosenProgramThatStoppedIsSaidAndNoOtherProgramIsRecorded)
{
    std::unique_ptr<QProcess> chosen = pulse_->playTone(QStringLiteral("Chosen Player"), 440, 60);
    const std::unique_ptr<QProcess> other = pulse_->playTone(QStringLiteral("Other Player"), 880, 60);
    ASSERT_TRUE(chosen && other);
    PulseAudioDevices devices(pulse_->address());
    ASSERT_TRUE(test::waitUntil([&] {
        const Result<AudioDeviceList> list = devices.list();
        return list && list->applicationAudio(QStringLiteral("Chosen Player")) &&
               list->applicationAudio(QStringLiteral("Other Player"));
    })) << "the players never showed";
    chosen->kill();
    chosen->waitForFinished();
    ASSERT_TRUE(test::waitUntil([&] {
        const Result<AudioDeviceList> list = devices.list();
        return list && !list->applicationAudio(QStringLiteral("Chosen Player"));
    }));

    RecordingOptions options = optionsFor(displayTarget());
    options.systemAudioSource = QStringLiteral("Chosen Player");
    CaptureSettings settings;
    settings.saving.projectsFolder = projects();
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, settings);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    RecordingEngine& engine = **made;
    std::mutex problemsMutex;
    std::vector<QString> problems;
    engine.onProblem = [&](const CaptureError& error) {
        const std::scoped_lock lock(problemsMutex);
        problems.push_back(error.errorDescription());
    };
    const Result<void> started = engine.start(sources());
    ASSERT_TRUE(started) << started.error().message.toStdString();
    const QString said =
        QStringLiteral("The system audio is not recorded: \u201CChosen Player\u201D plays no sound now.");
    {
        const std::scoped_lock lock(problemsMutex);
        EXPECT_NE(std::find(problems.begin(), problems.end(), said), problems.end())
            << (problems.empty() ? std::string("no warning") : problems.front().toStdString());
    }
    EXPECT_EQ(open_.systemAudio.load(), 0) << "another program's sound is being recorded";
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= 1.0; }));
    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(output->url).filePath(QStringLiteral("system.m4a"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(output->url).filePath(QStringLiteral("screen.mov"))));
    other->kill();
    other->waitForFinished();
}

// The display grows from 1280 x 720 to 1600 x 1200 mid-take: the take follows it, the movie keeps its 1280 x 720
// with the taller display whole in it between bars at the sides (not squeezed, not cut to its old corner), and the
// person is told at once and again with the saved take.
TEST(LiveTakeDisplayChangeTest, AGrownDisplayIsRecordedWholeWithItsAspectAndTheChangeIsTold)
{
    QString why;
    test::XServer::Options serverOptions;
    serverOptions.nested = true;
    const auto server = test::XServer::start(serverOptions, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);
    const ShareableContent content = shareableContent((*desktop)->screens(), {});
    ASSERT_EQ(content.displays.size(), 1u);
    Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open(server->display());
    ASSERT_TRUE(modes);
    const std::uint32_t displayID = content.displays.front().id;
    const std::vector<DisplayMode> all = (*modes)->modes(displayID);
    const auto larger = std::find_if(all.begin(), all.end(),
                                     [](const DisplayMode& mode) { return mode.width == 1600 && mode.height == 1200; });
    ASSERT_NE(larger, all.end()) << "Xephyr offers 1600 x 1200";
    test::TestWindow window(server->display(), QRect(0, 0, 1280, 720), Qt::white);

    const QTemporaryDir root;
    const QString projects = root.filePath(QStringLiteral("Projects"));
    RecordingOptions options(CaptureTarget::display(content.displays.front(), content.displays.size()), projects);
    options.projectsFolder = projects;
    options.frameRate = kLiveRate;
    options.systemAudioSource = QStringLiteral("none");
    options.recordEvents = false;
    CaptureSettings settings;
    settings.saving.projectsFolder = projects;
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, settings);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    RecordingEngine& engine = **made;
    std::mutex toldMutex;
    std::vector<QString> told;
    engine.onProblem = [&](const CaptureError& error) {
        const std::scoped_lock lock(toldMutex);
        told.push_back(error.errorDescription());
    };
    RecordingSourceAddresses addresses;
    addresses.display = server->display();
    addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
    addresses.buses.session = QStringLiteral("unix:path=/nonexistent/session_bus");
    const Result<void> started = engine.start(RecordingSources::x11(addresses));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= 1.0; }));

    ASSERT_TRUE((*modes)->apply(displayID, larger->id));
    window.moveResize(QRect(0, 0, 1600, 1200));
    window.fill(Qt::white);
    ASSERT_TRUE(test::waitUntil([&] {
        const std::scoped_lock lock(toldMutex);
        return !told.empty();
    }));
    const double changedAt = engine.writer().elapsed(hostTimeNow());
    ASSERT_TRUE(test::waitUntil([&] { return engine.writer().elapsed(hostTimeNow()) >= changedAt + 1.0; }));
    const Result<RecordingOutput> output = engine.stop(hostTimeNow());
    ASSERT_TRUE(output) << output.error().message.toStdString();

    const QString sentence = QStringLiteral("The recorded display changed from 1280 × 720 to 1600 × 1200 pixels during "
                                            "the recording: the recording keeps its first size and shows the display "
                                            "whole in it, its proportions kept.");
    {
        const std::scoped_lock lock(toldMutex);
        EXPECT_EQ(withoutBusyNote(told), std::vector<QString>{sentence});
    }
    const std::vector<CaptureError> problems = withoutBusyNote(output->writer.captureErrors);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front().errorDescription(), sentence);

    const QString movie = QDir(output->url).filePath(QStringLiteral("screen.mov"));
    const std::optional<takeprobe::ProbedStream> screen = probeStream(movie);
    ASSERT_TRUE(screen);
    EXPECT_EQ(QSize(screen->width, screen->height), QSize(1280, 720));
    Result<VideoReader> reader = VideoReader::open(movie);
    ASSERT_TRUE(reader) << reader.error().message.toStdString();
    const auto grey = [](const VideoFrame& frame, int x, int y) { return qGray(frame.image.pixel(x, y)); };
    // Before the change the white window fills the picture; after it, 1600 x 1200 at 0.6 is 960 x 720 from x 160.
    const Result<std::optional<VideoFrame>> before = reader->frameAt(0.5);
    ASSERT_TRUE(before && *before);
    for (const int x : {60, 640, 1220}) {
        EXPECT_GT(grey(**before, x, 360), 200) << "before, x " << x;
    }
    const Result<std::optional<VideoFrame>> after = reader->frameAt(output->writer.duration - 0.2);
    ASSERT_TRUE(after && *after);
    for (const int x : {60, 140, 1140, 1220}) {
        EXPECT_LT(grey(**after, x, 360), 40) << "bar at x " << x;
    }
    for (const QPoint point : {QPoint(180, 20), QPoint(640, 360), QPoint(1100, 700)}) {
        EXPECT_GT(grey(**after, point.x(), point.y()), 200) << "display at " << point.x() << "," << point.y();
    }
}

} // namespace
} // namespace vorlen
