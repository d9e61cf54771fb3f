#include "Platform/Wayland/PipeWireScreenSource.h"

#include "Platform/Wayland/WaylandDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <optional>

namespace vorlen {
namespace {

// The PipeWire daemon of this desktop: the one whose runtime folder is this process's.
std::optional<pid_t> desktopPipeWire()
{
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber) {
            continue;
        }
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "pipewire") {
            continue;
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(runtime)) {
            return pid;
        }
    }
    return std::nullopt;
}

// PipeWire restarts under the desktop of scripts/wayland-chain (entry Wayland/pipewire-restart, which has the
// desktop to itself: its portal back end stays broken afterwards). The portal then answers no request, a fresh one
// neither: the first take after the restart forgets the kept choice, the next one tells the person what to do
// instead of asking them to try again once more.
TEST(PipeWireRestartTest, AfterPipeWireRestartsTheSecondFailureSaysWhatToDo)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_CHAIN_SWAY_RUNTIME")) {
        GTEST_SKIP() << "runs on the headless Wayland desktop only (ctest -L wayland)";
    }
    QString failure;
    const std::unique_ptr<test::WaylandDesktop> desktop = test::WaylandDesktop::start(&failure);
    ASSERT_TRUE(desktop) << failure.toStdString();
    QString token;
    PipeWireScreenSource::Options options;
    options.loadRestoreToken = [&] { return token; };
    options.saveRestoreToken = [&](const QString& kept) { token = kept; };
    const auto start = [&] {
        PipeWireScreenSource source(options);
        ScreenSourceRequest request;
        request.frameRate = 30;
        return source.start(
            request, [](const ScreenFrame&) {}, [](const Error&) {});
    };
    const Result<void> first = start();
    ASSERT_TRUE(first) << first.error().message.toStdString();
    ASSERT_FALSE(token.isEmpty());

    const std::optional<pid_t> pipeWire = desktopPipeWire();
    ASSERT_TRUE(pipeWire) << "no PipeWire of this desktop";
    ASSERT_EQ(::kill(*pipeWire, SIGTERM), 0);
    for (int i = 0; i < 200 && QFile::exists(QStringLiteral("/proc/%1").arg(*pipeWire)); ++i) {
        QThread::msleep(10);
    }
    QProcess restarted;
    restarted.setProgram(QStringLiteral("pipewire"));
    restarted.start();
    ASSERT_TRUE(restarted.waitForStarted());
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pipewire-0");
    for (int i = 0; i < 200 && !QFile::exists(socket); ++i) {
        QThread::msleep(10);
    }

    const Result<void> second = start();
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().message.endsWith(QStringLiteral(" Try again: the next recording asks the desktop "
                                                               "afresh.")))
        << second.error().message.toStdString();
    EXPECT_TRUE(token.isEmpty());

    const Result<void> third = start();
    ASSERT_FALSE(third);
    EXPECT_TRUE(third.error().message.endsWith(
        QStringLiteral(" The desktop's screen sharing service has stopped answering, as it does after PipeWire "
                       "restarts: restart the desktop portal and its back end for this desktop (or log out and back "
                       "in), then record again.")))
        << third.error().message.toStdString();
    restarted.terminate();
    restarted.waitForFinished();
}

} // namespace
} // namespace vorlen
