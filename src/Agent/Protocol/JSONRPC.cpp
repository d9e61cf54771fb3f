/*
 * Builds JSON-RPC envelopes and sorts a decoded message into request, notification, response or
 * invalid. The checker starts from the invalid kind and changes it just where a message has earned
 * another, so an early return with an answer filled in is already a complete refusal. Refusals go
 * through the same error builder that callers use.
 */
#include "Agent/Protocol/JSONRPC.h"

#include <utility>

namespace vorlen::JSONRPC {

JSONValue result(const JSONValue& id, JSONValue value)
{
    return JSONValue::object(
        {{QStringLiteral("id"), id}, {QStringLiteral("jsonrpc"), "2.0"}, {QStringLiteral("result"), std::move(value)}});
}

JSONValue error(const JSONValue& id, int code, const QString& message, std::optional<JSONValue> data)
{
    JSONValue body = JSONValue::object({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    // Without data the member is left out altogether, not sent as null.
    if (data) {
        (*body.objectValue())[QStringLiteral("data")] = std::move(*data);
    }
    return JSONValue::object(
        {{QStringLiteral("error"), std::move(body)}, {QStringLiteral("id"), id}, {QStringLiteral("jsonrpc"), "2.0"}});
}

JSONValue overlongLineError()
{
    // The text comes out with 16 * 1024 * 1024 = 16777216 bytes.
    return error(JSONValue(), parseError,
                 QStringLiteral("Parse error: the line is longer than %1 bytes").arg(kMaxLineBytes));
}

Message check(const JSONValue& message)
{
    Message checked;
    if (!message.objectValue()) {
        checked.answer =
            error(JSONValue(), invalidRequest, QStringLiteral("Invalid Request: expected a JSON-RPC object"));
        return checked;
    }
    const JSONValue* idMember = message["id"];
    const JSONValue id = idMember ? *idMember : JSONValue();
    // A version that is not text has no string value and so differs from "2.0"; the number 2.0 is
    // refused too.
    if (const JSONValue* version = message["jsonrpc"]; version && version->stringValue() != QStringLiteral("2.0")) {
        checked.answer = error(id, invalidRequest, QStringLiteral("Invalid Request: jsonrpc must be \"2.0\""));
        return checked;
    }
    const JSONValue* methodMember = message["method"];
    const std::optional<QString> method = methodMember ? methodMember->stringValue() : std::nullopt;
    if (!method) {
        if (message["result"] || message["error"]) {
            checked.kind = Message::Kind::response;
        } else {
            checked.answer = error(id, invalidRequest, QStringLiteral("Invalid Request: missing method"));
        }
        return checked;
    }
    // An explicit null id is refused here, while a missing one makes a notification; that is why
    // the member pointer is tested and not the id copy. The answer carries null, as the given id
    // is unusable.
    if (idMember && idMember->kind() != JSONValue::Kind::string && idMember->kind() != JSONValue::Kind::number) {
        checked.answer =
            error(JSONValue(), invalidRequest, QStringLiteral("Invalid Request: id must be a string or number"));
        return checked;
    }
    const JSONValue* paramsMember = message["params"];
    const JSONValue params = paramsMember ? *paramsMember : JSONValue();
    if (!params.isNull() && !params.objectValue() && !params.arrayValue()) {
        checked.answer = error(id, invalidRequest, QStringLiteral("Invalid Request: params must be an object"));
        return checked;
    }
    checked.kind = idMember ? Message::Kind::request : Message::Kind::notification;
    checked.method = *method;
    checked.id = id;
    checked.params = params;
    return checked;
}

QByteArray adoptSessionLine(const JSONValue& initializeParams)
{
    return JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                              {QStringLiteral("method"), kAdoptSessionMethod},
                              {QStringLiteral("params"), initializeParams}})
        .compact();
}

} // namespace vorlen::JSONRPC
