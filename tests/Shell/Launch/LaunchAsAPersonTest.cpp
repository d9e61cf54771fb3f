#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Ipc/SingleInstance.h"
#include "Platform/Process/FileDescriptor.h"
#include "Shell/Launch/PersonDesktop.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

#include <sys/inotify.h>
#include <sys/stat.h>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::XServer;

// What a person does on a desktop with a tray: starts Vorlen from the menu (it goes to the tray), opens a project
// from the file manager (a second `vorlen <bundle>`, which hands it to the first and ends), and quits from the
// tray icon's menu. All on a private X server with a window manager and an XEmbed tray.
class LaunchAsAPersonTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            skipReason_ = new QString(QStringLiteral("trayer or xdotool is missing (scripts/setup)"));
            return;
        }
        QString why;
        server_ = XServer::start({.windowManager = true}, &why).release();
        if (server_ == nullptr) {
            skipReason_ = new QString(why);
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        delete skipReason_;
        skipReason_ = nullptr;
    }

    void SetUp() override
    {
        if (skipReason_ != nullptr) {
            GTEST_SKIP() << skipReason_->toStdString();
        }
        ASSERT_TRUE(home_.isValid());
        environment_ = test::personEnvironment(*server_, home_);

        ASSERT_TRUE(test::startTrayHost(*server_, tray_, environment_));
    }

    void TearDown() override
    {
        for (QProcess* process : {&first_, &tray_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString xdotool(const QStringList& arguments) const { return test::xdotool(*server_, arguments); }

    static XServer* server_;
    static QString* skipReason_;
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess tray_;
    QProcess first_;
};

XServer* LaunchAsAPersonTest::server_ = nullptr;
QString* LaunchAsAPersonTest::skipReason_ = nullptr;

TEST_F(LaunchAsAPersonTest, LivesInTheTrayOpensWhatALaterLaunchHandsOverAndQuitsFromTheTray)
{
    QTemporaryDir projects;
    const QString bundle = projects.filePath(QStringLiteral("Talk.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(recordedProject(), bundle).has_value());

    first_.setProcessEnvironment(environment_);
    first_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    first_.start(builtFile(VORLEN_BINARY), QStringList{});
    ASSERT_TRUE(first_.waitForStarted());
    std::optional<QString> icon;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            icon = test::embeddedTrayIcon(*server_);
            return icon.has_value();
        },
        std::chrono::seconds(90)))
        << "the tray did not embed Vorlen's icon";
    // Living in the tray: no window of its own on the screen.
    EXPECT_TRUE(xdotool({"search", "--onlyvisible", "--name", "^Talk\\.vorlen$"}).isEmpty());
    EXPECT_EQ(first_.state(), QProcess::Running);

    // The file manager starts a second `vorlen` for the bundle: it hands it over and ends.
    QProcess second;
    second.setProcessEnvironment(environment_);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.setWorkingDirectory(projects.path());
    second.start(builtFile(VORLEN_BINARY), {QStringLiteral("Talk.vorlen")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QString editor;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            editor = xdotool({"search", "--onlyvisible", "--name", "^Talk\\.vorlen$"});
            return !editor.isEmpty();
        },
        std::chrono::seconds(90)))
        << "no editor window for the handed-over bundle";
    // In the first process: one application.
    EXPECT_EQ(xdotool({"getwindowpid", editor.section(QLatin1Char('\n'), 0, 0)}), QString::number(first_.processId()));
    const QString screenshot = qEnvironmentVariable("VORLEN_LAUNCH_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        server_->run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), screenshot});
    }

    // Quit from the tray icon's menu: its last item.
    const QString geometry = xdotool({"getwindowgeometry", "--shell", *icon});
    const int x = QRegularExpression(QStringLiteral("X=(\\d+)")).match(geometry).captured(1).toInt();
    const int y = QRegularExpression(QStringLiteral("Y=(\\d+)")).match(geometry).captured(1).toInt();
    xdotool({"mousemove", QString::number(x + 8), QString::number(y + 8), "click", "3"});
    ASSERT_TRUE(test::waitUntil([&] {
        return !xdotool({"search", "--onlyvisible", "--classname", "vorlen"}).isEmpty();
    }));
    QTest::qWait(500);
    xdotool({"key", "Up", "Return"});
    ASSERT_TRUE(first_.waitForFinished(60000)) << "Vorlen did not quit from its tray menu";
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
    // Nothing of the application may outlive its event loop: a timer started then, or a bus call, is a crash
    // waiting for a loaded machine.
    const QString errors = QString::fromLocal8Bit(first_.readAllStandardError());
    std::fputs(qPrintable(errors), stderr);
    EXPECT_FALSE(errors.contains(QStringLiteral("QBasicTimer"))) << "a timer was started after the event loop ended";
    EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("vorlen/app.sock"))));
}

// Quit, then start Vorlen again at once: the new launch meets the old process still ending (saving, letting its
// threads finish). It must start once that process has gone, not hand itself to it and vanish.
TEST_F(LaunchAsAPersonTest, ALaunchWhileTheLastOneQuitsStartsOnceItHasGone)
{
    // This test plays the application that is quitting: it holds the instance but takes no more launches.
    QObject context;
    auto quitting = std::make_unique<SingleInstance>(&context, [](const SingleInstance::Request&) {});
    const QString socketPath = home_.filePath(QStringLiteral("vorlen/app.sock"));
    const Result<SingleInstance::Claim> claimed = quitting->claim(socketPath);
    ASSERT_TRUE(claimed && *claimed == SingleInstance::Claim::claimed);
    quitting->stopTaking();
    // The launch's attempts on the lock, seen as the lock file's opening and closing.
    const FileDescriptor watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch.isValid());
    ASSERT_GE(::inotify_add_watch(watch.get(), QFile::encodeName(SingleInstance::lockPathFor(socketPath)).constData(),
                                  IN_CLOSE),
              0);

    first_.setProcessEnvironment(environment_);
    first_.setProcessChannelMode(QProcess::ForwardedChannels);
    first_.start(builtFile(VORLEN_BINARY), QStringList{});
    ASSERT_TRUE(first_.waitForStarted());
    ASSERT_TRUE(FileDescriptor::waitReadable(watch.get(), 60000)) << "the launch never tried the lock";
    quitting.reset();

    // The launch is the application now: it lives in the tray, and a later launch hands over to it.
    ASSERT_TRUE(test::waitUntil([&] { return test::embeddedTrayIcon(*server_).has_value(); }, std::chrono::seconds(90)))
        << "the launch made while the last one quit did not start";
    EXPECT_EQ(first_.state(), QProcess::Running);
    QProcess later;
    later.setProcessEnvironment(environment_);
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(builtFile(VORLEN_BINARY), QStringList{});
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(first_.state(), QProcess::Running);
}

} // namespace
} // namespace vorlen
