#include "Agent/BridgeServer.h"

#include "Agent/BridgeProtocol.h"
#include "Platform/Ipc/LocalSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vorlen {

// A serial queue for one socket's writes, run on the global pool: lines go out in the order sent, then the
// socket is closed. Sends after close() are dropped.
class AgentBridgeServer::WriteQueue : public std::enable_shared_from_this<WriteQueue> {
public:
    explicit WriteQueue(int fd) : fd_(fd) {}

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
    void kick()  // under mutex_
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
                    if (closing_ && fd_ >= 0) {
                        ::close(fd_);
                        fd_ = -1;
                    }
                    draining_ = false;
                    return;
                }
                line = std::move(lines_.front());
                lines_.pop_front();
            }
            // A line that cannot be written in time is lost; the connection closes by itself later.
            LocalSocket::writeAll(fd_, line, BridgeProtocol::kWriteTimeoutSeconds);
        }
    }

    std::mutex mutex_;
    int fd_;
    std::deque<QByteArray> lines_;
    bool closing_ = false;
    bool draining_ = false;
};

struct AgentBridgeServer::Connection {
    int fd;
    std::shared_ptr<WriteQueue> writer;
    BridgeProtocol::LineSplitter splitter;
};

QCoro::Task<> AgentBridgeServer::handleRequest(std::shared_ptr<const Handler> handler,
                                               std::shared_ptr<WriteQueue> writer, QByteArray line)
{
    const BridgeProtocol::Request request = BridgeProtocol::parseRequest(line);
    if (!request.tool) {
        writer->send(BridgeProtocol::errorLine(request.id, BridgeProtocol::kBadRequest, QStringLiteral("failed")));
        co_return;
    }
    const JSONValue id = request.id;
    auto progress = [writer, id](double fraction, const std::optional<QString>& message) {
        writer->send(BridgeProtocol::progressLine(id, fraction, message));
    };
    const AgentResult<ToolOutput> result = co_await (*handler)(*request.tool, request.arguments, progress);
    writer->send(result ? BridgeProtocol::successLine(id, result.value()) : BridgeProtocol::errorLine(id, result.error()));
}

AgentBridgeServer::AgentBridgeServer(QString path, Handler handler)
    : path_(std::move(path)), handler_(std::make_shared<const Handler>(std::move(handler)))
{
}

AgentBridgeServer::~AgentBridgeServer() { stop(); }

bool AgentBridgeServer::isRunning() const
{
    std::lock_guard guard(lock_);
    return running_;
}

std::optional<QString> AgentBridgeServer::lastError() const
{
    std::lock_guard guard(lock_);
    return lastError_;
}

std::size_t AgentBridgeServer::connectionCount() const
{
    std::lock_guard guard(countLock_);
    return connectionCount_;
}

void AgentBridgeServer::fail(const QString& message)  // under lock_
{
    lastError_ = message;
    std::fprintf(stderr, "vorlen agent bridge: %s\n", message.toLocal8Bit().constData());
}

bool AgentBridgeServer::start()
{
    std::lock_guard guard(lock_);
    if (running_)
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
            ::close(probe.value());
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
    Result<int> listening = LocalSocket::listen(path_);
    if (!listening) {
        fail(listening.error().message);
        return false;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(listening.value());
        QFile::remove(path_);
        fail(QStringLiteral("eventfd() failed: ") + LocalSocket::systemText(errno));
        return false;
    }
    listenFD_ = listening.value();
    wakeFD_ = wake;
    thread_ = std::thread([this, fd = listenFD_, wake] { serve(fd, wake); });
    running_ = true;
    lastError_.reset();
    return true;
}

void AgentBridgeServer::stop()
{
    std::thread thread;
    int listenFD = -1;
    int wakeFD = -1;
    {
        std::lock_guard guard(lock_);
        if (!running_)
            return;
        running_ = false;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFD_, &one, sizeof one);
        thread = std::move(thread_);
        listenFD = std::exchange(listenFD_, -1);
        wakeFD = std::exchange(wakeFD_, -1);
    }
    thread.join();
    ::close(listenFD);
    ::close(wakeFD);
    QFile::remove(path_);
    for (auto& [key, connection] : connections_)
        connection->writer->close();
    connections_.clear();
    std::lock_guard guard(countLock_);
    connectionCount_ = 0;
}

void AgentBridgeServer::serve(int listenFD, int wakeFD)
{
    const unsigned ownUser = LocalSocket::ownUserID();
    std::vector<char> scratch(64 * 1024);
    std::vector<pollfd> watched;
    std::vector<Connection*> order;
    auto updateCount = [this] {
        std::lock_guard guard(countLock_);
        connectionCount_ = connections_.size();
    };
    auto closeConnection = [this](Connection* connection) {
        connection->writer->close();
        connections_.erase(connection);
    };
    for (;;) {
        watched.clear();
        order.clear();
        watched.push_back({wakeFD, POLLIN, 0});
        watched.push_back({listenFD, POLLIN, 0});
        for (auto& [key, connection] : connections_) {
            watched.push_back({connection->fd, POLLIN, 0});
            order.push_back(connection.get());
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents != 0)
            return;  // stop() woke us
        if (watched[1].revents & POLLIN) {
            while (const std::optional<int> fd = LocalSocket::accept(listenFD)) {
                const std::optional<unsigned> peer = LocalSocket::peerUserID(*fd);
                if (!peer || *peer != ownUser) {
                    ::close(*fd);
                    continue;
                }
                auto connection = std::make_unique<Connection>(
                    Connection{*fd, std::make_shared<WriteQueue>(*fd), BridgeProtocol::LineSplitter()});
                const Connection* key = connection.get();
                connections_.emplace(key, std::move(connection));
            }
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (watched[i + 2].revents == 0)
                continue;
            Connection* connection = order[i];
            std::vector<QByteArray> lines;
            bool closing = false;
            bool tooLong = false;
            for (;;) {
                const ssize_t n = ::read(connection->fd, scratch.data(), scratch.size());
                if (n > 0) {
                    if (!connection->splitter.append(scratch.data(), n, lines)) {
                        tooLong = closing = true;
                        break;
                    }
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                closing = true;  // peer closed, or reading failed
                break;
            }
            for (QByteArray& line : lines) {
                if (!BridgeProtocol::isRequestLine(line))
                    continue;
                std::weak_ptr<const Handler> handler = handler_;
                std::weak_ptr<WriteQueue> writer = connection->writer;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [handler, writer, line = std::move(line)] {
                        auto liveHandler = handler.lock();
                        auto liveWriter = writer.lock();
                        if (liveHandler && liveWriter)
                            handleRequest(std::move(liveHandler), std::move(liveWriter), line);
                    },
                    Qt::QueuedConnection);
            }
            if (tooLong)
                connection->writer->send(BridgeProtocol::errorLine(JSONValue(), BridgeProtocol::kLineTooLong,
                                                                   QStringLiteral("failed")));
            if (closing)
                closeConnection(connection);
        }
        updateCount();
    }
}

} // namespace vorlen
