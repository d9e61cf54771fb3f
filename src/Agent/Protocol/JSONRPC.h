#pragma once

#include "Base/JSONValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlen::JSONRPC {

// The JSON-RPC 2.0 layer both the engine's protocol server and the launcher's front speak: envelopes, error
// codes, the checks every message passes, and the session hand-over between them. Depends on the JSON layer
// only, so the launcher links it without the engine.
// Thread: pure functions; any thread.

// Longest input line accepted; a longer one gets a parse error.
constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

// The notification by which a front hands its session over: its params are those of the last "initialize" the
// front answered, and the server records them as "initialize" does, sending nothing.
constexpr const char* kAdoptSessionMethod = "vorlen/adoptSession";

enum ErrorCode : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
};

// {"id", "jsonrpc": "2.0", "result"}.
JSONValue result(const JSONValue& id, JSONValue value);
// {"error": {"code", "message", "data" when given}, "id", "jsonrpc": "2.0"}.
JSONValue error(const JSONValue& id, int code, const QString& message, std::optional<JSONValue> data = std::nullopt);
// The answer to a line longer than kMaxLineBytes: a parse error with id null.
JSONValue overlongLineError();

// One decoded message after the envelope checks.
struct Message {
    enum class Kind {
        request,      // method and id: answered
        notification, // method without id: never answered
        response,     // a client's answer to a request of ours: dropped
        invalid,      // `answer` holds the error to send
    };
    Kind kind = Kind::invalid;
    QString method;
    JSONValue id;     // null for a notification
    JSONValue params; // null, an object or an array
    JSONValue answer; // invalid: the error answer
};

// Checks, in order: an object ("Invalid Request: expected a JSON-RPC object"), "jsonrpc" absent or "2.0", a text
// "method" (without one, an object with "result" or "error" is a response, anything else "missing method"), an
// id that is absent, a text or a number, and params that are absent, null, an object or an array.
Message check(const JSONValue& message);

// The hand-over notification carrying `initializeParams` (no line feed).
QByteArray adoptSessionLine(const JSONValue& initializeParams);

} // namespace vorlen::JSONRPC
