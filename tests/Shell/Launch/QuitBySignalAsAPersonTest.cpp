#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Capture/XServer.h"
#include "Platform/MediaFixtures.h"
#include "Shell/Launch/PersonDesktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

namespace vorlen {
namespace {

// The take the long project is cut from: a minute of 640 × 360 screen-like pictures at 10 frames per second (a key
// frame every second) with system audio, cut into 60 clips of the whole take as the launch benchmark's hour is; the
// picture strip still takes 120 pictures of it, and the take is written in seconds.
constexpr int kTakeSeconds = 60;
constexpr int kFrameRate = 10;
constexpr int kClipCopies = 60;
constexpr int kRounds = 3;

// The session ends (SIGTERM, as a logout or the launch benchmark sends) right after a person opened a long project:
// the editor's players are decoding and the timeline's picture strip is being made when the signal comes. The
// program ends as Quit ends it: what waited for the autosave is saved, the status is 0, the instance socket is gone,
// and nothing crashes on the way out (the tests' build reports a use of freed memory or a double free on standard
// error and aborts). On a private X server with a window manager and a private sound server.
class QuitBySignalAsAPersonTest : public test::PersonDesktopSuite<QuitBySignalAsAPersonTest> {
protected:
    static void SetUpTestSuite()
    {
        PersonDesktopSuite::SetUpTestSuite();
        if (skipReason_ != nullptr) {
            return;
        }
        take_ = new QTemporaryDir;
        fixtures::VideoSpec video;
        video.width = 640;
        video.height = 360;
        video.frameRateNumerator = kFrameRate;
        video.frameCount = kTakeSeconds * kFrameRate;
        video.gopSize = kFrameRate;
        video.content = fixtures::FrameContent::screenLike;
        fixtures::AudioSpec audio;
        audio.codec = fixtures::AudioCodec::pcmS16;
        audio.channels = 2;
        audio.durationSeconds = kTakeSeconds;
        const Result<void> screen =
            fixtures::writeTestMovie(take_->filePath(QStringLiteral("screen.mov")), {video, std::nullopt, 0});
        const Result<void> system =
            fixtures::writeTestMovie(take_->filePath(QStringLiteral("system.wav")), {std::nullopt, audio, 0});
        if (!screen || !system) {
            skipReason_ = new QString(
                QStringLiteral("could not write the take: %1").arg((!screen ? screen : system).error().message));
        }
    }
    static void TearDownTestSuite()
    {
        delete take_;
        take_ = nullptr;
        PersonDesktopSuite::TearDownTestSuite();
    }

    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        environment_.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorlen.launch.info=true"));
        environment_.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    }

    // A bundle of the long project in the home, its take copied in and no cache yet: the picture strip and the
    // waveform are made when it opens.
    QString makeLongProject(const QString& name) const
    {
        const QString bundle = home_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(bundle));
        for (const QString& file : {QStringLiteral("screen.mov"), QStringLiteral("system.wav")}) {
            EXPECT_TRUE(QFile::copy(take_->filePath(file), QDir(bundle).filePath(file)));
        }
        Project project(QStringLiteral("Long"));
        RecordingInfo recording(640, 360, QRectF(0, 0, 640, 360), kTakeSeconds);
        recording.frameRate = kFrameRate;
        recording.eventsFile.reset();
        recording.systemAudioFile = QStringLiteral("system.wav");
        project.recording = recording;
        project.autoZoom.enabled = false;
        for (int i = 0; i < kClipCopies; ++i) {
            project.clips.push_back(Clip(0, kTakeSeconds, RecordingSource{}));
        }
        EXPECT_TRUE(ProjectBundle::save(project, bundle).has_value());
        return bundle;
    }

    // Starts `vorlen <bundle>` and waits until its preview painted the project's first frame; false when it never did
    // within two minutes.
    bool openUntilFirstFrame(const QString& bundle)
    {
        app_.setProcessEnvironment(environment_);
        app_.start(builtFile(VORLEN_BINARY), {bundle});
        if (!app_.waitForStarted()) {
            return false;
        }
        return test::waitUntil(
                   [&] {
                       app_.waitForReadyRead(50);
                       errors_ += app_.readAllStandardError();
                       return errors_.contains("preview painted its first frame") ||
                              app_.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(120)) &&
               app_.state() == QProcess::Running;
    }

    // Sends SIGTERM and expects the program to end as Quit ends it.
    void expectQuitBySignal()
    {
        ASSERT_EQ(::kill(pid_t(app_.processId()), SIGTERM), 0);
        ASSERT_TRUE(app_.waitForFinished(60000)) << "the program did not end within a minute of SIGTERM";
        errors_ += app_.readAllStandardError();
        const QString errors = QString::fromLocal8Bit(errors_);
        const bool isReported =
            errors.contains(QStringLiteral("Sanitizer")) || errors.contains(QStringLiteral("runtime error")) ||
            errors.contains(QStringLiteral("double free")) || errors.contains(QStringLiteral("terminate called"));
        EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app_.exitCode(), 0);
        EXPECT_FALSE(isReported) << "a crash or a sanitizer's report on the way out";
        if (app_.exitStatus() != QProcess::NormalExit || app_.exitCode() != 0 || isReported) {
            ADD_FAILURE() << "standard error:\n" << qPrintable(errors.right(8000));
        }
        EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("vorlen/app.sock"))))
            << "the instance socket outlived the program";
    }

    static inline QTemporaryDir* take_ = nullptr;
    QByteArray errors_;
};

// The signal comes as the preview shows the first frame, in a few rounds: each a fresh bundle, so the picture strip
// is made anew, and the exit meets the threads at a different point of their work.
TEST_F(QuitBySignalAsAPersonTest, EndsCleanlyWhenTheSignalComesAsTheLongProjectShowsItsFirstFrame)
{
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QString bundle = makeLongProject(QStringLiteral("Long %1.vorlen").arg(round));
        ASSERT_TRUE(openUntilFirstFrame(bundle)) << "the preview never painted; standard error:\n"
                                                 << errors_.right(6000).toStdString();
        expectQuitBySignal();
        if (HasFatalFailure()) {
            return;
        }
        errors_.clear();
    }
}

// A marker dropped with its key (M) waits for the autosave; a signal before it fires still saves it.
TEST_F(QuitBySignalAsAPersonTest, AnEditWaitingForTheAutosaveIsSavedWhenTheSignalComes)
{
    const QString bundle = makeLongProject(QStringLiteral("Marked.vorlen"));
    ASSERT_TRUE(openUntilFirstFrame(bundle)) << "the preview never painted; standard error:\n"
                                             << errors_.right(6000).toStdString();
    const QString editor = xdotool({"search", "--onlyvisible", "--name", "^Marked\\.vorlen$"}).section('\n', 0, 0);
    ASSERT_FALSE(editor.isEmpty()) << "no editor window";
    xdotool({"windowactivate", "--sync", editor});
    xdotool({"key", "m"});
    // The title says "Edited" from the edit until the autosave, 0.8 s later: the signal goes at once.
    bool isSavedAlready = false;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (!xdotool({"search", "--onlyvisible", "--name", "^Marked\\.vorlen .+ Edited$"}).isEmpty()) {
                return true;
            }
            const Result<Project> onDisk = ProjectBundle::load(bundle);
            isSavedAlready = onDisk && !onDisk->markers.empty();
            return isSavedAlready;
        },
        std::chrono::seconds(30)))
        << "M dropped no marker";
    expectQuitBySignal();
    if (isSavedAlready) {
        GTEST_SKIP() << "the autosave came before the signal: nothing was left for it to save";
    }

    const Result<Project> saved = ProjectBundle::load(bundle);
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    EXPECT_EQ(saved->markers.size(), 1u) << "the marker was lost";
}

} // namespace
} // namespace vorlen
