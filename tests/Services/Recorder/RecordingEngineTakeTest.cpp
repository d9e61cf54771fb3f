#include "Services/Recorder/RecordingEngineTake.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedPrefsFile.h"
#include "Platform/Capture/DesktopInfo.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Process/FilledDisk.h"
#include "Platform/WrittenMedia.h"
#include "RecorderFakes.h"
#include "Services/Recorder/RecorderController.h"
#include "Services/Recording/TakeFolder.h"
#include "Services/Recording/TakeRecovery.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

namespace vorlen::recorderfakes {
namespace {

constexpr int kEngineTakeRate = 30;

// One 64 x 36 display, as a desktop would list it.
class EngineTakeDesktop final : public DesktopInfo {
public:
    std::vector<DesktopWindow> windows() override { return {}; }
    std::optional<QRect> frameOf(std::uint32_t) override { return std::nullopt; }
    std::vector<DesktopScreen> screens() override
    {
        DesktopScreen screen;
        screen.displayID = 1;
        screen.name = QStringLiteral("Display");
        screen.pixelRect = QRect(0, 0, 64, 36);
        screen.workArea = screen.pixelRect;
        screen.isPrimary = true;
        return {screen};
    }
};

// A screen source the test drives by hand: it keeps the handlers the engine gives it.
class EngineTakeScreen final : public ScreenSource {
public:
    struct Handlers {
        FrameHandler onFrame;
        StopHandler onStop;
        std::int64_t streamGaps = 0; // pictures the desktop numbered that never reached it (Wayland)
        std::int64_t idleWhileBusy = 0;
    };
    explicit EngineTakeScreen(std::shared_ptr<Handlers> handlers) : handlers_(std::move(handlers)) {}
    Result<void> start(const ScreenSourceRequest&, FrameHandler onFrame, StopHandler onStop) override
    {
        handlers_->onFrame = std::move(onFrame);
        handlers_->onStop = std::move(onStop);
        return {};
    }
    void stop() override
    {
        handlers_->onFrame = nullptr;
        handlers_->onStop = nullptr;
    }
    ScreenSourceCounters counters() const override
    {
        ScreenSourceCounters counters;
        counters.streamGaps = handlers_->streamGaps;
        counters.idleWhileBusy = handlers_->idleWhileBusy;
        return counters;
    }

private:
    std::shared_ptr<Handlers> handlers_;
};

// A headless controller over real recording engines, fed by the test through the engine each take makes. The
// controller's virtual clock is the engines' host clock, so the frames' times and the stop time agree.
class RecordingEngineTakeTest : public testing::Test {
protected:
    RecordingEngineTakeTest()
    {
        engines_.tuning.hostClock = [this] { return clock_.now(); };
        engines_.tuning.realTimePacer = false;
        engines_.tuning.waitsForEncoder = true;
        engines_.startSources = [this](RecordingEngine& engine) {
            live_ = &engine;
            return Result<void>();
        };
        controller_ = std::make_unique<RecorderController>(
            RecorderServices{clock_, engines_, desktop_, pickers_, chrome_, alerts_, sounds_}, true);
        controller_->optionsProvider = [this](const CaptureTarget& target, bool) {
            RecordingOptions options(target);
            options.frameRate = kEngineTakeRate;
            options.systemAudioSource = QStringLiteral("none");
            options.recordEvents = false;
            options.projectsFolder = savedInto_;
            options.workFolder = TakeFolder::newWorkFolderPath(projects());
            return options;
        };
        controller_->onRecordingSaved = [this](const QString& url) { saved_ = url; };
        controller_->onRecordingFailed = [this](const Error& error) { failed_ = error; };
    }
    ~RecordingEngineTakeTest() override { controller_.reset(); }

    QString projects() const { return root_.filePath(QStringLiteral("Projects")); }

    // Runs queued answers and posted work until `done` holds; fails after a generous time.
    template <class Done> bool waitFor(Done done)
    {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock_.settle();
        }
        return done();
    }

    void startTake()
    {
        CaptureTarget target;
        target.rect = QRectF(0, 0, 64, 36);
        target.displayID = 1;
        target.name = QStringLiteral("Display");
        controller_->startRecording(target);
        clock_.settle();
        ASSERT_TRUE(waitFor([this] { return controller_->isRecording(); }));
        ASSERT_NE(live_, nullptr);
    }

    // One frame per slot from now on, the clock moving with them; false once the engine refuses one.
    bool feed(int frames)
    {
        QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < frames; ++i) {
            image.fill(QColor(i % 200, 40, 40));
            if (!live_->appendVideo(CaptureVideoFrame{image, clock_.now()})) {
                return false;
            }
            clock_.advance(1.0 / kEngineTakeRate);
        }
        return true;
    }

    QTemporaryDir root_;
    ScopedPrefsFile prefs_;
    QString savedInto_ = root_.filePath(QStringLiteral("Projects"));
    EventLog log_;
    VirtualClock clock_;
    RecordingEngineTakeFactory engines_;
    FakeDesktop desktop_{log_, clock_};
    FakePickers pickers_{log_};
    FakeChrome chrome_{log_};
    FakeAlerts alerts_{log_};
    FakeSounds sounds_{log_};
    RecordingEngine* live_ = nullptr;
    std::optional<QString> saved_;
    std::optional<Error> failed_;
    std::unique_ptr<RecorderController> controller_;
};

TEST_F(RecordingEngineTakeTest, ATakeIsSavedAsABundle)
{
    startTake();
    ASSERT_TRUE(feed(2 * kEngineTakeRate));
    controller_->togglePause();
    clock_.advance(5);
    controller_->togglePause();
    ASSERT_TRUE(feed(kEngineTakeRate));
    EXPECT_NEAR(controller_->pill()->elapsed(), 3.0, 1.0 / kEngineTakeRate + 1e-9);
    controller_->stopRecording();
    ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
    ASSERT_TRUE(saved_) << failed_->message.toStdString();
    EXPECT_TRUE(QFileInfo(*saved_).isDir());
    EXPECT_EQ(controller_->state(), RecorderController::State::idle);
    EXPECT_TRUE(TakeRecovery::interruptedTakes(projects()).empty());
}

// The display goes and no event loop runs again: the take is saved before finishTakeNow() returns, whether its
// save had not begun or was already running on its pool thread, and is answered once.
TEST_F(RecordingEngineTakeTest, ATakeIsSavedWithoutTheMainLoop)
{
    int saves = 0;
    controller_->onRecordingSaved = [this, &saves](const QString& url) {
        saved_ = url;
        ++saves;
    };
    for (const bool wasSaving : {false, true}) {
        SCOPED_TRACE(wasSaving ? "its save running" : "its save not begun");
        saved_.reset();
        saves = 0;
        startTake();
        ASSERT_TRUE(feed(kEngineTakeRate));
        if (wasSaving) {
            controller_->stopRecording();
            clock_.settle();
        }
        controller_->finishTakeNow();
        ASSERT_TRUE(saved_) << (failed_ ? failed_->message.toStdString() : std::string("no answer"));
        EXPECT_EQ(controller_->state(), RecorderController::State::idle);
        const Result<Project> project = ProjectBundle::load(*saved_);
        ASSERT_TRUE(project);
        ASSERT_TRUE(project->recording);
        EXPECT_EQ(project->recording->frameCount, kEngineTakeRate);
        EXPECT_TRUE(TakeRecovery::interruptedTakes(projects()).empty());
        QCoreApplication::processEvents();
        clock_.settle();
        EXPECT_EQ(saves, 1);
    }
}

TEST_F(RecordingEngineTakeTest, AFailedSaveKeepsTheTakeForRecovery)
{
    // A plain file where the bundle should go stops even a privileged user.
    const QString blocker = root_.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writtenmedia::writeFile(blocker, "x"));
    savedInto_ = QDir(blocker).filePath(QStringLiteral("Projects"));
    std::optional<QString> offered;
    controller_->onTakeKept = [&offered](const QString& folder) { offered = folder; };
    startTake();
    ASSERT_TRUE(feed(kEngineTakeRate));
    controller_->stopRecording();
    ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
    ASSERT_TRUE(failed_);
    ASSERT_TRUE(controller_->lastKeptFolder);
    // Once told, the user is offered the take at once.
    EXPECT_EQ(offered, controller_->lastKeptFolder);
    EXPECT_TRUE(failed_->message.contains(QStringLiteral("will be offered for recovery")))
        << failed_->message.toStdString();
    EXPECT_TRUE(QDir(*controller_->lastKeptFolder).exists());
    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(QFileInfo(found[0].workFolder).canonicalFilePath(),
              QFileInfo(*controller_->lastKeptFolder).canonicalFilePath());
}

TEST_F(RecordingEngineTakeTest, AFullDiskEndsTheTakeAndKeepsWhatWasWritten)
{
    startTake();
    ASSERT_TRUE(feed(2 * kEngineTakeRate));
    const QString workFolder = live_->workFolder();
    {
        // No room beyond what the movie holds now: the next fragment no longer fits.
        const writtenmedia::FileSizeLimit limit(QFileInfo(QDir(workFolder).filePath("screen.mov")).size() + 1);
        EXPECT_FALSE(feed(60 * kEngineTakeRate));
    }
    ASSERT_TRUE(waitFor([this] { return failed_.has_value(); }));
    EXPECT_TRUE(failed_->message.startsWith(QStringLiteral("Could not write the recording: ")))
        << failed_->message.toStdString();
    EXPECT_EQ(controller_->lastKeptFolder, workFolder);
    EXPECT_TRUE(QDir(workFolder).exists());
    EXPECT_EQ(controller_->state(), RecorderController::State::idle);
}

// The recorded window closes: the take ends by itself where the picture ended, is saved, and says why; the
// warning reached the pill while the take ran.
TEST_F(RecordingEngineTakeTest, ASourceThatStopsEndsTheTakeWithItsReason)
{
    auto screen = std::make_shared<EngineTakeScreen::Handlers>();
    engines_.startSources = [this, screen](RecordingEngine& engine) {
        live_ = &engine;
        RecordingSources sources;
        sources.desktop = [] { return Result<std::unique_ptr<DesktopInfo>>(std::make_unique<EngineTakeDesktop>()); };
        sources.screen = [screen] { return std::unique_ptr<ScreenSource>(std::make_unique<EngineTakeScreen>(screen)); };
        return engine.start(std::move(sources));
    };
    startTake();
    ASSERT_TRUE(screen->onFrame);
    QImage image(64, 36, QImage::Format_RGB32);
    for (int i = 0; i < kEngineTakeRate; ++i) {
        image.fill(QColor(i * 5, 40, 40));
        screen->onFrame(ScreenFrame{ScreenFrame::Status::complete, image.copy(), clock_.now()});
        clock_.advance(1.0 / kEngineTakeRate);
    }
    PillModel* pill = controller_->pill();
    ASSERT_NE(pill, nullptr);
    QStringList shown;
    pill->onChange = [pill, &shown] { shown = pill->warnings(); };
    screen->onStop(Error::make(Error::Code::notFound, QStringLiteral("The window is no longer available.")));
    // Whatever the stop waits for, the take holds only what the window showed.
    clock_.advance(5);
    ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
    ASSERT_TRUE(saved_) << failed_->message.toStdString();
    const QString reason = QStringLiteral("The recording ended early: The window is no longer available.");
    EXPECT_EQ(shown, QStringList{reason});
    EXPECT_EQ(controller_->lastWarnings, QStringList{reason});
    const Result<Project> project = ProjectBundle::load(*saved_);
    ASSERT_TRUE(project);
    ASSERT_TRUE(project->recording);
    EXPECT_NEAR(project->recording->duration, 1.0, 2.0 / kEngineTakeRate);
}

// A take whose screen source could not keep up: once more than a few of its slots repeat the picture before them
// while the screen changed (more than 5 % of the frames and more than a second of them), what the person reads after
// the save says so. A screen that was still as long repeats as many slots, and nobody is told of a fault. A picture
// the desktop numbered and the take never got is as lost as a slot missed; slots without a new picture while the
// machine was overloaded (Wayland, where the desktop sends pictures only of changes) are told as what may have been
// lost.
TEST_F(RecordingEngineTakeTest, ATakeThatLostPicturesSaysSoAfterTheSave)
{
    constexpr int kLostPicturesTakeSeconds = 8;
    struct Row {
        const char* name;
        std::int64_t gaps; // slots without a new picture
        // The screen did not change in them: idle slots, one run of them; or it did: one slot in four, each picture
        // after one holds two changes.
        bool isStill;
        std::int64_t streamGaps;
        std::int64_t idleWhileBusy;
        std::int64_t counted;
        const char* told;
    };
    const char* const tooBusy = "too busy to record every picture: 40 of";
    for (const Row row :
         {Row{"lost while changing", 40, false, 0, 0, 40, tooBusy}, Row{"a few lost", 25, false, 0, 0, 25, nullptr},
          Row{"a still screen", 40, true, 0, 0, 0, nullptr},
          Row{"numbered but never reached", 0, false, 40, 0, 40, tooBusy},
          Row{"idle while the machine was overloaded", 40, true, 0, 40, 0,
              "too busy for the desktop to hand over every picture: 40 of"},
          Row{"a little idle while overloaded", 25, true, 0, 25, 0, nullptr}}) {
        auto screen = std::make_shared<EngineTakeScreen::Handlers>();
        engines_.startSources = [this, screen](RecordingEngine& engine) {
            live_ = &engine;
            RecordingSources sources;
            sources.desktop = [] {
                return Result<std::unique_ptr<DesktopInfo>>(std::make_unique<EngineTakeDesktop>());
            };
            sources.screen = [screen] {
                return std::unique_ptr<ScreenSource>(std::make_unique<EngineTakeScreen>(screen));
            };
            return engine.start(std::move(sources));
        };
        saved_.reset();
        startTake();
        ASSERT_TRUE(screen->onFrame);
        QImage image(64, 36, QImage::Format_RGB32);
        std::int64_t gaps = 0;
        std::int64_t changes = 1;
        for (int i = 0; i < kLostPicturesTakeSeconds * kEngineTakeRate; ++i) {
            const bool isGap = row.isStill ? i >= kEngineTakeRate && gaps < row.gaps : i % 4 == 2 && gaps < row.gaps;
            if (isGap) {
                ++gaps;
                if (row.isStill) {
                    screen->onFrame(ScreenFrame{ScreenFrame::Status::idle, QImage(), clock_.now()});
                } else {
                    ++changes; // a picture the source missed
                }
            } else {
                image.fill(QColor(i % 200, 40, 40));
                screen->onFrame(ScreenFrame{ScreenFrame::Status::complete, image.copy(), clock_.now(), changes});
                changes = 1;
            }
            clock_.advance(1.0 / kEngineTakeRate);
        }
        screen->streamGaps = row.streamGaps;
        screen->idleWhileBusy = row.idleWhileBusy;
        controller_->stopRecording();
        ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
        ASSERT_TRUE(saved_) << failed_->message.toStdString();
        const QString told = controller_->lastWarnings.join(QLatin1Char('\n'));
        if (row.told == nullptr) {
            EXPECT_FALSE(told.contains(QStringLiteral("too busy"))) << row.name << ": " << told.toStdString();
        } else {
            EXPECT_TRUE(told.contains(QString::fromLatin1(row.told))) << row.name << ": " << told.toStdString();
        }
        // The project keeps the count, so the editor can say it again.
        const Result<Project> project = ProjectBundle::load(*saved_);
        ASSERT_TRUE(project);
        ASSERT_TRUE(project->recording);
        EXPECT_EQ(project->recording->repeatedFrames, row.counted) << row.name;
        ASSERT_TRUE(project->recording->frameCount);
        EXPECT_GE(*project->recording->frameCount, kLostPicturesTakeSeconds * kEngineTakeRate - 1) << row.name;
    }
}

// The disk fills under a take: the pill warns while there is time, says the shorter time left in the same warning
// when the disk fills faster than the take writes, then the take ends itself before the disk is full and is saved,
// and what the person reads after the save says why it is short.
TEST_F(RecordingEngineTakeTest, ADiskRunningLowWarnsOnThePillThenEndsAndSavesTheTake)
{
    FilledDisk disk("size=16m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    DiskSpaceLimits limits;
    limits.floorBytes = 1 << 20;
    limits.minimumBytesPerSecond = 256 << 10;
    limits.reserveSeconds = 2;
    limits.warningSeconds = 4;
    limits.correctionSeconds = 0.5;
    engines_.tuning.diskSpace = limits;
    const QString folder = disk.filePath(QStringLiteral("Projects"));
    controller_->optionsProvider = [folder](const CaptureTarget& target, bool) {
        RecordingOptions options(target);
        options.frameRate = kEngineTakeRate;
        options.systemAudioSource = QStringLiteral("none");
        options.recordEvents = false;
        options.projectsFolder = folder;
        options.workFolder = TakeFolder::newWorkFolderPath(folder);
        return options;
    };
    startTake();
    ASSERT_TRUE(feed(kEngineTakeRate));
    PillModel* pill = controller_->pill();
    ASSERT_NE(pill, nullptr);

    disk.fillLeaving(DiskSpaceGuard::warningBytes(limits, 0) - (256 << 10));
    ASSERT_TRUE(feed(kEngineTakeRate));
    ASSERT_TRUE(waitFor([pill] { return !pill->warnings().isEmpty(); }));
    EXPECT_TRUE(pill->warnings().front().contains(QStringLiteral("is almost full")))
        << pill->warnings().front().toStdString();
    EXPECT_TRUE(controller_->isRecording());

    // About a second and a quarter left where three were said.
    const QString first = pill->warnings().front();
    disk.fillLeaving(DiskSpaceGuard::reserveBytes(limits, 0) + (320 << 10));
    ASSERT_TRUE(feed(kEngineTakeRate / 2));
    ASSERT_TRUE(waitFor([pill, first] { return pill->warnings().front() != first; }));
    ASSERT_EQ(pill->warnings().size(), 1) << pill->warnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(pill->warnings().front().contains(QStringLiteral("room for about 1 second more")))
        << first.toStdString() << " then " << pill->warnings().front().toStdString();
    EXPECT_TRUE(controller_->isRecording());

    disk.fillLeaving(DiskSpaceGuard::reserveBytes(limits, 0) - (128 << 10));
    EXPECT_FALSE(feed(30 * kEngineTakeRate));
    ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
    ASSERT_TRUE(saved_) << failed_->message.toStdString();
    ASSERT_EQ(controller_->lastWarnings.size(), 1);
    EXPECT_TRUE(controller_->lastWarnings.front().startsWith(QStringLiteral("The recording stopped early because")))
        << controller_->lastWarnings.front().toStdString();
    const Result<Project> project = ProjectBundle::load(*saved_);
    ASSERT_TRUE(project);
    ASSERT_TRUE(project->recording);
    EXPECT_LT(project->recording->duration, 3);
    EXPECT_TRUE(TakeRecovery::interruptedTakes(folder).empty());
}

TEST_F(RecordingEngineTakeTest, DevicesOpenOffTheMainThreadWhileTheTakeShowsStarting)
{
    std::atomic<bool> openedOnMain{true};
    std::atomic<bool> release{false};
    engines_.startSources = [this, &openedOnMain, &release](RecordingEngine& engine) {
        openedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        // A camera that takes its time to open.
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        live_ = &engine;
        return Result<void>();
    };
    CaptureTarget target;
    target.rect = QRectF(0, 0, 64, 36);
    target.displayID = 1;
    controller_->startRecording(target);
    clock_.settle();
    // The main loop runs on while the device opens.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(controller_->state(), RecorderController::State::starting);
    release = true;
    ASSERT_TRUE(waitFor([this] { return controller_->isRecording(); }));
    EXPECT_FALSE(openedOnMain.load());
    ASSERT_TRUE(feed(kEngineTakeRate));
    controller_->stopRecording();
    ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
    EXPECT_TRUE(saved_);
}

TEST_F(RecordingEngineTakeTest, AWorkFolderThatCannotBeMadeFailsTheStart)
{
    const QString blocker = root_.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writtenmedia::writeFile(blocker, "x"));
    controller_->optionsProvider = [blocker](const CaptureTarget& target, bool) {
        RecordingOptions options(target);
        options.workFolder = QDir(blocker).filePath(QStringLiteral("take"));
        return options;
    };
    controller_->startRecording(CaptureTarget());
    clock_.settle();
    ASSERT_TRUE(waitFor([this] { return failed_.has_value(); }));
    EXPECT_EQ(controller_->state(), RecorderController::State::idle);
    EXPECT_FALSE(failed_->message.isEmpty());
}

} // namespace
} // namespace vorlen::recorderfakes
