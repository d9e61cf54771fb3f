#include "App/MCPFront.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vorlen {

namespace {

// Deeper requests are left to the worker: its reader has a nesting limit of its own.
constexpr qsizetype kMaxOpenBrackets = 64;
constexpr const char* kAdoptSessionMethod = "vorlen/adoptSession";
constexpr size_t kReadChunkBytes = 65536;

Error descriptionError(const QString& why)
{
    return Error::make(Error::Code::decoding, QStringLiteral("The protocol front's catalogue is unreadable: ") + why);
}

void logLine(const QByteArray& text)
{
    const QByteArray line = text + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size()));
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A library or a parent may hand us a closed standard descriptor; the pipe made next must not take its number.
void ensureStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) < 0) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

// The worker `vorlen-engine mcp`: its standard input is a pipe from the front, standard output and error shared.
class Worker {
public:
    explicit Worker(QByteArray enginePath) : path_(std::move(enginePath)) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            startError_ = errno;
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        std::string program = path_.toStdString();
        std::string verb = "mcp";
        char* arguments[] = {program.data(), verb.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (spawned != 0) {
            ::close(fds[1]);
            pid_ = -1;
            startError_ = spawned;
            return;
        }
        input_ = fds[1];
    }

    bool isRunning() const { return input_ >= 0; }
    int input() const { return input_; }

    bool write(const char* data, qsizetype size) { return isRunning() && writeAll(input_, data, size); }

    // Closes the worker's input and waits for its end; -1 when it was not started.
    int finish()
    {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = status;
        return status;
    }

    // Why the worker is not there, after finish(): one line for standard error.
    QByteArray stopReason() const
    {
        if (startError_ != 0) {
            return "cannot start " + path_ + ": " + std::strerror(startError_);
        }
        if (WIFSIGNALED(status_)) {
            return "signal " + QByteArray::number(WTERMSIG(status_)) + " (" + strsignal(WTERMSIG(status_)) + ")";
        }
        return "exit status " + QByteArray::number(WEXITSTATUS(status_));
    }

    // The front's exit status for the worker's end, after finish(): a plain exit's status passes through (when
    // `toldUnlessZero`, any status but 0 is told and gives 1); anything else is told and gives 1.
    int exitStatus(bool toldUnlessZero) const
    {
        if (startError_ == 0 && WIFEXITED(status_)) {
            const int status = WEXITSTATUS(status_);
            if (!toldUnlessZero || status == 0) {
                return status;
            }
        }
        logLine("vorlen mcp: the engine stopped: " + stopReason());
        return 1;
    }

private:
    QByteArray path_;
    pid_t pid_ = -1;
    int input_ = -1;
    int startError_ = 0;
    int status_ = 0;
};

// The session loop of run(): answering, then forwarding.
class Session {
public:
    Session(std::optional<MCPFront> front, Worker& worker) : front_(std::move(front)), worker_(worker) {}

    int serve()
    {
        if (!front_) {
            if (const std::optional<int> ended = startForwarding({})) {
                return *ended;
            }
        }
        char buffer[kReadChunkBytes];
        for (;;) {
            pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {worker_.input(), 0, 0}};
            const nfds_t count = forwarding_ && worker_.isRunning() ? 2 : 1;
            if (::poll(watched, count, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (count == 2 && (watched[1].revents & (POLLERR | POLLHUP)) != 0) {
                return workerGone();
            }
            const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                break;
            }
            if (forwarding_) {
                if (!worker_.write(buffer, read)) {
                    return workerGone();
                }
                continue;
            }
            pending_.append(buffer, read);
            if (const std::optional<int> ended = answerLines()) {
                return *ended;
            }
        }
        if (!forwarding_ && !pending_.isEmpty()) {
            // The last line may lack its line feed; the worker would still take it.
            if (const std::optional<int> ended = answerLastLine()) {
                return *ended;
            }
        }
        worker_.finish();
        return worker_.exitStatus(false);
    }

private:
    // Answers the complete lines in pending_; a status when the front must end.
    std::optional<int> answerLines()
    {
        qsizetype start = 0;
        // A long line comes in many reads: its start is searched once.
        qsizetype from = scanned_;
        for (;;) {
            const qsizetype end = pending_.indexOf('\n', from);
            if (end < 0) {
                break;
            }
            const QByteArray line = pending_.mid(start, end - start);
            const MCPFront::Reply reply = front_->reply(line);
            if (reply.outcome == MCPFront::Outcome::forward) {
                return startForwarding(pending_.mid(start));
            }
            if (reply.outcome == MCPFront::Outcome::answered) {
                const QByteArray answer = reply.line + '\n';
                if (!writeAll(STDOUT_FILENO, answer.constData(), answer.size())) {
                    return clientGone();
                }
            }
            start = end + 1;
            from = start;
        }
        pending_.remove(0, start);
        scanned_ = pending_.size();
        if (pending_.size() > MCPFront::kMaxLineBytes) {
            return startForwarding(std::exchange(pending_, {}));
        }
        return std::nullopt;
    }

    // Handles what is left in pending_ as the last line of input.
    std::optional<int> answerLastLine()
    {
        const MCPFront::Reply reply = front_->reply(pending_);
        if (reply.outcome == MCPFront::Outcome::forward) {
            return startForwarding(std::exchange(pending_, {}));
        }
        pending_.clear();
        if (reply.outcome == MCPFront::Outcome::answered) {
            const QByteArray answer = reply.line + '\n';
            if (!writeAll(STDOUT_FILENO, answer.constData(), answer.size())) {
                return clientGone();
            }
        }
        return std::nullopt;
    }

    // Hands the session and `bytes` over to the worker; a status when the front must end.
    std::optional<int> startForwarding(const QByteArray& bytes)
    {
        forwarding_ = true;
        pending_.clear();
        // Only the worker answers from here on; without the front's copy, a client sees the end of output when
        // the worker ends.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
        if (!worker_.isRunning()) {
            return workerGone();
        }
        if (front_) {
            if (const std::optional<QByteArray> handover = front_->handoverLine()) {
                const QByteArray line = *handover + '\n';
                if (!worker_.write(line.constData(), line.size())) {
                    return workerGone();
                }
            }
        }
        if (!worker_.write(bytes.constData(), bytes.size())) {
            return workerGone();
        }
        return std::nullopt;
    }

    // The worker ended before its input did. It ends by itself with 0 only when the client stopped reading.
    int workerGone()
    {
        worker_.finish();
        return worker_.exitStatus(true);
    }

    // Nobody reads the answers any more: the worker is told by the end of its input.
    int clientGone()
    {
        worker_.finish();
        return 0;
    }

    std::optional<MCPFront> front_;
    Worker& worker_;
    QByteArray pending_;
    qsizetype scanned_ = 0;  // bytes of pending_ known to hold no line feed
    bool forwarding_ = false;
};

} // namespace

Result<MCPFront> MCPFront::fromDescription(const QByteArray& json)
{
    const Result<JSONValue> parsed = JSONValue::parse(json);
    if (!parsed) {
        return descriptionError(parsed.error().message);
    }
    const JSONValue* versions = parsed.value()["versions"];
    const JSONValue* initialize = parsed.value()["initialize"];
    const JSONValue* tools = parsed.value()["tools"];
    if (!versions || !versions->arrayValue() || versions->arrayValue()->empty() || !initialize ||
        !initialize->objectValue() || !tools || !tools->objectValue()) {
        return descriptionError(QStringLiteral("versions, initialize or tools is missing"));
    }
    MCPFront front;
    for (const JSONValue& version : *versions->arrayValue()) {
        const std::optional<QString> text = version.stringValue();
        if (!text) {
            return descriptionError(QStringLiteral("a version is not a string"));
        }
        front.versions_.append(*text);
    }
    front.initializeResult_ = *initialize;
    front.toolsText_ = tools->compact();
    return front;
}

MCPFront::Reply MCPFront::reply(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        return {Outcome::ignored, {}};
    }
    if (trimmed.size() > kMaxLineBytes || trimmed.count('{') + trimmed.count('[') >= kMaxOpenBrackets) {
        return {};
    }
    const Result<JSONValue> parsed = JSONValue::parse(trimmed);
    if (!parsed || !parsed.value().objectValue()) {
        return {};
    }
    const JSONValue& message = parsed.value();
    if (const JSONValue* version = message["jsonrpc"]; version && version->stringValue() != QStringLiteral("2.0")) {
        return {};
    }
    const JSONValue* methodMember = message["method"];
    const std::optional<QString> method = methodMember ? methodMember->stringValue() : std::nullopt;
    if (!method) {
        return {};
    }
    const JSONValue* id = message["id"];
    if (id && id->kind() != JSONValue::Kind::string && id->kind() != JSONValue::Kind::number) {
        return {};
    }
    const JSONValue* paramsMember = message["params"];
    const JSONValue params = paramsMember ? *paramsMember : JSONValue();
    if (!params.isNull() && !params.objectValue() && !params.arrayValue()) {
        return {};
    }
    if (!id) {
        // With nothing pending, the server does nothing with a notification but this one.
        if (*method == QLatin1String(kAdoptSessionMethod)) {
            return {};
        }
        return {Outcome::ignored, {}};
    }
    QByteArray result;
    if (*method == QLatin1String("initialize")) {
        const JSONValue* requestedMember = params["protocolVersion"];
        const QString requested =
            requestedMember ? requestedMember->stringValue().value_or(QString()) : QString();
        JSONValue answer = initializeResult_;
        (*answer.objectValue())[QStringLiteral("protocolVersion")] =
            versions_.contains(requested) ? requested : versions_.front();
        result = answer.compact();
        initializeParams_ = params;
    } else if (*method == QLatin1String("tools/list")) {
        result = toolsText_;
    } else if (*method == QLatin1String("ping")) {
        result = QByteArrayLiteral("{}");
    } else {
        return {};
    }
    // The server's envelope, keys in the writer's order.
    return {Outcome::answered, "{\"id\":" + id->compact() + R"(,"jsonrpc":"2.0","result":)" + result + '}'};
}

std::optional<QByteArray> MCPFront::handoverLine() const
{
    if (!initializeParams_) {
        return std::nullopt;
    }
    return JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                              {QStringLiteral("method"), kAdoptSessionMethod},
                              {QStringLiteral("params"), *initializeParams_}})
        .compact();
}

int MCPFront::run(const QByteArray& enginePath)
{
    ensureStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
    Worker worker(enginePath);
    worker.start();
    std::optional<MCPFront> front;
    QFile description(QStringLiteral(":/mcp-front.json"));
    if (description.open(QIODevice::ReadOnly)) {
        Result<MCPFront> loaded = fromDescription(description.readAll());
        if (loaded) {
            front = std::move(loaded.value());
        }
    }
    // Without a catalogue the worker answers everything.
    Session session(std::move(front), worker);
    return session.serve();
}

} // namespace vorlen
