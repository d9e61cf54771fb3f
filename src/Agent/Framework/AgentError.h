#pragma once

#include "Base/Error.h"
#include "Base/Result.h"

#include <QString>

#include <utility>

namespace vorlen {

// The one error of the agent tools, contexts, hosts and resolver. Its text is written for the language-model
// client and names the next step ("call open_project first"). Every layer passes it on unchanged; only the front
// ends (protocol server, bridge, command line, assistant) turn it into output.
// Thread: a plain value; any thread.
struct AgentError {
    // The five cases, in this order.
    enum class Kind { invalidArgument, notFound, appRequired, failed, unknownTool };

    Kind kind = Kind::failed;
    // invalidArgument: the problem with the arguments (without the "Invalid argument: " prefix); unknownTool: the
    // tool name as the caller gave it; the other cases: the full message.
    QString text;

    static AgentError invalidArgument(QString problem) { return {Kind::invalidArgument, std::move(problem)}; }
    static AgentError notFound(QString message) { return {Kind::notFound, std::move(message)}; }
    static AgentError appRequired(QString message) { return {Kind::appRequired, std::move(message)}; }
    static AgentError failed(QString message) { return {Kind::failed, std::move(message)}; }
    static AgentError unknownTool(QString name) { return {Kind::unknownTool, std::move(name)}; }

    // A failure of a lower layer (file system, document coding, media) as a tool error: `failed` with the
    // error's message. The detail is not shown.
    static AgentError fromError(const Error& error) { return failed(error.message); }

    // The sentence shown wherever the error is shown: "Invalid argument: " + text; the text unchanged for
    // notFound, appRequired and failed; for unknownTool "Unknown tool '<name>'. Call tools/list (or the `help`
    // tool) to see the available tools."
    QString description() const;

    // ---- Wire form (bridge between processes)

    // "invalid_argument", "not_found", "app_required", "failed" or "unknown_tool".
    QString wireKind() const;
    // The message that travels with wireKind(): the bare tool name for unknownTool, description() otherwise
    // (so an invalidArgument carries its "Invalid argument: " prefix).
    QString wireMessage() const;
    // Rebuilds the error a peer sent: same case and text, so description() is equal on both sides. An
    // unrecognised kind gives `failed` with the message; for "invalid_argument" one leading "Invalid argument: "
    // is removed. Never fails.
    static AgentError fromWire(const QString& message, const QString& kind);

    bool operator==(const AgentError&) const = default;
};

// A value or an AgentError.
template <class T> using AgentResult = Result<T, AgentError>;

} // namespace vorlen
