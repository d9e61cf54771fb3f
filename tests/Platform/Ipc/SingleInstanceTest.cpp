#include "Platform/Ipc/SingleInstance.h"

#include "Platform/Ipc/LocalSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {
namespace {

constexpr unsigned kNobody = 65534;

bool waitFor(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The second process of these tests: this program again, running the helper below with its task in the
// environment.
struct HelperRun {
    int status = -1;
    QString out;
};

HelperRun runHelper(const QString& task, const QString& socketPath, const QStringList& files = {},
                    QProcess* running = nullptr)
{
    QProcess own;
    QProcess& process = running != nullptr ? *running : own;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORLEN_SINGLE_INSTANCE_TASK"), task);
    environment.insert(QStringLiteral("VORLEN_SINGLE_INSTANCE_SOCKET"), socketPath);
    environment.insert(QStringLiteral("VORLEN_SINGLE_INSTANCE_FILES"), files.join(QLatin1Char('\n')));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // Under CTest's shards the helper's one test could fall to another shard and never run.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SingleInstanceHelper.DISABLED_Run"),
                   QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_brief=1")});
    if (running != nullptr) {
        return {};
    }
    // This thread's events go on meanwhile: the application answers a hand-over from its own thread.
    if (!process.waitForStarted(60000) || !waitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// Status codes of the helper; none is 0, which a run that reached no task would give.
enum HelperStatus { handedOver = 2, claimedItself = 3, noneRunning = 4, failed = 5, answeredOK = 6 };

TEST(SingleInstanceHelper, DISABLED_Run)
{
    const QString task = qEnvironmentVariable("VORLEN_SINGLE_INSTANCE_TASK");
    const QString socketPath = qEnvironmentVariable("VORLEN_SINGLE_INSTANCE_SOCKET");
    const QString files = qEnvironmentVariable("VORLEN_SINGLE_INSTANCE_FILES");
    if (task.endsWith(QLatin1String("-as-nobody")) && ::setuid(kNobody) != 0) {
        std::_Exit(failed);
    }
    if (task.startsWith(QLatin1String("handover"))) {
        QObject context;
        SingleInstance second(&context, {});
        const Result<SingleInstance::Claim> claimed = second.claim(socketPath);
        if (claimed && *claimed == SingleInstance::Claim::claimed) {
            std::_Exit(claimedItself);
        }
        const Result<SingleInstance::Handover> handed = SingleInstance::handOver(
            socketPath, {files.isEmpty() ? QStringList() : files.split(QLatin1Char('\n')), false});
        if (!handed) {
            std::printf("%s\n", qPrintable(handed.error().message));
            std::fflush(stdout);
            std::_Exit(failed);
        }
        std::_Exit(*handed == SingleInstance::Handover::handedOver ? handedOver : noneRunning);
    }
    if (task == QLatin1String("raw-as-nobody")) {
        // Past any check of ours on this side: what does the application do with a stranger's request?
        const Result<int> connected = LocalSocket::connect(socketPath);
        if (!connected) {
            std::_Exit(noneRunning);
        }
        const QByteArray line = SingleInstance::encode({{QStringLiteral("/tmp/stranger.vorlen")}, false}) + '\n';
        LocalSocket::writeAll(*connected, line, 5);
        char answer[16] = {};
        const ssize_t n = ::read(*connected, answer, sizeof answer);
        std::_Exit(n > 0 && std::string(answer, 2) == "ok" ? answeredOK : handedOver);
    }
    if (task == QLatin1String("serve-as-nobody")) {
        QObject context;
        SingleInstance instance(&context, {});
        const Result<SingleInstance::Claim> claimed = instance.claim(socketPath);
        if (!claimed || *claimed != SingleInstance::Claim::claimed) {
            std::_Exit(failed);
        }
        ::chmod(QFile::encodeName(socketPath).constData(), 0666);
        std::printf("ready\n");
        std::fflush(stdout);
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
        std::_Exit(0);
    }
    std::_Exit(failed);
}

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        socketPath_ = runtime_.filePath(QStringLiteral("vorlen/app.sock"));
    }

    void claim()
    {
        instance_ = std::make_unique<SingleInstance>(
            &context_, [this](const SingleInstance::Request& request) { received_.push_back(request); });
        const Result<SingleInstance::Claim> claimed = instance_->claim(socketPath_);
        ASSERT_TRUE(claimed.has_value()) << claimed.error().message.toStdString();
        ASSERT_EQ(*claimed, SingleInstance::Claim::claimed);
    }

    QTemporaryDir runtime_;
    QString socketPath_;
    QObject context_;
    std::unique_ptr<SingleInstance> instance_;
    std::vector<SingleInstance::Request> received_;
};

TEST(SingleInstanceWireTest, RequestsCrossTheSocketUnchangedAndStrangeLinesAreRefused)
{
    const SingleInstance::Request request{
        {QStringLiteral("/home/me/Talk \u201Cfinal\u201D.vorlen"), QStringLiteral("vorlen://auth/callback?code=a%20b")},
        true};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(request)), request);
    EXPECT_EQ(SingleInstance::decode(R"({"open":[]})"), SingleInstance::Request{});
    for (const char* line : {"", "not json", "[]", R"({"open":"/a.vorlen"})", R"({"open":[1]})",
                             R"({"background":true})", R"({"open":[],"background":"yes"})"}) {
        EXPECT_FALSE(SingleInstance::decode(line).has_value()) << line;
    }
}

TEST_F(SingleInstanceTest, ASecondProcessHandsItsFilesOverAndEnds)
{
    claim();
    // Only this user may enter the folder or use the socket.
    EXPECT_EQ(modeOf(QFileInfo(socketPath_).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(socketPath_), 0600u);

    const QStringList files{QStringLiteral("/projects/Demo.vorlen"), QStringLiteral("vorlen://auth/callback?x=1"),
                            QStringLiteral("/movies/take.mp4")};
    const HelperRun run = runHelper(QStringLiteral("handover"), socketPath_, files);
    EXPECT_EQ(run.status, handedOver) << run.out.toStdString();
    ASSERT_TRUE(waitFor([&] { return !received_.empty(); }));
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].open, files);

    // Nothing to open: the running one is asked to show itself.
    EXPECT_EQ(runHelper(QStringLiteral("handover"), socketPath_).status, handedOver);
    ASSERT_TRUE(waitFor([&] { return received_.size() == 2; }));
    EXPECT_TRUE(received_[1].open.isEmpty());

    // Once it has ended, the next launch finds nobody and claims the instance itself.
    instance_.reset();
    EXPECT_EQ(runHelper(QStringLiteral("handover"), socketPath_).status, claimedItself);
}

// The application's event loop has ended (it is quitting) with a launch's request read but not yet taken on its
// thread: the launch must hear nothing, not "ok", and must not reach the application; it starts anew once the
// quitting process has let go of the lock.
TEST_F(SingleInstanceTest, ALaunchReachingAnApplicationThatStoppedTakingIsNeverAnsweredAndStartsItself)
{
    claim();
    const Result<int> connected = LocalSocket::connect(socketPath_);
    ASSERT_TRUE(connected.has_value());
    const FileDescriptor launch(*connected);
    ASSERT_TRUE(
        LocalSocket::writeAll(launch.get(), SingleInstance::encode({{QStringLiteral("/a.vorlen")}, false}) + '\n', 5));
    // Until the server has read the whole line (what is still queued on a local socket is unread), this thread's
    // events untouched: the application's loop has ended.
    QElapsedTimer waited;
    waited.start();
    int queued = -1;
    while ((::ioctl(launch.get(), SIOCOUTQ, &queued) != 0 || queued != 0) && waited.elapsed() < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(queued, 0) << "the server never read the request";
    instance_->stopTaking();
    ASSERT_TRUE(FileDescriptor::waitReadable(launch.get(), 5000)) << "the connection was left open";
    char answer[8] = {};
    EXPECT_LE(launch.readSome(answer, sizeof answer), 0) << "answered: " << answer;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(received_.empty()) << "an application that stopped taking launches got one";

    // A launch meanwhile finds nobody to hand over to and the lock still held; once the process let go of it, the
    // launch is the instance.
    const Result<SingleInstance::Handover> handed = SingleInstance::handOver(socketPath_, {});
    ASSERT_TRUE(handed.has_value()) << handed.error().message.toStdString();
    EXPECT_EQ(*handed, SingleInstance::Handover::noneRunning);
    SingleInstance next(&context_, {});
    const Result<SingleInstance::Claim> held = next.claim(socketPath_);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(*held, SingleInstance::Claim::heldByAnother);
    instance_.reset();
    const Result<SingleInstance::Claim> claimed = next.claim(socketPath_);
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(*claimed, SingleInstance::Claim::claimed);
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedProcessIsTakenOver)
{
    ASSERT_TRUE(LocalSocket::makePrivateFolder(QFileInfo(socketPath_).absolutePath()).has_value());
    const Result<int> listening = LocalSocket::listen(socketPath_);
    ASSERT_TRUE(listening.has_value());
    ::close(*listening);
    ASSERT_EQ(LocalSocket::pathKind(socketPath_), LocalSocket::PathKind::socket);

    // A launch meeting it starts the application instead of failing.
    const Result<SingleInstance::Handover> handed = SingleInstance::handOver(socketPath_, {});
    ASSERT_TRUE(handed.has_value()) << handed.error().message.toStdString();
    EXPECT_EQ(*handed, SingleInstance::Handover::noneRunning);

    claim();
    EXPECT_EQ(runHelper(QStringLiteral("handover"), socketPath_, {QStringLiteral("/a.vorlen")}).status, handedOver);
    ASSERT_TRUE(waitFor([&] { return !received_.empty(); }));
}

TEST_F(SingleInstanceTest, SomethingElseAtTheSocketPathIsNeverRemoved)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(socketPath_).absolutePath()));
    QFile file(socketPath_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    SingleInstance instance(&context_, {});
    const Result<SingleInstance::Claim> claimed = instance.claim(socketPath_);
    ASSERT_FALSE(claimed.has_value());
    EXPECT_TRUE(claimed.error().message.contains(socketPath_)) << claimed.error().message.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefusedOnBothSides)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    // The application of this user, reachable by anyone (as a careless folder would make it).
    claim();
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(QFileInfo(socketPath_).absolutePath()).constData(), 0755);
    ::chmod(QFile::encodeName(socketPath_).constData(), 0666);
    EXPECT_EQ(runHelper(QStringLiteral("raw-as-nobody"), socketPath_).status, handedOver)
        << "a stranger's request was answered";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(received_.empty()) << "a stranger's files reached the application";

    // A listener of another user never gets this user's files.
    QTemporaryDir shared;
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    const QString strangerSocket = shared.filePath(QStringLiteral("app.sock"));
    QProcess stranger;
    stranger.setProcessChannelMode(QProcess::SeparateChannels);
    runHelper(QStringLiteral("serve-as-nobody"), strangerSocket, {}, &stranger);
    ASSERT_TRUE(waitFor([&] { return stranger.canReadLine() || stranger.state() == QProcess::NotRunning; }));
    ASSERT_EQ(stranger.readLine().trimmed(), "ready");
    const Result<SingleInstance::Handover> handed =
        SingleInstance::handOver(strangerSocket, {{QStringLiteral("/secret.vorlen")}, false});
    stranger.closeWriteChannel();
    stranger.waitForFinished(30000);
    ASSERT_FALSE(handed.has_value());
    EXPECT_TRUE(handed.error().message.contains(QStringLiteral("another user")))
        << handed.error().message.toStdString();
}

} // namespace
} // namespace vorlen
