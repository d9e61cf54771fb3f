/*
 * Runs a poll loop on one thread that accepts local connections, reads them and passes the bytes
 * to the handler. start() sets up the listening socket and an eventfd before it launches serve(),
 * and stop() writes to that eventfd, joins the thread and then tears down what the thread was
 * using. `connections_` needs no lock because the thread alone touches it until the join, after
 * which stop() takes it over. Other threads see a count copied under `lock_`.
 */
#include "Platform/Ipc/SocketServer.h"

#include "Platform/Ipc/LocalSocket.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vorlen {

namespace {

// One buffer of this size serves all connections in turn, so the handler must copy the bytes it
// wants to keep.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

} // namespace

bool SocketConnection::writeAll(const QByteArray& data, double timeoutSeconds) const
{
    return LocalSocket::writeAll(socket_.get(), data, timeoutSeconds);
}

Result<void> SocketServer::start(const QString& path, Handler handler)
{
    const std::lock_guard guard(lock_);
    // A second start succeeds without effect: the new path and handler are ignored.
    if (running_) {
        return {};
    }
    Result<int> listening = LocalSocket::listen(path);
    if (!listening) {
        return listening.error();
    }
    FileDescriptor listener(listening.value());
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isValid()) {
        // Saved first, since the cleanup calls below may change errno.
        const int error = errno;
        listener.reset();
        QFile::remove(path);
        return Error::make(Error::Code::io, QStringLiteral("eventfd() failed: ") + LocalSocket::systemText(error));
    }
    path_ = path;
    handler_ = std::move(handler);
    listening_ = std::move(listener);
    wake_ = std::move(wake);
    // Started last, because serve() reads these members without the lock. It borrows both
    // descriptors by reference, so stop() must join before resetting them.
    thread_ = std::thread([this] { serve(listening_, wake_); });
    running_ = true;
    return {};
}

void SocketServer::stop()
{
    // Moved out so that the join happens without `lock_`: serve() takes that lock to update the
    // count, and joining while holding it would deadlock.
    std::thread thread;
    {
        const std::lock_guard guard(lock_);
        if (!running_) {
            return;
        }
        running_ = false;
        // An eventfd takes writes of eight bytes, added to its counter; a nonzero counter makes it
        // readable and ends the poll.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
        thread = std::move(thread_);
    }
    thread.join();
    std::map<const SocketConnection*, std::shared_ptr<SocketConnection>> left;
    {
        const std::lock_guard guard(lock_);
        listening_.reset();
        wake_.reset();
        QFile::remove(path_);
        left = std::move(connections_);
        connections_.clear();
        connectionCount_ = 0;
    }
    // Runs on the thread that called stop(), after the server's thread has ended and outside
    // `lock_`, so `closed` may query the server.
    for (const auto& [key, connection] : left) {
        handler_.closed(connection);
    }
}

bool SocketServer::isRunning() const
{
    const std::lock_guard guard(lock_);
    return running_;
}

std::size_t SocketServer::connectionCount() const
{
    const std::lock_guard guard(lock_);
    return connectionCount_;
}

void SocketServer::serve(const FileDescriptor& listening, const FileDescriptor& wake)
{
    const unsigned ownUser = LocalSocket::ownUserID();
    std::vector<char> scratch(kReadChunkBytes);
    std::vector<pollfd> watched;
    // Entry i belongs to watched[i + 2]. It also keeps each connection alive through the pass,
    // even after close() has erased it from the map.
    std::vector<std::shared_ptr<SocketConnection>> order;
    const auto updateCount = [this] {
        const std::lock_guard guard(lock_);
        connectionCount_ = connections_.size();
    };
    const auto close = [this](const std::shared_ptr<SocketConnection>& connection) {
        connections_.erase(connection.get());
        handler_.closed(connection);
    };
    for (;;) {
        watched.clear();
        order.clear();
        watched.push_back({wake.get(), POLLIN, 0});
        watched.push_back({listening.get(), POLLIN, 0});
        for (const auto& [key, connection] : connections_) {
            watched.push_back({connection->socket_.get(), POLLIN, 0});
            order.push_back(connection);
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[0].revents != 0) {
            return; // stop() woke us
        }
        if (watched[1].revents & POLLIN) {
            // Takes all pending connections at once. They are not in `order` yet, so their first
            // bytes are read on the next pass.
            while (const std::optional<int> accepted = LocalSocket::accept(listening.get())) {
                FileDescriptor socket(*accepted);
                // Whoever connects gets to run tools as us: only our own user is served.
                const std::optional<unsigned> peer = LocalSocket::peerUserID(socket.get());
                if (!peer || *peer != ownUser) {
                    continue;
                }
                auto connection = std::make_shared<SocketConnection>(std::move(socket));
                connections_.emplace(connection.get(), std::move(connection));
            }
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Errors and hang-ups count as well as data; the read below tells them apart.
            if (watched[i + 2].revents == 0) {
                continue;
            }
            const std::shared_ptr<SocketConnection>& connection = order[i];
            bool closing = false;
            // Reads until the socket would block, so one wake-up can mean several calls: 150 KiB
            // already waiting may arrive as 64, 64 and 22.
            for (;;) {
                const ssize_t n = ::read(connection->socket_.get(), scratch.data(), scratch.size());
                if (n > 0) {
                    if (!handler_.received(connection, scratch.data(), n)) {
                        closing = true;
                        break;
                    }
                    continue;
                }
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    break;
                }
                closing = true; // the peer closed, or reading failed
                break;
            }
            if (closing) {
                close(connection);
            }
        }
        updateCount();
    }
}

} // namespace vorlen
