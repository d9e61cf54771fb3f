#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"
#include "Platform/Ipc/SocketServer.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

// The running application's end of the agent bridge: listens on a local socket (Platform's SocketServer) and runs
// each request line a command-line or protocol process sends (see BridgeProtocol.h) as a tool call on the main thread,
// sending progress lines and one reply back.
//
// The socket's folder is created 0700 (existing folders keep theirs), the socket is 0600, and only peers running
// under this process's user id are served; others are closed without a word. A leftover socket from an earlier
// run is replaced; anything at the path that is not a socket is left alone and start fails.
//
// Thread: start/stop/isRunning/lastError from any thread but the server's own. Accepting and reading run on the
// server's thread; each connection writes on a serial queue of its own; requests run on the main thread (a
// QCoreApplication must exist), one task per line started in the order the lines arrive, so several calls may
// interleave where tools suspend. A call whose client goes away still runs to its end; its lines are dropped.
//
// Every call is answered within its time limit, counted from the moment its line was read: a handler that has
// not returned by then gets a failed reply ("<tool> did not finish within <n> s ...") and its later lines are
// dropped, though it runs on. Handlers must suspend, never block or run a nested event loop, while they wait.
class AgentBridgeServer {
public:
    using Progress = std::function<void(double fraction, const std::optional<QString>& message)>;
    // Runs one tool call on the main thread: tool name, arguments (absent when the request had none), progress.
    // The application's handler runs the tool catalogue with the application host (AgentHost with isApp true).
    using Handler = std::function<QCoro::Task<AgentResult<ToolOutput>>(QString tool, std::optional<JSONValue> arguments,
                                                                       Progress progress)>;
    // Seconds a call of the tool may take before it is answered with a time-out; called on the main thread.
    using Limit = std::function<double(const QString& tool)>;

    // Without `limit`, the catalogue tool's own limit (AgentTool::timeout; its default for unknown names).
    AgentBridgeServer(QString path, Handler handler, Limit limit = {});
    ~AgentBridgeServer(); // stops
    AgentBridgeServer(const AgentBridgeServer&) = delete;
    AgentBridgeServer& operator=(const AgentBridgeServer&) = delete;

    const QString& path() const { return path_; }
    bool isRunning() const;
    // The message of the last failed start; cleared by a successful start.
    std::optional<QString> lastError() const;

    // True when listening (also when it already was). On failure returns false, sets lastError and writes
    // "vorlen agent bridge: <message>" to standard error. Fails when another server answers at the path
    // ("another Vorlen instance is already serving <path>"), when something other than a socket is at the path,
    // when the path is longer than 103 UTF-8 bytes, or when the folder, socket, bind or listen fail.
    bool start();
    // Stops listening, removes the socket file and closes every connection (queued lines are still written).
    // Does nothing when stopped.
    void stop();

    // Open connections; for tests and diagnostics.
    std::size_t connectionCount() const;

private:
    class WriteQueue;
    struct Connection;

    struct Calls {
        Handler handler;
        Limit limit;
    };

    static QCoro::Task<> handleRequest(std::shared_ptr<const Calls> calls, std::shared_ptr<WriteQueue> writer,
                                       QByteArray line, std::chrono::steady_clock::time_point received);
    // The socket server's calls, on its thread.
    bool received(const std::shared_ptr<SocketConnection>& socket, const char* data, qsizetype size);
    void closed(const std::shared_ptr<SocketConnection>& socket);
    void fail(const QString& message);

    const QString path_;
    const std::shared_ptr<const Calls> calls_;

    mutable std::mutex lock_; // lastError_, start and stop
    std::optional<QString> lastError_;
    // The socket server's thread's own while it runs; emptied by stop() after that. Declared before the
    // server, whose end may still report closed connections.
    std::map<const SocketConnection*, std::unique_ptr<Connection>> connections_;
    SocketServer sockets_;
};

} // namespace vorlen
