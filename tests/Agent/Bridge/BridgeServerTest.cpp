#include "Agent/Bridge/BridgeServer.h"
#include "Agent/Bridge/BridgeClient.h"
#include "Agent/Bridge/BridgeProtocol.h"
#include "Agent/Context/AgentHost.h"
#include "Agent/Protocol/LineReader.h"
#include "Agent/Protocol/MCPTestSupport.h"
#include "Platform/Ipc/LocalSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <chrono>
#include <cstdio>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlen {
namespace {

using namespace std::chrono_literals;

// The application host as the editor would give it: one project open in the front window.
class StandInAppHost : public AgentHost {
public:
    bool isApp() const override { return true; }
    std::vector<QString> openProjects() const override { return {QStringLiteral("/projects/Demo.vorlen")}; }
    std::optional<QString> frontmostProject() const override { return openProjects().front(); }
    AgentResult<std::shared_ptr<AgentContext>> context(const QString&) override
    {
        return AgentError::failed(QStringLiteral("no context in this stand-in"));
    }
    QCoro::Task<AgentResult<void>> openEditor(QString) override { co_return {}; }
};

struct Calls {
    int started = 0;
    int finished = 0;
    testing_mcp::Latch gate; // what "held" waits for
};

// Tools: get_project (the host's front project), slow (progress, then waits `ms`), held (progress, then waits
// until the test opens calls->gate), invalid, and nothing else.
AgentBridgeServer::Handler standInHandler(std::shared_ptr<StandInAppHost> host, std::shared_ptr<Calls> calls)
{
    return [host, calls](QString tool, std::optional<JSONValue> arguments,
                         AgentBridgeServer::Progress progress) -> QCoro::Task<AgentResult<ToolOutput>> {
        ++calls->started;
        if (tool == "get_project") {
            ++calls->finished;
            co_return ToolOutput{JSONValue::object({{"project", *host->frontmostProject()}, {"app", host->isApp()}}),
                                 {}};
        }
        if (tool == "slow") {
            const auto* ms = arguments ? (*arguments)["ms"] : nullptr;
            progress(0.123456, std::nullopt);
            co_await QCoro::sleepFor(std::chrono::milliseconds(ms ? *ms->intValue() : 50));
            progress(1, QStringLiteral("done"));
            ++calls->finished;
            const auto* tag = arguments ? (*arguments)["tag"] : nullptr;
            co_return ToolOutput{JSONValue(tag ? tag->stringValue().value_or("") : QString()), {}};
        }
        if (tool == "held") {
            progress(0.123456, std::nullopt);
            co_await calls->gate.wait();
            progress(1, QStringLiteral("done"));
            ++calls->finished;
            const auto* tag = arguments ? (*arguments)["tag"] : nullptr;
            co_return ToolOutput{JSONValue(tag ? tag->stringValue().value_or("") : QString()), {}};
        }
        if (tool == "invalid") {
            ++calls->finished;
            co_return AgentError::invalidArgument(QStringLiteral("\"x\" must be a number"));
        }
        ++calls->finished;
        co_return AgentError::unknownTool(tool);
    };
}

// Runs the main loop until `done`; false after `ms`, far beyond what anything here takes on a busy machine.
template <class Done> bool pumpUntil(Done done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A raw peer in this process: writes bytes, reads lines while the main loop runs the server's tasks.
class RawPeer {
public:
    explicit RawPeer(const QString& path)
    {
        Result<int> connected = LocalSocket::connect(path);
        fd_ = connected ? connected.value() : -1;
    }
    ~RawPeer() { close(); }
    bool connected() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    void write(const QByteArray& bytes) { ASSERT_TRUE(LocalSocket::writeAll(fd_, bytes, 5)); }
    // The next `count` lines; fewer when none come within the time.
    std::vector<JSONValue> read(std::size_t count, int ms = 60000)
    {
        pumpUntil(
            [&] {
                pollfd entry{fd_, POLLIN, 0};
                if (::poll(&entry, 1, 0) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                    if (n > 0)
                        reader_.append(buffer, n, lines_);
                }
                return lines_.size() >= count;
            },
            ms);
        std::vector<JSONValue> values;
        for (const LineReader::Line& line : lines_)
            values.push_back(JSONValue::parse(line.bytes).value());
        lines_.clear();
        return values;
    }

private:
    int fd_ = -1;
    LineReader reader_{BridgeProtocol::kMaxLineBytes, LineReader::Overlong::stop};
    std::vector<LineReader::Line> lines_;
};

class BridgeServerTest : public ::testing::Test {
protected:
    QString socketPath() const { return dir_.filePath("run/agent.sock"); }
    AgentBridgeServer& server()
    {
        if (!server_)
            server_ = std::make_unique<AgentBridgeServer>(socketPath(), standInHandler(host_, calls_));
        return *server_;
    }

    QTemporaryDir dir_;
    std::shared_ptr<StandInAppHost> host_ = std::make_shared<StandInAppHost>();
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
    std::unique_ptr<AgentBridgeServer> server_;
};

TEST_F(BridgeServerTest, StartsOncePrivatelyAndStopsCleanly)
{
    ASSERT_TRUE(server().start()) << server().lastError().value_or("").toStdString();
    EXPECT_TRUE(server().start());
    EXPECT_TRUE(server().isRunning());

    struct stat folder {
    }, socket{};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.filePath("run")).constData(), &folder), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath()).constData(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));

    // A second instance leaves the first alone.
    AgentBridgeServer second(socketPath(), standInHandler(host_, calls_));
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.lastError(), "another Vorlen instance is already serving " + socketPath());
    EXPECT_TRUE(AgentBridgeClient::isAvailable(socketPath()));

    server().stop();
    EXPECT_FALSE(server().isRunning());
    EXPECT_FALSE(QFile::exists(socketPath()));
    EXPECT_FALSE(AgentBridgeClient::isAvailable(socketPath()));
    EXPECT_TRUE(server().start()) << "restartable";
}

TEST_F(BridgeServerTest, ReplacesAStaleSocketButNeverAnotherFile)
{
    {
        AgentBridgeServer crashed(socketPath(), standInHandler(host_, calls_));
        ASSERT_TRUE(crashed.start());
        // Leave the socket file behind as a crashed run would: a listener closed without unlinking.
        const int fd = LocalSocket::listen(dir_.filePath("stale.sock")).value();
        ::close(fd);
    }
    ASSERT_EQ(::rename(QFile::encodeName(dir_.filePath("stale.sock")).constData(),
                       QFile::encodeName(socketPath()).constData()),
              0);
    EXPECT_TRUE(server().start()) << server().lastError().value_or("").toStdString();
    server().stop();

    QFile precious(socketPath());
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    EXPECT_FALSE(server().start());
    EXPECT_TRUE(server().lastError()->contains("is not a socket"));
    EXPECT_TRUE(QFile::exists(socketPath()));
}

TEST_F(BridgeServerTest, PathLengthLimitIs103Bytes)
{
    const QString base = dir_.path() + "/";
    const auto pathOf = [&](int bytes) { return base + QString(bytes - base.toUtf8().size(), QLatin1Char('s')); };
    AgentBridgeServer fits(pathOf(103), standInHandler(host_, calls_));
    EXPECT_TRUE(fits.start()) << fits.lastError().value_or("").toStdString();
    AgentBridgeServer tooLong(pathOf(104), standInHandler(host_, calls_));
    EXPECT_FALSE(tooLong.start());
    EXPECT_EQ(tooLong.lastError(), "socket path is too long (104 bytes, max 103): " + pathOf(104));
}

TEST_F(BridgeServerTest, AnswersEveryKindOfLine)
{
    ASSERT_TRUE(server().start());
    RawPeer peer(socketPath());
    ASSERT_TRUE(peer.connected());
    const JSONValue badRequest = JSONValue::object(
        {{"id", JSONValue()}, {"ok", false}, {"error", BridgeProtocol::kBadRequest}, {"kind", "failed"}});

    peer.write("\n \t\n[1,2]\n");
    EXPECT_EQ(peer.read(1), std::vector<JSONValue>{badRequest}) << "blank lines get nothing";

    peer.write("{\"id\":7}\nnot json\n");
    auto noTool = badRequest;
    noTool.objectValue()->at("id") = 7;
    EXPECT_EQ(peer.read(2), (std::vector<JSONValue>{noTool, badRequest}));

    peer.write("{\"tool\":\"get_project\"}\n");
    EXPECT_EQ(
        peer.read(1),
        std::vector<JSONValue>{JSONValue::object(
            {{"id", JSONValue()},
             {"ok", true},
             {"result", JSONValue::object(
                            {{"images", JSONValue::array()},
                             {"json", JSONValue::object({{"app", true}, {"project", "/projects/Demo.vorlen"}})}})}})});

    peer.write("{\"id\":\"u\",\"tool\":\"no_such_tool\"}\n{\"id\":\"i\",\"tool\":\"invalid\"}\n");
    const auto errors = peer.read(2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(*errors[0]["kind"], JSONValue("unknown_tool"));
    EXPECT_EQ(*errors[0]["error"], JSONValue("no_such_tool"));
    EXPECT_EQ(*errors[1]["error"], JSONValue("Invalid argument: \"x\" must be a number"));
}

TEST_F(BridgeServerTest, InterleavedCallsReplyInFinishingOrderWithProgress)
{
    ASSERT_TRUE(server().start());
    RawPeer peer(socketPath());
    peer.write("{\"id\":1,\"tool\":\"held\",\"arguments\":{\"tag\":\"long\"}}\n"
               "{\"id\":2,\"tool\":\"slow\",\"arguments\":{\"ms\":10,\"tag\":\"short\"}}\n");
    // The first call finishes only after the second has answered.
    auto lines = peer.read(4);
    ASSERT_EQ(lines.size(), 4u);
    calls_->gate.release();
    for (JSONValue& line : peer.read(2))
        lines.push_back(std::move(line));
    ASSERT_EQ(lines.size(), 6u);
    std::vector<JSONValue> replies;
    for (const JSONValue& line : lines) {
        if (line["ok"])
            replies.push_back(line);
    }
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(*replies[0]["id"], JSONValue(2));
    EXPECT_EQ(*replies[1]["id"], JSONValue(1));
    EXPECT_EQ(lines[0], JSONValue::object({{"id", 1}, {"progress", 0.1235}}));
}

TEST_F(BridgeServerTest, ACallPastItsTimeLimitIsAnsweredWithATimeOut)
{
    // "held" may take a fifth of a second; the rest their minute.
    server_ = std::make_unique<AgentBridgeServer>(socketPath(), standInHandler(host_, calls_),
                                                  [](const QString& tool) { return tool == "held" ? 0.2 : 60.0; });
    ASSERT_TRUE(server().start());
    RawPeer peer(socketPath());
    peer.write("{\"id\":1,\"tool\":\"held\"}\n");
    const auto lines = peer.read(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], JSONValue::object({{"id", 1}, {"progress", 0.1235}}));
    EXPECT_EQ(lines[1], JSONValue::object({{"id", 1},
                                           {"ok", false},
                                           {"kind", "failed"},
                                           {"error", "held did not finish within 0.2 s in the Vorlen app; it may "
                                                     "still be running, so check the project before trying again."}}));

    // The tool runs on; what it sends later is dropped, and the connection serves the next call.
    calls_->gate.release();
    ASSERT_TRUE(pumpUntil([&] { return calls_->finished == 1; }));
    peer.write("{\"id\":2,\"tool\":\"get_project\"}\n");
    const auto next = peer.read(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(*next[0]["id"], JSONValue(2));
    EXPECT_EQ(*next[0]["ok"], JSONValue(true));
}

TEST_F(BridgeServerTest, OverlongLineGetsAnErrorAndTheConnectionCloses)
{
    ASSERT_TRUE(server().start());
    const QByteArray chunk(1024 * 1024, 'x');
    // Write past the limit; the server stops reading once it is exceeded, so the last writes may fail.
    std::thread writer([&] {
        Result<int> fd = LocalSocket::connect(socketPath());
        ASSERT_TRUE(fd);
        for (int i = 0; i < 40; ++i) {
            if (!LocalSocket::writeAll(fd.value(), chunk, 60))
                break;
        }
        char buffer[512];
        const ssize_t n = ::read(fd.value(), buffer, sizeof buffer);
        EXPECT_GT(n, 0);
        EXPECT_TRUE(QByteArray(buffer, std::max<ssize_t>(n, 0)).contains("line longer than"));
        ::close(fd.value());
    });
    writer.join();
    EXPECT_TRUE(pumpUntil([&] { return server().connectionCount() <= 1; }));
}

// ---- The client, in another process: this test program run again with only the child test selected.

constexpr const char* kChildSocket = "VORLEN_TEST_BRIDGE_SOCKET";

QByteArray describe(const BridgeCallResult& result)
{
    if (const auto* output = std::get_if<ToolOutput>(&result))
        return "output " + output->json.compact();
    if (const auto* error = std::get_if<AgentError>(&result))
        return "error " + error->wireKind().toUtf8() + " " + error->description().toUtf8();
    return "failure " + std::get<BridgeFailure>(result).description().toUtf8();
}

TEST(BridgeClientChild, Run)
{
    if (!qEnvironmentVariableIsSet(kChildSocket))
        GTEST_SKIP() << "run by BridgeClientTest in a child process";
    const auto arguments = JSONValue::parse(qgetenv("VORLEN_TEST_BRIDGE_ARGUMENTS"));
    int progressReports = 0;
    const BridgeCallResult result =
        AgentBridgeClient::callSync(qEnvironmentVariable(kChildSocket), qEnvironmentVariable("VORLEN_TEST_BRIDGE_TOOL"),
                                    arguments ? std::optional(arguments.value()) : std::nullopt,
                                    qEnvironmentVariable("VORLEN_TEST_BRIDGE_TIMEOUT").toDouble(),
                                    [&](double, const std::optional<QString>&) { ++progressReports; });
    QCoreApplication::processEvents();
    std::printf("RESULT %s\nPROGRESS %d\n", describe(result).constData(), progressReports);
    std::fflush(stdout);
}

class BridgeClientTest : public BridgeServerTest {
protected:
    std::unique_ptr<QProcess> spawn(const QString& tool, const QByteArray& arguments, double timeout)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildSocket, socketPath());
        environment.insert("VORLEN_TEST_BRIDGE_TOOL", tool);
        environment.insert("VORLEN_TEST_BRIDGE_ARGUMENTS", arguments);
        environment.insert("VORLEN_TEST_BRIDGE_TIMEOUT", QString::number(timeout));
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=BridgeClientChild.Run"});
        return process;
    }
    // The child's RESULT and PROGRESS lines.
    std::pair<QByteArray, int> finish(QProcess& process)
    {
        EXPECT_TRUE(pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 300000));
        const QByteArray out = process.readAllStandardOutput();
        QByteArray result;
        int progress = -1;
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("RESULT "))
                result = line.mid(7);
            if (line.startsWith("PROGRESS "))
                progress = line.mid(9).toInt();
        }
        return {result, progress};
    }
};

TEST_F(BridgeClientTest, CallsFromAnotherProcessGetTheAppsAnswer)
{
    ASSERT_TRUE(server().start());
    auto ok = spawn("get_project", "{}", 10);
    EXPECT_EQ(finish(*ok).first, R"(output {"app":true,"project":"/projects/Demo.vorlen"})");

    auto slow = spawn("slow", R"({"ms":20,"tag":"t"})", 10);
    EXPECT_EQ(finish(*slow), std::make_pair(QByteArray(R"(output "t")"), 2));

    auto invalid = spawn("invalid", "null", 10);
    EXPECT_EQ(finish(*invalid).first, R"(error invalid_argument Invalid argument: "x" must be a number)");

    auto late = spawn("held", "{}", 1.9);
    EXPECT_EQ(finish(*late).first, "failure The Vorlen app did not answer held within 1 s (it may still be working).");
    calls_->gate.release();
    EXPECT_TRUE(pumpUntil([&] { return calls_->finished == calls_->started; }));
}

TEST_F(BridgeClientTest, AClientThatGoesAwayMidCallLeavesTheToolToFinish)
{
    ASSERT_TRUE(server().start());
    auto child = spawn("held", "{}", 600);
    ASSERT_TRUE(pumpUntil([&] { return calls_->started == 1; }, 300000));
    child->kill();
    child->waitForFinished();
    EXPECT_TRUE(pumpUntil([&] { return server().connectionCount() == 0; }));
    EXPECT_EQ(calls_->finished, 0) << "still running";
    calls_->gate.release();
    EXPECT_TRUE(pumpUntil([&] { return calls_->finished == 1; }));
    // The server is unharmed by the reply written to nobody.
    RawPeer peer(socketPath());
    peer.write("{\"id\":1,\"tool\":\"get_project\"}\n");
    EXPECT_EQ(peer.read(1).size(), 1u);
}

TEST_F(BridgeClientTest, AsyncCallRelaysProgressOnTheMainThreadInOrder)
{
    ASSERT_TRUE(server().start());
    std::vector<std::pair<double, std::optional<QString>>> reports;
    bool onMainThread = true;
    auto task = AgentBridgeClient::call(socketPath(), "slow", JSONValue::object({{"ms", 20}, {"tag", "a"}}), 10,
                                        [&](double fraction, const std::optional<QString>& message) {
                                            onMainThread &= QThread::currentThread() == qApp->thread();
                                            reports.emplace_back(fraction, message);
                                        });
    const BridgeCallResult result = QCoro::waitFor(task);
    EXPECT_EQ(result, BridgeCallResult(ToolOutput{JSONValue("a"), {}}));
    // Reports are queued; let the last ones arrive.
    pumpUntil([&] { return reports.size() >= 2; });
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(reports,
              (std::vector<std::pair<double, std::optional<QString>>>{{0.1235, std::nullopt}, {1, QString("done")}}));
}

// Stores the call's answer where the test looks for it; a plain pointer, as coroutine parameters outlive the caller.
QCoro::Task<void> callInto(QString path, std::optional<BridgeCallResult>* answer)
{
    *answer = co_await AgentBridgeClient::call(path, QStringLiteral("get_project"), std::nullopt, 600);
}

TEST_F(BridgeClientTest, AnInProcessCallIsAnsweredWhileTheGlobalPoolIsBusy)
{
    ASSERT_TRUE(server().start());
    // Every thread of the global pool held, as by an export's drawing threads, until the call has its answer.
    QThreadPool* const pool = QThreadPool::globalInstance();
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> holding = 0;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([released, &holding] {
            ++holding;
            released.wait();
        });
    }
    ASSERT_TRUE(pumpUntil([&] { return holding.load() == threads; }));

    std::optional<BridgeCallResult> answer;
    QCoro::Task<void> calling = callInto(socketPath(), &answer);
    const bool answered = pumpUntil([&] { return answer.has_value(); });
    release.set_value();
    // Without its own pool the call runs now; it needs the main loop for the server's answer.
    EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    pool->waitForDone();
    ASSERT_TRUE(answered) << "the reply waited behind the busy pool";
    EXPECT_EQ(*answer, BridgeCallResult(
                           ToolOutput{JSONValue::object({{"app", true}, {"project", "/projects/Demo.vorlen"}}), {}}));
}

// Peers under another user id. Needs root to switch the child's user; the child uses raw system calls only.
TEST_F(BridgeClientTest, PeersOfAnotherUserAreRefusedOnBothEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer under another user";
    const QString shared = dir_.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0711);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray foreignPath = QFile::encodeName(shared + "/foreign.sock");
    std::memcpy(address.sun_path, foreignPath.constData(), static_cast<size_t>(foreignPath.size()));

    // A foreign server: the client must not send it the call.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t foreignServer = ::fork();
    ASSERT_GE(foreignServer, 0);
    if (foreignServer == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
            ::_exit(3);
        ::chmod(foreignPath.constData(), 0777);
        [[maybe_unused]] auto w = ::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char buffer[256];
        const ssize_t n = ::read(peer, buffer, sizeof buffer);
        ::_exit(n > 0 ? 4 : 0); // the request must never arrive
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const BridgeCallResult result =
        AgentBridgeClient::callSync(shared + "/foreign.sock", "get_project", std::nullopt, 5);
    ASSERT_TRUE(std::holds_alternative<BridgeFailure>(result));
    EXPECT_EQ(std::get<BridgeFailure>(result).kind, BridgeFailure::Kind::broken);
    int status = 0;
    ::waitpid(foreignServer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // A foreign client: our server closes it without a reply.
    ASSERT_TRUE(server().start());
    ::chmod(QFile::encodeName(dir_.filePath("run")).constData(), 0755);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0777);
    sockaddr_un ours{};
    ours.sun_family = AF_UNIX;
    const QByteArray ourPath = QFile::encodeName(socketPath());
    std::memcpy(ours.sun_path, ourPath.constData(), static_cast<size_t>(ourPath.size()));
    const pid_t foreignClient = ::fork();
    ASSERT_GE(foreignClient, 0);
    if (foreignClient == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&ours), sizeof ours) != 0)
            ::_exit(3);
        const char request[] = "{\"id\":1,\"tool\":\"get_project\"}\n";
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::_exit(n > 0 ? 4 : 0); // closed without an answer
    }
    int clientStatus = -1;
    EXPECT_TRUE(pumpUntil([&] { return ::waitpid(foreignClient, &clientStatus, WNOHANG) == foreignClient; }));
    EXPECT_TRUE(WIFEXITED(clientStatus) && WEXITSTATUS(clientStatus) == 0) << clientStatus;
    EXPECT_EQ(calls_->started, 0);
}

TEST_F(BridgeClientTest, NothingListeningIsUnavailableAtOnce)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(AgentBridgeClient::callSync(socketPath(), "get_project", std::nullopt, 60),
              BridgeCallResult(BridgeFailure::unavailable()));
    // "At once": far below the call's own 60 s limit, even on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

    // A peer that closes before replying breaks the call rather than sending it headless.
    const int listening = LocalSocket::listen(dir_.filePath("mute.sock")).value();
    std::thread closer([&] {
        pollfd entry{listening, POLLIN, 0};
        ::poll(&entry, 1, 60000);
        const int fd = LocalSocket::accept(listening).value_or(-1);
        pollfd readable{fd, POLLIN, 0};
        ::poll(&readable, 1, 60000);
        char request[4096];
        EXPECT_GT(::read(fd, request, sizeof request), 0);
        ::close(fd);
    });
    EXPECT_EQ(AgentBridgeClient::callSync(dir_.filePath("mute.sock"), "tool", std::nullopt, 60),
              BridgeCallResult(
                  BridgeFailure::broken("The Vorlen app closed the connection while running tool (did it quit?).")));
    closer.join();
    ::close(listening);
}

} // namespace
} // namespace vorlen
