#include "Services/Recording/RecordingEngine.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "KilledChild.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/MediaTools.h"
#include "Platform/Process/FilledDisk.h"
#include "Platform/WrittenMedia.h"
#include "Services/Recording/TakeProbe.h"
#include "Services/Recording/TakeRecovery.h"
#include "TakeFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using fixtures::displayTarget;
using takeprobe::probeStream;

// The scripted take: 30 fps frames and 10 ms audio buffers from host 1000 to 1003, paused from 1001 to 1002, so
// 2 s are recorded and the clip is cut at recording second 1. System audio has a hole at hosts 1000.4–1000.6.
// A bright frame and a loud audio buffer both sit at host 1002.5, recording 1.5 s.
constexpr double kEngineStart = 1000.0;
constexpr double kPauseHost = 1001.0;
constexpr double kResumeHost = 1002.0;
constexpr double kStopHost = 1003.0;
constexpr double kMarkHost = 1002.5;
constexpr int kEngineRate = 30;
constexpr int kEngineSampleRate = 48000;
constexpr int kBufferFrames = 480; // 10 ms

QImage engineSolidFrame(int grey)
{
    QImage image(QSize(64, 36), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(grey, grey, grey));
    return image;
}

CaptureAudioBuffer audioAt(double host, float value)
{
    auto samples = std::make_shared<std::vector<float>>(std::size_t(kBufferFrames) * 2, value);
    return CaptureAudioBuffer{host, kEngineSampleRate, 2, std::move(samples)};
}

// Sets the fake clock, feeds one host-ordered sample, and pauses or resumes when the script reaches that moment.
struct ScriptedSource {
    double now = 0;

    void feedTake(RecordingEngine& engine)
    {
        std::vector<double> frames;
        for (int i = 0; i < 3 * kEngineRate; ++i) {
            frames.push_back(kEngineStart + double(i) / kEngineRate);
        }
        std::vector<double> buffers;
        for (int k = 0; k < 300; ++k) {
            const double host = kEngineStart + k / 100.0;
            if (host < 1000.4 - 1e-9 || host >= 1000.6 - 1e-9) {
                buffers.push_back(host);
            }
        }
        bool paused = false;
        bool resumed = false;
        auto frame = frames.begin();
        auto buffer = buffers.begin();
        while (frame != frames.end() || buffer != buffers.end()) {
            const bool takeFrame = buffer == buffers.end() || (frame != frames.end() && *frame <= *buffer);
            const double host = takeFrame ? *frame : *buffer;
            now = host;
            if (!paused && host >= kPauseHost) {
                engine.pause(kPauseHost);
                paused = true;
            }
            if (!resumed && host >= kResumeHost) {
                engine.resume(kResumeHost);
                resumed = true;
            }
            const bool isMark = std::abs(host - kMarkHost) < 1e-9;
            if (takeFrame) {
                engine.appendVideo(CaptureVideoFrame{engineSolidFrame(isMark ? 220 : 40), host});
                ++frame;
            } else {
                engine.appendSystemAudio(audioAt(host, isMark ? 0.9f : 0.1f));
                ++buffer;
            }
        }
        now = kStopHost;
    }
};

class RecordingEngineTest : public fixtures::TakeTest {
protected:
    RecordingOptions optionsFor(const CaptureTarget& target) const
    {
        RecordingOptions options(target);
        options.frameRate = kEngineRate;
        options.projectsFolder = projects();
        options.workFolder = TakeFolder::newWorkFolderPath(projects());
        return options;
    }

    // `diskSpace`: the room the take leaves on its disk; by default the disk is not watched, so the tests of a full
    // disk meet it the way a take does when another program fills it faster than the take looks.
    std::unique_ptr<RecordingEngine> makeEngine(const RecordingOptions& options,
                                                std::optional<DiskSpaceLimits> diskSpace = std::nullopt)
    {
        RecordingEngine::Tuning tuning;
        tuning.hostClock = [this] { return source_.now; };
        tuning.realTimePacer = false;
        tuning.waitsForEncoder = true; // fed faster than real time
        tuning.diskSpace = diskSpace;
        Result<std::unique_ptr<RecordingEngine>> engine = RecordingEngine::create(options, tuning);
        EXPECT_TRUE(engine) << fixtures::describe(engine.error());
        if (!engine) {
            return nullptr;
        }
        (*engine)->onProblem = [this](const CaptureError& error) { problems_.push_back(error); };
        return std::move(*engine);
    }

    ScriptedSource source_;
    std::vector<CaptureError> problems_;
};

// The index of the first sample at or above `level`, or −1.
std::int64_t firstAbove(const std::vector<float>& samples, float level)
{
    const auto found = std::find_if(samples.begin(), samples.end(), [level](float s) { return s >= level; });
    return found == samples.end() ? -1 : std::int64_t(std::distance(samples.begin(), found));
}

TEST_F(RecordingEngineTest, ATakeWithAPauseAHoleAndEventsBecomesAnAlignedBundle)
{
    const RecordingOptions options = optionsFor(displayTarget());
    std::unique_ptr<RecordingEngine> engine = makeEngine(options);
    ASSERT_TRUE(engine);
    const QRectF area(0, 0, 1512, 982);
    engine->setCaptureRegion(area, 1.0);

    engine->appendCursor({1000.5, QPointF(756, 491), area, QStringLiteral("arrow")});
    engine->appendCursor({1001.5, QPointF(10, 10), area, std::nullopt}); // paused: left out
    engine->appendCursor({1002.25, QPointF(0, 982), area, std::nullopt});
    engine->appendClick({1000.7, QPointF(756, 491), area, 0, true});
    engine->appendClick({1000.8, QPointF(756, 491), area, 0, false});
    engine->appendKey({1002.6, 4, QStringLiteral("h"), 0, true});
    source_.feedTake(*engine);
    engine->flag(1002.9);

    // The manifest follows the take: the pause, the flag and the region are on disk before the stop.
    const Result<TakeManifest> live = TakeManifest::load(QDir(engine->workFolder()).filePath("take.json"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->timeline.resumeTimes(), std::vector<double>{1.0});
    EXPECT_EQ(live->flags, std::vector<double>{1002.9});
    EXPECT_EQ(live->captureRect, area);
    EXPECT_EQ(live->scale, 1.0);

    const QString workFolder = engine->workFolder();
    const Result<RecordingOutput> output = engine->stop(kStopHost);
    ASSERT_TRUE(output) << fixtures::describe(output.error());
    EXPECT_TRUE(engine->isFinished());
    EXPECT_TRUE(problems_.empty());
    EXPECT_FALSE(QDir(workFolder).exists());
    EXPECT_EQ(bundles().size(), 1);

    // The writer's real results: 60 slots of 30 fps, 2 s, the hole filled with silence.
    const FinishedTake& files = output->writer;
    EXPECT_EQ(files.frameCount, 60);
    EXPECT_DOUBLE_EQ(files.duration, 2.0);
    EXPECT_EQ(files.pixelWidth, 64);
    EXPECT_TRUE(files.captureErrors.empty());
    ASSERT_TRUE(files.stats["sourceFrames"] && files.stats["system"]);
    EXPECT_EQ(files.stats["sourceFrames"]->intValue(), 60);
    EXPECT_EQ((*files.stats["system"])["gaps"]->intValue(), 1);

    // The project loader reads the bundle back: one clip per recorded stretch.
    const Result<Project> project = ProjectBundle::load(output->url);
    ASSERT_TRUE(project) << fixtures::describe(project.error());
    EXPECT_EQ(*project, output->project);
    ASSERT_TRUE(project->recording);
    EXPECT_EQ(project->recording->duration, 2.0);
    EXPECT_EQ(project->recording->frameRate, kEngineRate);
    EXPECT_EQ(project->recording->systemAudioFile, QStringLiteral("system.m4a"));
    EXPECT_FALSE(project->recording->microphoneFile);
    EXPECT_EQ(project->recording->captureRect.rect(), area);
    EXPECT_EQ(project->recording->scale, 1.0);
    ASSERT_EQ(project->clips.size(), 2u);
    EXPECT_EQ(project->clips[0].sourceEnd, 1.0);
    EXPECT_EQ(project->clips[1].sourceStart, 1.0);
    EXPECT_EQ(project->clips[1].sourceEnd, 2.0);
    ASSERT_EQ(project->markers.size(), 1u);
    EXPECT_NEAR(project->markers[0].flagTime(), 1.9, 1e-9);

    // The probed files end together, and the bright frame and loud buffer of host 1002.5 meet at 1.5 s.
    const auto screen = probeStream(QDir(output->url).filePath("screen.mov"));
    const auto audio = probeStream(QDir(output->url).filePath("system.m4a"));
    ASSERT_TRUE(screen && audio);
    EXPECT_NEAR(screen->duration, 2.0, 1e-6);
    EXPECT_NEAR(double(audio->sampleCount) / audio->sampleRate, 2.0, 0.001);
    ASSERT_EQ(screen->frameBrightness.size(), 60u);
    const auto brightest = std::max_element(screen->frameBrightness.begin(), screen->frameBrightness.end());
    const double videoMark = double(std::distance(screen->frameBrightness.begin(), brightest)) / kEngineRate;
    const double audioMark = double(firstAbove(audio->samples, 0.5f)) / kEngineSampleRate;
    EXPECT_NEAR(videoMark, 1.5, 1e-9);
    EXPECT_NEAR(audioMark, 1.5, 0.001);
    // The hole (recording 0.4–0.6) is written silence; the tone goes on either side of it.
    EXPECT_NEAR(audio->samples[std::size_t(0.3 * kEngineSampleRate)], 0.1f, 1e-3);
    EXPECT_EQ(audio->samples[std::size_t(0.5 * kEngineSampleRate)], 0.0f);
    EXPECT_NEAR(audio->samples[std::size_t(0.7 * kEngineSampleRate)], 0.1f, 1e-3);

    // events.json in recording time, as fractions of the area from its top left; the paused sample is gone.
    const Result<RecordingEvents> events = RecordingEvents::read(QDir(output->url).filePath("events.json"));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->cursor.size(), 2u);
    EXPECT_EQ(events->cursor[0], (CursorSample{0.5, 0.5, 0.5, QStringLiteral("arrow")}));
    EXPECT_EQ(events->cursor[1], (CursorSample{1.25, 0.0, 0.0, std::nullopt}));
    ASSERT_EQ(events->clicks.size(), 2u);
    EXPECT_NEAR(events->clicks[0].t, 0.7, 1e-9);
    ASSERT_EQ(events->keys.size(), 1u);
    EXPECT_NEAR(events->keys[0].t, 1.6, 1e-9);
    EXPECT_EQ(output->eventCounts, (RecordingOutput::EventCounts{2, 2, 1}));
}

TEST_F(RecordingEngineTest, AFailingSaveKeepsTheWorkFolderAndLeavesNoBundle)
{
    RecordingOptions options = optionsFor(displayTarget());
    // A plain file where the projects folder should be stops even a privileged user.
    const QString blocker = root_.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writtenmedia::writeFile(blocker, "x"));
    options.projectsFolder = QDir(blocker).filePath(QStringLiteral("Projects"));
    std::unique_ptr<RecordingEngine> engine = makeEngine(options);
    ASSERT_TRUE(engine);
    const QRectF area = options.target.rect;
    engine->appendCursor({1000.5, QPointF(756, 491), area, QStringLiteral("arrow")});
    engine->appendKey({1002.6, 4, QStringLiteral("h"), 0, true});
    engine->appendZoomHold(1000.1, 1000.9);
    source_.feedTake(*engine);
    const QString workFolder = engine->workFolder();

    const Result<RecordingOutput> output = engine->stop(kStopHost);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().code, Error::Code::io);
    EXPECT_TRUE(output.error().message.contains(QStringLiteral("blocker"))) << output.error().message.toStdString();
    EXPECT_TRUE(engine->isFinished());
    for (const char* name : {"screen.mov", "system.m4a", "take.json", "input.json"}) {
        EXPECT_TRUE(QFileInfo(QDir(workFolder).filePath(QString::fromLatin1(name))).isFile()) << name;
    }
    EXPECT_TRUE(bundles().isEmpty());
    const Result<TakeManifest> manifest = TakeManifest::load(QDir(workFolder).filePath("take.json"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->state, TakeManifest::State::saveFailed);

    // Once the engine is gone and the way is clear, the kept take is offered and saved, pauses included.
    engine.reset();
    EXPECT_TRUE(QDir(workFolder).exists());
    ASSERT_TRUE(QFile::remove(blocker));
    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].hasScreenMovie);
    const Result<RecordingOutput> recovered = TakeRecovery::recover(found[0].workFolder);
    ASSERT_TRUE(recovered) << fixtures::describe(recovered.error());
    EXPECT_EQ(recovered->project.clips.size(), 2u);
    EXPECT_EQ(recovered->eventCounts, (RecordingOutput::EventCounts{1, 0, 1}));
    ASSERT_EQ(recovered->project.zooms.size(), 1u); // from the held zoom key: 0.1 + 0.3 to 0.9
    EXPECT_NEAR(recovered->project.zooms[0].start, 0.4, 1e-9);
    EXPECT_FALSE(QDir(workFolder).exists());
}

TEST_F(RecordingEngineTest, AMovieFailureIsReportedAtOnceAndTheTakeIsKept)
{
    std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget()));
    ASSERT_TRUE(engine);
    // A folder where the movie goes makes the first frame fail to open it.
    ASSERT_TRUE(QDir(engine->workFolder()).mkdir(QStringLiteral("screen.mov")));
    EXPECT_FALSE(engine->appendVideo(CaptureVideoFrame{engineSolidFrame(40), kEngineStart}));
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_EQ(problems_[0].kind, CaptureError::Kind::writerFailed);

    const QString workFolder = engine->workFolder();
    const Result<RecordingOutput> output = engine->stop(kEngineStart + 1);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message, problems_[0].errorDescription());
    EXPECT_TRUE(QDir(workFolder).exists());
    EXPECT_TRUE(bundles().isEmpty());
}

TEST_F(RecordingEngineTest, AFullDiskMidTakeIsReportedAndWhatWasWrittenIsRecovered)
{
    RecordingOptions options = optionsFor(displayTarget());
    options.systemAudioSource = QStringLiteral("none");
    std::unique_ptr<RecordingEngine> engine = makeEngine(options);
    ASSERT_TRUE(engine);
    std::atomic<int> failures{0};
    engine->onProblem = [&](const CaptureError&) { ++failures; };
    const QString workFolder = engine->workFolder();
    const auto frameAt = [](int slot) {
        return CaptureVideoFrame{engineSolidFrame(slot % 200), kEngineStart + double(slot) / kEngineRate};
    };
    // The first second's fragment must be on disk before the disk fills. The encoder holds frames back (a frame
    // thread per core and its look-ahead: more than a second of them on a large machine), so frames go on coming
    // until it is there.
    const QString movieFile = QDir(workFolder).filePath("screen.mov");
    const auto firstSecondOnDisk = [&] {
        const auto onDisk = probeStream(movieFile);
        return onDisk && onDisk->frameBrightness.size() >= std::size_t(kEngineRate);
    };
    int slot = 0;
    const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!firstSecondOnDisk() && std::chrono::steady_clock::now() < written) {
        if (slot < 20 * kEngineRate) {
            ASSERT_TRUE(engine->appendVideo(frameAt(slot)));
            ++slot;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        // No room beyond what the movie holds now: the next fragment no longer fits.
        const writtenmedia::FileSizeLimit limit(QFileInfo(movieFile).size() + 1);
        while (slot < 60 * kEngineRate && engine->appendVideo(frameAt(slot))) {
            ++slot;
        }
    }
    EXPECT_LT(slot, 60 * kEngineRate); // refused once the movie failed, long before the take ended
    // The writer's thread reports the failure; it may land just after the refused append returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (failures.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(failures.load(), 1);

    const Result<RecordingOutput> output = engine->stop(kEngineStart + 60);
    EXPECT_EQ(failures.load(), 1); // reported once, not again at the stop
    ASSERT_FALSE(output);
    EXPECT_TRUE(output.error().message.contains(QStringLiteral("screen.mov"))) << output.error().message.toStdString();
    EXPECT_TRUE(bundles().isEmpty());
    engine.reset();

    // With room again the kept take is saved from the fragments that reached the disk.
    const Result<RecordingOutput> recovered = TakeRecovery::recover(workFolder);
    ASSERT_TRUE(recovered) << fixtures::describe(recovered.error());
    ASSERT_TRUE(recovered->project.recording);
    EXPECT_GE(recovered->project.recording->duration, 1.0);
    const auto movie = probeStream(QDir(recovered->url).filePath("screen.mov"));
    ASSERT_TRUE(movie);
    EXPECT_GE(movie->frameBrightness.size(), std::size_t(kEngineRate));
}

// The disk fills while only the sound grows (a still screen writes almost nothing): the take ends at once with
// the track's failure, and the track keeps what it wrote, for recovery, instead of the take saving without it.
TEST_F(RecordingEngineTest, AFullDiskUnderTheSoundEndsTheTakeAndKeepsTheTrack)
{
    FilledDisk disk("size=8m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    RecordingOptions options = optionsFor(displayTarget());
    options.projectsFolder = disk.filePath(QStringLiteral("Projects"));
    options.workFolder = TakeFolder::newWorkFolderPath(disk.filePath(QStringLiteral("Projects")));
    std::unique_ptr<RecordingEngine> engine = makeEngine(options);
    ASSERT_TRUE(engine);
    std::atomic<int> failures{0};
    QString problem;
    engine->onProblem = [&](const CaptureError& error) {
        problem = error.text;
        ++failures;
    };
    const QString workFolder = engine->workFolder();
    const QString track = QDir(workFolder).filePath(QStringLiteral("system.m4a"));

    // 10 ms buffers and a frame every 30th of a second; true while the engine takes the sound.
    int buffer = 0;
    const auto feedUntil = [&](double endHost) {
        for (; kEngineStart + buffer / 100.0 < endHost; ++buffer) {
            const double host = kEngineStart + buffer / 100.0;
            source_.now = host;
            if (buffer % 3 == 0) {
                (void)engine->appendVideo(CaptureVideoFrame{engineSolidFrame(40), host});
            }
            if (!engine->appendSystemAudio(audioAt(host, float((buffer % 50) / 60.0)))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(feedUntil(kEngineStart + 3));
    const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (QFileInfo(track).size() == 0 && std::chrono::steady_clock::now() < written) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const qint64 before = QFileInfo(track).size();
    ASSERT_GT(before, 0);
    disk.fill();
    EXPECT_FALSE(feedUntil(kEngineStart + 600)) << "the sound ran on into a full disk";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (failures.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(failures.load(), 1);
    // The person is told why, not only that a write failed.
    EXPECT_TRUE(problem.contains(QStringLiteral("the disk is full"))) << problem.toStdString();

    const Result<RecordingOutput> output = engine->stop(source_.now);
    ASSERT_FALSE(output) << "a take whose sound failed was saved as complete";
    // On a busy computer the screen's writer may meet the full disk first; the take names the file that failed.
    const QString& message = output.error().message;
    EXPECT_TRUE(message.contains(QStringLiteral("the disk is full")) &&
                (message.contains(QStringLiteral("system.m4a")) || message.contains(QStringLiteral("screen.mov"))))
        << message.toStdString();
    EXPECT_TRUE(QDir(workFolder).exists());
    EXPECT_GE(QFileInfo(track).size(), before);
    engine.reset();

    // With room again the take is recovered with its sound.
    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    const Result<RecordingOutput> recovered = TakeRecovery::recover(workFolder);
    ASSERT_TRUE(recovered) << fixtures::describe(recovered.error());
    ASSERT_TRUE(recovered->project.recording);
    EXPECT_EQ(recovered->project.recording->systemAudioFile, QStringLiteral("system.m4a"));
    const auto sound = probeStream(QDir(recovered->url).filePath(QStringLiteral("system.m4a")));
    ASSERT_TRUE(sound);
    EXPECT_GE(sound->duration, 1.0);
}

// The disk fills while the take runs (here another program fills it): the person is warned while there is time,
// and when only the reserve is left the take stops itself there and is saved whole, saying why it ended early.
// A take of large pictures is planned at the rate its settings write from its first look, not at the minimum rate
// until its own rate is known: with ten seconds of that rate above the reserve, the card says about ten seconds
// (at the minimum rate it said more than a minute), and the take stops by itself at the reserve.
TEST_F(RecordingEngineTest, TheFirstWarningCountsTheRateTheCaptureWrites)
{
    FilledDisk disk("size=48m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    DiskSpaceLimits limits;
    limits.floorBytes = 1 << 20;
    limits.reserveSeconds = 2;
    limits.warningSeconds = 60;
    RecordingOptions options = optionsFor(displayTarget());
    options.frameRate = 60;
    options.projectsFolder = disk.filePath(QStringLiteral("Projects"));
    options.workFolder = TakeFolder::newWorkFolderPath(disk.filePath(QStringLiteral("Projects")));
    std::unique_ptr<RecordingEngine> engine = makeEngine(options, limits);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->writer().options().systemAudio);
    // H.264 1080p60 of a moving screen and 48 kHz stereo sound.
    const double rate = 1920.0 * 1080 * 60 * 0.1 / 8 + 48000 * 2 * 2;
    const std::int64_t reserve = DiskSpaceGuard::reserveBytes(limits, rate);
    disk.fillLeaving(reserve + std::int64_t(10 * rate));
    std::vector<QString> stopped;
    engine->onStreamStopped = [&](const Error& error) { stopped.push_back(error.message); };

    QImage picture(QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied);
    int buffer = 0;
    const auto feedUntil = [&](double endHost) {
        for (; kEngineStart + buffer / 100.0 < endHost - 1e-9; ++buffer) {
            const double host = kEngineStart + buffer / 100.0;
            source_.now = host;
            if (buffer % 2 == 0) {
                picture.fill(QColor(40 + buffer % 150, 60, 80));
                (void)engine->appendVideo(CaptureVideoFrame{picture, host});
            }
            if (!engine->appendSystemAudio(audioAt(host, float((buffer % 50) / 60.0)))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(feedUntil(kEngineStart + 1));
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_TRUE(problems_[0].text.contains(QStringLiteral("room for about 10 seconds more")) ||
                problems_[0].text.contains(QStringLiteral("room for about 9 seconds more")))
        << problems_[0].text.toStdString();

    disk.fillLeaving(reserve - (128 << 10));
    EXPECT_FALSE(feedUntil(kEngineStart + 3)) << "the take ran on into its reserve";
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_TRUE(stopped[0].contains(QStringLiteral("stopped early"))) << stopped[0].toStdString();
    const Result<RecordingOutput> output = engine->stop(source_.now + 1);
    ASSERT_TRUE(output) << fixtures::describe(output.error());
}

TEST_F(RecordingEngineTest, ADiskRunningLowWarnsThenEndsTheTakeBeforeItIsFull)
{
    FilledDisk disk("size=16m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    // The tiny test pictures write far less than the assumed rate, so the levels below are exact: the reserve is
    // 1 MiB + 2 s at 256 KiB/s, the warning 4 s of recording above it.
    DiskSpaceLimits limits;
    limits.floorBytes = 1 << 20;
    limits.minimumBytesPerSecond = 256 << 10;
    limits.reserveSeconds = 2;
    limits.warningSeconds = 4;
    const std::int64_t reserve = DiskSpaceGuard::reserveBytes(limits, 0);
    const std::int64_t warning = DiskSpaceGuard::warningBytes(limits, 0);
    ASSERT_EQ(reserve, (1 << 20) + (512 << 10));
    ASSERT_EQ(warning, reserve + (1 << 20));

    RecordingOptions options = optionsFor(displayTarget());
    options.projectsFolder = disk.filePath(QStringLiteral("Projects"));
    options.workFolder = TakeFolder::newWorkFolderPath(disk.filePath(QStringLiteral("Projects")));
    std::unique_ptr<RecordingEngine> engine = makeEngine(options, limits);
    ASSERT_TRUE(engine);
    std::vector<QString> stopped;
    engine->onStreamStopped = [&](const Error& error) { stopped.push_back(error.message); };

    // 10 ms buffers and a frame every 30th of a second, from host 1000; false once the engine refuses the sound.
    int buffer = 0;
    const auto feedUntil = [&](double endHost) {
        for (; kEngineStart + buffer / 100.0 < endHost - 1e-9; ++buffer) {
            const double host = kEngineStart + buffer / 100.0;
            source_.now = host;
            if (buffer % 3 == 0) {
                (void)engine->appendVideo(CaptureVideoFrame{engineSolidFrame(40 + buffer % 150), host});
            }
            if (!engine->appendSystemAudio(audioAt(host, float((buffer % 50) / 60.0)))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(feedUntil(kEngineStart + 2));
    EXPECT_TRUE(problems_.empty());

    disk.fillLeaving(warning - (256 << 10));
    ASSERT_TRUE(feedUntil(kEngineStart + 4)) << "a warning stopped the take";
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_EQ(problems_[0].kind, CaptureError::Kind::targetUnavailable);
    EXPECT_TRUE(problems_[0].text.contains(QStringLiteral("is almost full"))) << problems_[0].text.toStdString();
    EXPECT_TRUE(problems_[0].text.contains(options.projectsFolder->section(QLatin1Char('/'), -1)))
        << problems_[0].text.toStdString();
    EXPECT_TRUE(stopped.empty());

    disk.fillLeaving(reserve - (128 << 10));
    EXPECT_FALSE(feedUntil(kEngineStart + 30)) << "the take ran on into its reserve";
    const double stopHost = source_.now;
    EXPECT_LT(stopHost, kEngineStart + 5); // at the first look after the disk filled
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_TRUE(stopped[0].contains(QStringLiteral("stopped early"))) << stopped[0].toStdString();
    ASSERT_EQ(problems_.size(), 2u);
    EXPECT_EQ(problems_[1].text, stopped[0]);
    const std::int64_t leftWhileRecording = disk.availableBytes();
    EXPECT_GT(leftWhileRecording, reserve - (256 << 10)) << "the take wrote on after it stopped";

    // The person stops a moment later; nothing after the disk's stop was written.
    const Result<RecordingOutput> output = engine->stop(stopHost + 1);
    ASSERT_TRUE(output) << fixtures::describe(output.error());
    EXPECT_NEAR(output->writer.duration, stopHost - kEngineStart, 0.05);
    ASSERT_EQ(output->writer.captureErrors.size(), 1u);
    EXPECT_EQ(output->writer.captureErrors[0].text, stopped[0]);
    for (const QString& name : {QStringLiteral("screen.mov"), QStringLiteral("system.m4a")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = QDir(output->url).filePath(name);
        const mediatools::ToolRun decoded = mediatools::decodeToNull(file);
        EXPECT_EQ(decoded.status, 0);
        EXPECT_TRUE(decoded.errors.isEmpty()) << decoded.errors.toStdString();
        const std::optional<double> length = mediatools::probedSeconds(file);
        ASSERT_TRUE(length);
        EXPECT_NEAR(*length, output->writer.duration, 0.02);
    }
}

TEST_F(RecordingEngineTest, ATakeWithoutFramesLeavesNothing)
{
    std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget()));
    ASSERT_TRUE(engine);
    const QString workFolder = engine->workFolder();
    const Result<RecordingOutput> output = engine->stop(kEngineStart);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message, QStringLiteral("No screen frames were captured."));
    EXPECT_FALSE(QDir(workFolder).exists());
    EXPECT_TRUE(bundles().isEmpty());
    // A second stop is refused, not run again.
    EXPECT_FALSE(engine->stop(kEngineStart));
}

TEST_F(RecordingEngineTest, AbortDeletesTheTake)
{
    std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget()));
    ASSERT_TRUE(engine);
    source_.feedTake(*engine);
    const QString workFolder = engine->workFolder();
    engine->abort();
    EXPECT_TRUE(engine->isFinished());
    EXPECT_FALSE(QDir(workFolder).exists());
    EXPECT_TRUE(bundles().isEmpty());
}

TEST_F(RecordingEngineTest, ADroppedEngineLeavesItsTakeForRecovery)
{
    std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget()));
    ASSERT_TRUE(engine);
    source_.feedTake(*engine);
    engine.reset();
    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].hasScreenMovie);
    const Result<RecordingOutput> recovered = TakeRecovery::recover(found[0].workFolder);
    ASSERT_TRUE(recovered) << fixtures::describe(recovered.error());
    EXPECT_NEAR(recovered->project.recording->duration, 2.0, 1e-6);
}

// Without a pause or a flag nothing else would rewrite the manifest: a take that died then could place none of
// its events, since recovery would not know when its recording began.
TEST_F(RecordingEngineTest, TheFirstFrameReachesTheManifestWithoutAPause)
{
    std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget()));
    ASSERT_TRUE(engine);
    source_.now = kEngineStart;
    ASSERT_TRUE(engine->appendVideo(CaptureVideoFrame{engineSolidFrame(40), kEngineStart}));
    const QString manifest = QDir(engine->workFolder()).filePath(QStringLiteral("take.json"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<double> start;
    while (!start && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Result<TakeManifest> written = TakeManifest::load(manifest);
        start = written ? written->timeline.start : std::nullopt;
    }
    EXPECT_EQ(start, kEngineStart);
    engine->abort();
}

// The program dies mid-take (SIGKILL: nothing of its own runs). The input events it recorded more than a second
// before were on disk by then, so the recovered take has them, in the same events.json a stop would have written.
TEST_F(RecordingEngineTest, AKilledTakeIsRecoveredWithItsInputEvents)
{
    const RecordingOptions options = optionsFor(displayTarget());
    const QRectF area = options.target.rect;
    EventNormalizer::RawEvents recorded;
    recorded.cursor = {{1000.1, QPointF(756, 491), area, QStringLiteral("arrow")},
                       {1000.2, QPointF(0.1 + 0.2, 982), area, std::nullopt}};
    recorded.clicks = {{1000.3, QPointF(10, 20), area, 0, true}, {1000.35, QPointF(10, 20), area, 0, false}};
    recorded.keys = {{1000.5, 4, QStringLiteral("h"), 0, true}};
    recorded.zoomHolds = {{1000.1, 1000.9}};
    const QString journal = QDir(options.workFolder).filePath(QString::fromLatin1(EventJournal::kFileName));
    const QString screen = QDir(options.workFolder).filePath(QStringLiteral("screen.mov"));
    const QString frames = QDir(options.workFolder).filePath(QString::fromLatin1(FrameJournal::kFileName));

    // The recording process: the events, then the take's frames; it answers once the engine has put the events on
    // disk by itself and the movie's first second can be played, and is killed then.
    const KilledChild killed = runUntilKilled([&] {
        std::unique_ptr<RecordingEngine> engine = makeEngine(options);
        if (engine == nullptr) {
            return false;
        }
        for (const auto& sample : recorded.cursor) {
            engine->appendCursor(sample);
        }
        for (const auto& click : recorded.clicks) {
            engine->appendClick(click);
        }
        engine->appendKey(recorded.keys[0]);
        engine->appendZoomHold(1000.1, 1000.9);
        source_.feedTake(*engine);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        const auto isOnDisk = [&] {
            const Result<EventNormalizer::RawEvents> written = EventJournal::read(journal);
            const Result<MediaInfo> movie = probeMedia(screen);
            return written && *written == recorded && movie && !movie->videoTracks.empty() &&
                   std::max(movie->videoTracks[0].durationSeconds, movie->durationSeconds) >= 1.0 &&
                   QFileInfo(frames).size() > 0;
        };
        bool ready = false;
        while (!(ready = isOnDisk()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The engine is never destroyed: the process dies with the take running.
        (void)engine.release();
        return ready;
    });
    ASSERT_TRUE(killed.hasAnswered);
    ASSERT_TRUE(killed.isReady) << "the engine never put its events on disk";

    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].hasEvents);
    EXPECT_TRUE(found[0].hasSystemAudio);
    const Result<RecordingOutput> recovered = TakeRecovery::recover(found[0].workFolder);
    ASSERT_TRUE(recovered) << fixtures::describe(recovered.error());
    EXPECT_EQ(recovered->eventCounts, (RecordingOutput::EventCounts{2, 2, 1}));
    // Every slot of the grid is a frame of the movie, and the frame journal counted the repeats among them.
    const RecordingInfo& recording = *recovered->project.recording;
    ASSERT_TRUE(recording.frameCount && recording.repeatedFrames);
    EXPECT_NEAR(double(*recording.frameCount), recording.duration* recording.frameRate, 1e-6);
    EXPECT_LE(*recording.repeatedFrames, *recording.frameCount);
    ASSERT_EQ(recovered->project.zooms.size(), 1u); // the held zoom key: 0.1 + 0.3 to 0.9
    EXPECT_NEAR(recovered->project.zooms[0].start, 0.4, 1e-9);

    // Byte for byte what the stop writes from the same events, timeline and length.
    const QString expected = root_.filePath(QStringLiteral("expected.json"));
    ASSERT_TRUE(EventNormalizer::build(recorded.cursor, recorded.clicks, recorded.keys, recovered->writer.timeline,
                                       recovered->writer.duration)
                    .save(expected));
    QFile written(QDir(recovered->url).filePath(QStringLiteral("events.json")));
    QFile wanted(expected);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && wanted.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), wanted.readAll());
}

// A camera that recorded a short movie of its own, starting `offset` seconds into the take.
class FakeCamera : public CameraFileRecorder {
public:
    FakeCamera(QString path, Result<std::optional<CameraFile>, CaptureError> answer, bool* cancelled)
        : path_(std::move(path)), answer_(std::move(answer)), cancelled_(cancelled)
    {
    }
    Result<std::optional<CameraFile>, CaptureError> finish(double) override
    {
        fixtures::MovieSpec spec;
        spec.video->frameRateNumerator = 1;
        spec.video->frameCount = 1;
        EXPECT_TRUE(fixtures::writeTestMovie(path_, spec));
        return answer_;
    }
    void cancel() override { *cancelled_ = true; }

private:
    QString path_;
    Result<std::optional<CameraFile>, CaptureError> answer_;
    bool* cancelled_;
};

TEST_F(RecordingEngineTest, TheCameraFileJoinsTheBundleOrItsFailureIsReported)
{
    {
        std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget()));
        ASSERT_TRUE(engine);
        bool cancelled = false;
        const QString path = engine->cameraFilePath();
        engine->attachCamera(
            std::make_unique<FakeCamera>(path, std::optional<CameraFile>(CameraFile{path, 0.25}), &cancelled));
        source_.feedTake(*engine);
        const Result<RecordingOutput> output = engine->stop(kStopHost);
        ASSERT_TRUE(output) << fixtures::describe(output.error());
        EXPECT_EQ(output->cameraOffset, 0.25);
        ASSERT_TRUE(output->project.recording);
        EXPECT_EQ(output->project.recording->cameraFile, QStringLiteral("camera.mov"));
        EXPECT_TRUE(QFileInfo(QDir(output->url).filePath("camera.mov")).isFile());
        EXPECT_FALSE(cancelled);
    }
    {
        std::unique_ptr<RecordingEngine> engine = makeEngine(optionsFor(displayTarget(QStringLiteral("Other"))));
        ASSERT_TRUE(engine);
        bool cancelled = false;
        const CaptureError lost = CaptureError::writerFailed(QStringLiteral("the camera file could not be completed"));
        engine->attachCamera(std::make_unique<FakeCamera>(engine->cameraFilePath(), lost, &cancelled));
        source_.feedTake(*engine);
        const Result<RecordingOutput> output = engine->stop(kStopHost);
        ASSERT_TRUE(output) << fixtures::describe(output.error());
        EXPECT_FALSE(output->cameraOffset);
        EXPECT_FALSE(output->project.recording->cameraFile);
        EXPECT_EQ(output->writer.captureErrors, std::vector<CaptureError>{lost});
        EXPECT_EQ(problems_, std::vector<CaptureError>{lost});
    }
}

} // namespace
} // namespace vorlen
