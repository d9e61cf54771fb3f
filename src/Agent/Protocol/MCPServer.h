#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vorlen {

// The Model Context Protocol server: JSON-RPC 2.0 (JSONRPC.h), one compact JSON text per line; it also takes
// the hand-over notification JSONRPC::kAdoptSessionMethod from the launcher's front. It answers "initialize",
// "ping", "tools/list", "tools/call", and the project resources and prompts of MCPResources.h ("resources/list",
// "resources/templates/list", "resources/read", "prompts/list", "prompts/get"). Tool calls and the two resource
// methods that run tools take their turn one at a time, in order of receipt, on a serial lane, while every other
// method is answered at once, even while a tool runs. A request the client cancels is not answered (a tool call
// still waiting on the lane is not run at all; a running one, or a cancelled resource request, finishes).
//
// Progress: only with a "_meta.progressToken"; a percentage with one decimal. A report is sent only while its
// request is pending and not cancelled, and only when it is above the last one sent for that request, so a
// client never sees progress after the answer, after its cancel, or going backwards.
//
// Thread: main thread only, apart from `send`, which must accept calls from any thread. The server must outlive
// the handling of every received line (inFlight() back at 0).
class MCPServer {
public:
    // The tool runner: runs `name` with `arguments` (absent, null or an object) and reports progress on the main
    // thread.
    using Caller = std::function<QCoro::Task<AgentResult<ToolOutput>>(QString name, std::optional<JSONValue> arguments,
                                                                      ToolCall::Progress progress)>;
    // Writes one protocol line (without line feed).
    using Send = std::function<void(const QByteArray& line)>;

    // Protocol versions the server speaks, newest first; an unknown requested one gets the newest.
    static const QStringList& supportedVersions();
    static QString latestVersion();

    // `tools` is what "tools/list" lists; "tools/call" hands every name to `caller`, which looks it up (an
    // unknownTool error is answered as "Unknown tool").
    MCPServer(std::vector<AgentTool> tools, Caller caller, Send send);
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // The server of the `mcp` verb: the catalogue's tools, run through AgentRouter.
    static std::unique_ptr<MCPServer> standard(Send send);

    // One input line. A line that is blank after trimming is ignored; any other starts its handling and returns
    // at once; the answer, if any, goes to `send` later.
    void receive(const QByteArray& line);
    // Answers a line the transport could not keep because it exceeded JSONRPC::kMaxLineBytes: a parse error, id
    // null.
    void receiveOverlongLine();
    // Lines received whose handling (answer handed to `send` included) has not finished.
    int inFlight() const { return inFlight_; }

    // The answer to one trimmed line, or nothing to send.
    QCoro::Task<std::optional<QByteArray>> handle(QByteArray line);

    std::optional<QString> negotiatedVersion() const { return negotiatedVersion_; }
    std::optional<JSONValue> clientInfo() const { return clientInfo_; }

    // What a front process needs to answer the start of a session in this server's place:
    // {"versions": supportedVersions(), "initialize": the "initialize" result for the newest version,
    //  "tools": the "tools/list" result}. Independent of the environment and of any session state.
    JSONValue frontDescription() const;

private:
    struct ProgressGate;
    struct LaneTicket;
    struct LaneWait;
    // The bodies that take their turn on the serial lane.
    enum class LaneJob { toolCall, listResources, readResource };

    QCoro::Task<std::optional<JSONValue>> dispatch(JSONValue message);
    QCoro::Task<JSONValue> route(QString method, JSONValue id, QString key, JSONValue params,
                                 std::shared_ptr<ProgressGate> gate);
    void notification(const QString& method, const JSONValue& params);
    JSONValue initialize(const JSONValue& params);
    // Records the negotiated version and client info of `params` (initialize's); returns the version.
    QString adoptSession(const JSONValue& params);
    static JSONValue initializeResult(const QString& version);
    JSONValue toolList() const;
    QCoro::Task<JSONValue> callTool(JSONValue id, JSONValue params, std::shared_ptr<ProgressGate> gate);
    QCoro::Task<JSONValue> serialCall(LaneJob job, JSONValue id, QString key, JSONValue params,
                                      std::shared_ptr<ProgressGate> gate);
    ToolCall::Progress progressFunction(const JSONValue& token, std::shared_ptr<ProgressGate> gate) const;
    void closeGates(const QString& key);

    std::vector<AgentTool> tools_;
    Caller caller_;
    Send send_;
    std::optional<QString> negotiatedVersion_;
    std::optional<JSONValue> clientInfo_;
    int inFlight_ = 0;
    std::shared_ptr<LaneTicket> lane_;
    std::set<QString> cancelled_;
    std::set<QString> pending_;
    std::multimap<QString, std::shared_ptr<ProgressGate>> gates_;
};

} // namespace vorlen
