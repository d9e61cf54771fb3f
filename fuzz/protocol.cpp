// The protocol lines: the bytes are cut into lines as the transports cut them, and each line goes through the
// bridge's request and reply readers, the protocol server (a small catalogue whose tool echoes its arguments) and
// the launcher's front. While the front answers for itself, its answer must be byte for byte the server's.
#include "Agent/Bridge/BridgeProtocol.h"
#include "Agent/Framework/AgentTool.h"
#include "Agent/Protocol/LineReader.h"
#include "Agent/Protocol/MCPServer.h"
#include "App/MCPFront.h"
#include "FuzzSupport.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace {

using namespace vorlen;

AgentTool tool(const char* name)
{
    AgentTool made;
    made.name = QString::fromLatin1(name);
    made.title = made.name;
    return made;
}

QCoro::Task<AgentResult<ToolOutput>> run(QString name, std::optional<JSONValue> arguments, ToolCall::Progress progress)
{
    if (progress) {
        progress(0.5, QStringLiteral("half"));
    }
    if (name == QLatin1String("fail")) {
        co_return AgentError::invalidArgument(QStringLiteral("'x' must be a number"));
    }
    ToolOutput output;
    output.json = arguments.value_or(JSONValue());
    co_return output;
}

std::unique_ptr<MCPServer> makeServer()
{
    return std::make_unique<MCPServer>(std::vector<AgentTool>{tool("echo"), tool("fail")}, run,
                                       [](const QByteArray&) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray description = makeServer()->frontDescription().compact();
    auto front = MCPFront::fromDescription(description);
    fuzz::require(front.has_value());
    const std::unique_ptr<MCPServer> server = makeServer();

    // Small pieces and a small limit, so partial and overlong lines both happen, read both ways: as the bridge
    // reads (stop at an overlong line) and as the protocol server and its front read (skip it).
    LineReader bridgeReader(4096, LineReader::Overlong::stop);
    LineReader protocolReader(4096, LineReader::Overlong::skip);
    std::vector<LineReader::Line> bridgeLines;
    std::vector<LineReader::Line> lines;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    bool bridgeReading = true;
    for (qsizetype at = 0; at < bytes.size(); at += 97) {
        const qsizetype piece = std::min<qsizetype>(97, bytes.size() - at);
        bridgeReading = bridgeReading && bridgeReader.append(bytes.constData() + at, piece, bridgeLines);
        fuzz::require(protocolReader.append(bytes.constData() + at, piece, lines));
    }
    if (const auto last = protocolReader.finish()) {
        lines.push_back(*last);
    }
    (void)bridgeReader.takeRest();
    for (const LineReader::Line& line : bridgeLines) {
        (void)BridgeProtocol::parseRequest(line.bytes);
        (void)BridgeProtocol::parseReply(line.bytes);
        (void)BridgeProtocol::isRequestLine(line.bytes);
    }

    bool frontAnswers = true;
    for (const LineReader::Line& entry : lines) {
        if (entry.overlong) {
            // The front hands such a line over; the server answers it with a parse error of its own.
            break;
        }
        const QByteArray& line = entry.bytes;
        // As MCPServer::receive: a blank line is no message.
        const QByteArray trimmed = line.trimmed();
        const std::optional<QByteArray> answer =
            trimmed.isEmpty() ? std::nullopt : QCoro::waitFor(server->handle(trimmed));
        if (!frontAnswers) {
            continue;
        }
        const MCPFront::Reply reply = front->reply(line);
        switch (reply.outcome) {
        case MCPFront::Outcome::answered:
            fuzz::require(answer.has_value() && *answer == reply.line);
            break;
        case MCPFront::Outcome::ignored:
            fuzz::require(!answer.has_value());
            break;
        case MCPFront::Outcome::forward:
            frontAnswers = false;
            break;
        }
    }
    return 0;
}
