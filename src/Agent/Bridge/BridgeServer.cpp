#include "Agent/Bridge/BridgeServer.h"

#include "Agent/Bridge/BridgeProtocol.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Protocol/LineReader.h"
#include "Platform/Ipc/LocalSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <vector>

namespace vorlen {

// A serial queue for one socket's writes, run on the global pool: lines go out in the order sent, then the
// queue lets go of the socket. Sends after close() are dropped.
class AgentBridgeServer::WriteQueue : public std::enable_shared_from_this<WriteQueue> {
public:
    explicit WriteQueue(std::shared_ptr<SocketConnection> socket) : socket_(std::move(socket)) {}

    void send(QByteArray line)
    {
        std::lock_guard guard(mutex_);
        if (closing_)
            return;
        lines_.push_back(std::move(line));
        kick();
    }

    void close()
    {
        std::lock_guard guard(mutex_);
        if (closing_)
            return;
        closing_ = true;
        kick();
    }

private:
    void kick() // under mutex_
    {
        if (draining_)
            return;
        draining_ = true;
        BridgeProtocol::socketWaitPool().start([self = shared_from_this()] { self->drain(); });
    }

    void drain()
    {
        for (;;) {
            QByteArray line;
            {
                std::lock_guard guard(mutex_);
                if (lines_.empty()) {
                    if (closing_)
                        socket_.reset();
                    draining_ = false;
                    return;
                }
                line = std::move(lines_.front());
                lines_.pop_front();
            }
            // A line that cannot be written in time is lost; the connection closes by itself later.
            if (socket_)
                socket_->writeAll(line, BridgeProtocol::kWriteTimeoutSeconds);
        }
    }

    std::mutex mutex_;
    std::shared_ptr<SocketConnection> socket_;
    std::deque<QByteArray> lines_;
    bool closing_ = false;
    bool draining_ = false;
};

struct AgentBridgeServer::Connection {
    std::shared_ptr<WriteQueue> writer;
    LineReader reader{BridgeProtocol::kMaxLineBytes, LineReader::Overlong::stop};
};

namespace {

double catalogueLimit(const QString& tool)
{
    const std::optional<AgentTool> found = AgentToolbox::tool(tool);
    return found ? found->timeout : AgentTool().timeout;
}

} // namespace

QCoro::Task<> AgentBridgeServer::handleRequest(std::shared_ptr<const Calls> calls, std::shared_ptr<WriteQueue> writer,
                                               QByteArray line, std::chrono::steady_clock::time_point received)
{
    const BridgeProtocol::Request request = BridgeProtocol::parseRequest(line);
    if (!request.tool) {
        writer->send(BridgeProtocol::errorLine(request.id, BridgeProtocol::kBadRequest, QStringLiteral("failed")));
        co_return;
    }
    const JSONValue id = request.id;
    const QString tool = *request.tool;
    // Set by whichever comes first, the handler's answer or the time limit; the other is dropped.
    auto answered = std::make_shared<bool>(false);
    auto progress = [writer, id, answered](double fraction, const std::optional<QString>& message) {
        if (!*answered)
            writer->send(BridgeProtocol::progressLine(id, fraction, message));
    };

    const double limit = calls->limit(tool);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        received + std::chrono::duration<double>(limit) - std::chrono::steady_clock::now());
    // Goes with this call's frame, taking the timer along once the handler has answered.
    const std::unique_ptr<QObject> clock = std::make_unique<QObject>();
    QTimer::singleShot(
        std::chrono::milliseconds(std::clamp<qint64>(left.count(), 0, std::numeric_limits<int>::max())),
        Qt::PreciseTimer, clock.get(), [writer, id, answered, tool, limit] {
            if (*answered)
                return;
            *answered = true;
            writer->send(BridgeProtocol::errorLine(
                id, AgentError::failed(QStringLiteral("%1 did not finish within %2 s in the Vorlen app; it may still "
                                                      "be running, so check the project before trying again.")
                                           .arg(tool)
                                           .arg(limit))));
        });

    const AgentResult<ToolOutput> result = co_await calls->handler(tool, request.arguments, progress);
    if (*answered)
        co_return;
    *answered = true;
    writer->send(result ? BridgeProtocol::successLine(id, result.value())
                        : BridgeProtocol::errorLine(id, result.error()));
}

AgentBridgeServer::AgentBridgeServer(QString path, Handler handler, Limit limit)
    : path_(std::move(path)),
      calls_(std::make_shared<const Calls>(Calls{std::move(handler), limit ? std::move(limit) : Limit(catalogueLimit)}))
{
}

AgentBridgeServer::~AgentBridgeServer()
{
    stop();
}

bool AgentBridgeServer::isRunning() const
{
    return sockets_.isRunning();
}

std::optional<QString> AgentBridgeServer::lastError() const
{
    std::lock_guard guard(lock_);
    return lastError_;
}

std::size_t AgentBridgeServer::connectionCount() const
{
    return sockets_.connectionCount();
}

void AgentBridgeServer::fail(const QString& message) // under lock_
{
    lastError_ = message;
    std::fprintf(stderr, "vorlen agent bridge: %s\n", message.toLocal8Bit().constData());
}

bool AgentBridgeServer::start()
{
    std::lock_guard guard(lock_);
    if (sockets_.isRunning())
        return true;
    if (auto folder = LocalSocket::makePrivateFolder(QFileInfo(path_).absolutePath()); !folder) {
        fail(folder.error().message);
        return false;
    }
    switch (LocalSocket::pathKind(path_)) {
    case LocalSocket::PathKind::none:
        break;
    case LocalSocket::PathKind::socket:
        if (auto probe = LocalSocket::connect(path_)) {
            const FileDescriptor closing(probe.value());
            fail(QStringLiteral("another Vorlen instance is already serving ") + path_);
            return false;
        }
        // Left by a run that ended without cleaning up.
        QFile::remove(path_);
        break;
    case LocalSocket::PathKind::other:
        // Never delete a file we did not make: the path may be a typo for something that matters.
        fail(QStringLiteral("%1 exists and is not a socket; remove it or set VORLEN_AGENT_SOCKET to another path")
                 .arg(path_));
        return false;
    }
    SocketServer::Handler handler{[this](const std::shared_ptr<SocketConnection>& socket, const char* data,
                                         qsizetype size) { return received(socket, data, size); },
                                  [this](const std::shared_ptr<SocketConnection>& socket) { closed(socket); }};
    if (const Result<void> started = sockets_.start(path_, std::move(handler)); !started) {
        fail(started.error().message);
        return false;
    }
    lastError_.reset();
    return true;
}

void AgentBridgeServer::stop()
{
    std::lock_guard guard(lock_);
    sockets_.stop();
    connections_.clear();
}

bool AgentBridgeServer::received(const std::shared_ptr<SocketConnection>& socket, const char* data, qsizetype size)
{
    std::unique_ptr<Connection>& connection = connections_[socket.get()];
    if (!connection)
        connection = std::make_unique<Connection>(Connection{std::make_shared<WriteQueue>(socket)});
    std::vector<LineReader::Line> lines;
    const bool withinLimit = connection->reader.append(data, size, lines);
    const auto now = std::chrono::steady_clock::now();
    for (LineReader::Line& read : lines) {
        QByteArray line = std::move(read.bytes);
        if (!BridgeProtocol::isRequestLine(line))
            continue;
        std::weak_ptr<const Calls> calls = calls_;
        std::weak_ptr<WriteQueue> writer = connection->writer;
        // Posted events reach the main thread in the order posted, so calls start in the order they arrived.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [calls, writer, line = std::move(line), now] {
                auto liveCalls = calls.lock();
                auto liveWriter = writer.lock();
                if (liveCalls && liveWriter)
                    handleRequest(std::move(liveCalls), std::move(liveWriter), line, now);
            },
            Qt::QueuedConnection);
    }
    if (!withinLimit) {
        connection->writer->send(
            BridgeProtocol::errorLine(JSONValue(), BridgeProtocol::kLineTooLong, QStringLiteral("failed")));
        return false;
    }
    return true;
}

void AgentBridgeServer::closed(const std::shared_ptr<SocketConnection>& socket)
{
    const auto found = connections_.find(socket.get());
    if (found == connections_.end()) {
        // Closed before it sent a byte: nothing was queued.
        return;
    }
    found->second->writer->close();
    connections_.erase(found);
}

} // namespace vorlen
