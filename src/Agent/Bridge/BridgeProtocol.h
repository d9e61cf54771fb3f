#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace vorlen::BridgeProtocol {

// The line protocol between the agent's command-line or protocol process and the running application: one
// compact JSON object and a line feed per message, one connection per call.
//   request  {"arguments": {...}, "id": ..., "tool": "name"}
//   progress {"id": ..., "message"?: text, "progress": fraction rounded to 4 decimals}
//   success  {"id": ..., "ok": true, "result": ToolOutput::wire()}
//   error    {"error": text, "id": ... or null, "kind": wire kind, "ok": false}
// Thread: pure functions; any thread.

// Longest line either side reads. Results carry Base64 images (a few MiB); anything far beyond that is a
// broken or hostile peer and gets an error instead of exhausting memory.
constexpr qsizetype kMaxLineBytes = 32 * 1024 * 1024;
// Time a single write may wait for a slow reader.
constexpr double kWriteTimeoutSeconds = 30;

inline const QString kBadRequest = QStringLiteral("bad request: expected {\"id\", \"tool\", \"arguments\"}");
inline const QString kLineTooLong = QStringLiteral("bad request: line longer than %1 bytes").arg(kMaxLineBytes);

// Each line ends in a line feed.
QByteArray requestLine(const QString& id, const QString& tool, const std::optional<JSONValue>& arguments);
QByteArray progressLine(const JSONValue& id, double fraction, const std::optional<QString>& message);
QByteArray successLine(const JSONValue& id, const ToolOutput& output);
QByteArray errorLine(const JSONValue& id, const AgentError& error);
QByteArray errorLine(const JSONValue& id, const QString& message, const QString& kind);

// Half away from zero at four decimals: 0.123456 → 0.1235, 0.00005 → 0.0001.
double roundFraction(double fraction);

// A request line as the server reads it.
struct Request {
    JSONValue id;                       // null when absent or when the line was not JSON
    std::optional<QString> tool;        // absent: a bad request
    std::optional<JSONValue> arguments; // absent when the key is absent

    bool operator==(const Request&) const = default;
};
// Never fails; a line that is not a JSON object, or has no text "tool", gives a request without a tool.
Request parseRequest(const QByteArray& line);

// What the client reads back; anything else on the wire is skipped.
struct Reply {
    enum class Kind { progress, success, failure };
    Kind kind = Kind::failure;
    double fraction = 0;            // progress
    std::optional<QString> message; // progress
    ToolOutput output;              // success
    AgentError error;               // failure, rebuilt from "error" and "kind"

    bool operator==(const Reply&) const = default;
};
// Absent for lines that are not JSON objects, or objects with neither a numeric "progress" nor a boolean "ok".
// A numeric "progress" makes a progress line even when "ok" is present too.
std::optional<Reply> parseReply(const QByteArray& line);

// Threads for the bridge's blocking socket waits (a client's whole call, a server's slow writes), apart from
// QThreadPool::globalInstance(), whose threads belong to rendering and other CPU work: a call made in the same
// process as the server, or a pool busy with an export, must never hold back the reply. Process-wide; any thread.
QThreadPool& socketWaitPool();

// The server's filter: the line decoded as UTF-8 (absent when not valid UTF-8) and not empty after trimming
// spaces and tabs.
bool isRequestLine(const QByteArray& line);

} // namespace vorlen::BridgeProtocol
