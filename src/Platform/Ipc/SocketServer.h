#pragma once

#include "Base/Result.h"
#include "Platform/Process/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vorlen {

// One accepted connection of a SocketServer: owns its socket, closed when the last holder lets go of it.
// Thread: writeAll from any thread, one writer at a time.
class SocketConnection {
public:
    explicit SocketConnection(FileDescriptor socket) : socket_(std::move(socket)) {}

    // Writes all of `data`, waiting at most `timeoutSeconds` while the peer reads slowly; never raises SIGPIPE.
    bool writeAll(const QByteArray& data, double timeoutSeconds) const;

private:
    friend class SocketServer;
    FileDescriptor socket_;
};

// A local stream socket server: listens at a path (socket file 0600), accepts only peers running under this
// process's user (others are closed without a word) and reads every connection on a thread of its own, handing
// the bytes to the owner. stop() wakes that thread at once.
// Thread: start/stop/isRunning/connectionCount from any thread but the server's own; the handler's calls come on
// the server's thread.
class SocketServer {
public:
    struct Handler {
        // Bytes read from a connection; returning false closes it.
        std::function<bool(const std::shared_ptr<SocketConnection>& connection, const char* data, qsizetype size)>
            received;
        // The connection is closed: the peer hung up, reading failed, `received` said so, or the server stopped.
        std::function<void(const std::shared_ptr<SocketConnection>& connection)> closed;
    };

    SocketServer() = default;
    ~SocketServer() { stop(); }
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Listens at `path`, where nothing may be (the caller has made sure of that), and starts the server's
    // thread. Fails with LocalSocket::listen's errors or "eventfd() failed: …"; the socket file is removed again
    // then.
    Result<void> start(const QString& path, Handler handler);
    // Stops the thread, removes the socket file and closes every connection. Does nothing when stopped.
    void stop();
    bool isRunning() const;
    std::size_t connectionCount() const;

private:
    void serve(const FileDescriptor& listening, const FileDescriptor& wake);

    mutable std::mutex lock_; // everything below but connections_ (the server's thread's own while it runs)
    QString path_;
    Handler handler_;
    FileDescriptor listening_;
    FileDescriptor wake_;
    std::thread thread_;
    bool running_ = false;
    std::size_t connectionCount_ = 0;
    std::map<const SocketConnection*, std::shared_ptr<SocketConnection>> connections_;
};

} // namespace vorlen
