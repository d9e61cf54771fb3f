#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

namespace vorlen {

// Why a forwarded call did not produce the application's answer.
// Thread: a plain value.
struct BridgeFailure {
    enum class Kind {
        unavailable, // nothing accepts the connection: the router runs the tool headless instead
        broken,      // the call broke after it was sent, or the peer is not trusted: never retried
    };
    Kind kind = Kind::unavailable;
    QString message; // broken: the sentence shown; unavailable: empty

    static BridgeFailure unavailable() { return {Kind::unavailable, {}}; }
    static BridgeFailure broken(QString message) { return {Kind::broken, std::move(message)}; }
    // broken: the message; unavailable: "The Vorlen app is not running."
    QString description() const;

    bool operator==(const BridgeFailure&) const = default;
};

// The answer of one forwarded call: the tool's output, the tool's own error as the application reported it
// (same case and text), or a bridge failure.
using BridgeCallResult = std::variant<ToolOutput, AgentError, BridgeFailure>;

// The calling side of the agent bridge, used by the command-line and protocol processes to run one tool call in
// the running application: one connection per call, one request line, progress relayed, one reply awaited.
// A server running under another user is never spoken to (a broken failure, not unavailable, so that a call is
// not quietly run headless beside a foreign server).
// Thread: stateless; see each function.
namespace AgentBridgeClient {

using Progress = std::function<void(double fraction, const std::optional<QString>& message)>;

// Time allowed for writing the request.
constexpr double kWriteTimeoutSeconds = 30;

// True when a server of this user accepts a connection at `path` (closed again at once). Any thread.
bool isAvailable(const QString& path);

// Blocking; meant for a thread other than the main thread. Each progress report is queued to the main thread
// (a QCoreApplication must exist) and never waited for. `timeoutSeconds` counts from the moment the request was
// written and is not extended by progress.
BridgeCallResult callSync(const QString& path, const QString& tool, const std::optional<JSONValue>& arguments,
                          double timeoutSeconds, Progress progress = {});

// callSync on a pool thread; the caller's coroutine (main thread) resumes with its result.
QCoro::Task<BridgeCallResult> call(QString path, QString tool, std::optional<JSONValue> arguments,
                                   double timeoutSeconds, Progress progress = {});

} // namespace AgentBridgeClient

} // namespace vorlen
