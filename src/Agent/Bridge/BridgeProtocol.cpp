#include "Agent/Bridge/BridgeProtocol.h"

#include "Base/SpacesAndTabs.h"

#include <QStringDecoder>

#include <cmath>

namespace vorlen::BridgeProtocol {

namespace {

QByteArray line(const JSONValue::Object& members)
{
    QByteArray bytes = JSONValue(members).compact();
    bytes.append('\n');
    return bytes;
}

} // namespace

QThreadPool& socketWaitPool()
{
    // Waits, not work: more threads than cores. Never destroyed, so leaving the process does not wait for a slow
    // reader's write.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(32);
        return made;
    }();
    return *pool;
}

double roundFraction(double fraction)
{
    // std::round rounds halves away from zero.
    return std::round(fraction * 10000.0) / 10000.0;
}

QByteArray requestLine(const QString& id, const QString& tool, const std::optional<JSONValue>& arguments)
{
    return line({{QStringLiteral("id"), id},
                 {QStringLiteral("tool"), tool},
                 {QStringLiteral("arguments"), arguments.value_or(JSONValue::object())}});
}

QByteArray progressLine(const JSONValue& id, double fraction, const std::optional<QString>& message)
{
    JSONValue::Object members{{QStringLiteral("id"), id}, {QStringLiteral("progress"), roundFraction(fraction)}};
    if (message)
        members.emplace(QStringLiteral("message"), *message);
    return line(members);
}

QByteArray successLine(const JSONValue& id, const ToolOutput& output)
{
    return line({{QStringLiteral("id"), id}, {QStringLiteral("ok"), true}, {QStringLiteral("result"), output.wire()}});
}

QByteArray errorLine(const JSONValue& id, const QString& message, const QString& kind)
{
    return line({{QStringLiteral("id"), id},
                 {QStringLiteral("ok"), false},
                 {QStringLiteral("error"), message},
                 {QStringLiteral("kind"), kind}});
}

QByteArray errorLine(const JSONValue& id, const AgentError& error)
{
    return errorLine(id, error.wireMessage(), error.wireKind());
}

Request parseRequest(const QByteArray& line)
{
    Request request;
    const Result<JSONValue> parsed = JSONValue::parse(line);
    if (!parsed)
        return request;
    const JSONValue& value = parsed.value();
    if (const JSONValue* id = value["id"])
        request.id = *id;
    if (const JSONValue* tool = value["tool"])
        request.tool = tool->stringValue();
    if (const JSONValue* arguments = value["arguments"])
        request.arguments = *arguments;
    return request;
}

std::optional<Reply> parseReply(const QByteArray& line)
{
    const Result<JSONValue> parsed = JSONValue::parse(line);
    if (!parsed || !parsed.value().objectValue())
        return std::nullopt;
    const JSONValue& value = parsed.value();
    Reply reply;
    if (const JSONValue* progress = value["progress"]; progress && progress->doubleValue()) {
        reply.kind = Reply::Kind::progress;
        reply.fraction = *progress->doubleValue();
        if (const JSONValue* message = value["message"])
            reply.message = message->stringValue();
        return reply;
    }
    const JSONValue* ok = value["ok"];
    if (!ok || !ok->boolValue())
        return std::nullopt;
    if (*ok->boolValue()) {
        reply.kind = Reply::Kind::success;
        const JSONValue* result = value["result"];
        reply.output = ToolOutput::fromWire(result ? *result : JSONValue());
        return reply;
    }
    reply.kind = Reply::Kind::failure;
    const JSONValue* error = value["error"];
    const JSONValue* kind = value["kind"];
    const std::optional<QString> message = error ? error->stringValue() : std::nullopt;
    const std::optional<QString> kindText = kind ? kind->stringValue() : std::nullopt;
    reply.error = AgentError::fromWire(message.value_or(QStringLiteral("The Vorlen app reported an error")),
                                       kindText.value_or(QStringLiteral("failed")));
    return reply;
}

bool isRequestLine(const QByteArray& line)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    if (decoder.hasError()) {
        return false;
    }
    return !isSpacesAndTabs(text);
}

} // namespace vorlen::BridgeProtocol
