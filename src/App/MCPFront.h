#pragma once

#include "Agent/Protocol/JSONRPC.h"
#include "Base/JSONValue.h"
#include "Base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlen {

// The lean front of `vorlen mcp`, on the same JSON-RPC core (JSONRPC.h, LineReader.h) as the server. It answers the
// opening of a protocol session ("initialize", "tools/list", "ping") from the catalogue the engine wrote at build time
// (MCPServer::frontDescription()), while the engine's own server, the worker `vorlen-engine mcp`, starts beside it. At
// the first line it cannot be sure to answer exactly as the worker would, it hands the session over and copies that
// line and every byte after it to the worker, raw.
//
//   answering --(a line it is unsure of, an overlong line)--> forwarding (for good)
//
// While answering, only the front writes to standard output; once forwarding, only the worker does.
// Thread: one thread at a time; run() once per process.
class MCPFront {
public:
    enum class Outcome { answered, ignored, forward };
    struct Reply {
        Outcome outcome = Outcome::forward;
        QByteArray line; // the answer without its line feed, when answered
    };

    // Reads a description written by MCPServer::frontDescription(); fails on anything else.
    static Result<MCPFront> fromDescription(const QByteArray& json);

    // What the worker's server would do with one input line (without its line feed): the same answer bytes, or
    // nothing for a blank line or a notification it ignores; `forward` whenever the front cannot be sure. An
    // answered "initialize" is remembered for the handover.
    Reply reply(const QByteArray& line);

    // The "vorlen/adoptSession" notification carrying the params of the last answered "initialize" (no line
    // feed), or nothing when none was answered.
    std::optional<QByteArray> handoverLine() const;

    // Serves the session on standard input and output with the worker `enginePath mcp`, started at once; returns
    // the exit status: the worker's, 0 when the client stopped reading, 1 when the worker could not start or
    // stopped by itself (one line on standard error). Ignores SIGPIPE. Blocks until the end of input and the
    // worker's end.
    static int run(const QByteArray& enginePath);

private:
    MCPFront() = default;

    QStringList versions_;
    JSONValue initializeResult_;
    JSONValue tools_;
    std::optional<JSONValue> initializeParams_;
};

} // namespace vorlen
