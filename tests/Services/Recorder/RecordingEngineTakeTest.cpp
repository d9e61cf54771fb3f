#include "Services/Recorder/RecordingEngineTake.h"
#include "Core/ScopedPrefsFile.h"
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

namespace vorlen::recorderfakes {
namespace {

constexpr int kEngineTakeRate = 30;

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

TEST_F(RecordingEngineTakeTest, AFailedSaveKeepsTheTakeForRecovery)
{
    // A plain file where the bundle should go stops even a privileged user.
    const QString blocker = root_.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writtenmedia::writeFile(blocker, "x"));
    savedInto_ = QDir(blocker).filePath(QStringLiteral("Projects"));
    startTake();
    ASSERT_TRUE(feed(kEngineTakeRate));
    controller_->stopRecording();
    ASSERT_TRUE(waitFor([this] { return saved_ || failed_; }));
    ASSERT_TRUE(failed_);
    ASSERT_TRUE(controller_->lastKeptFolder);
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
