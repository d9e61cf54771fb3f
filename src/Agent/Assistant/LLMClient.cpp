#include "Agent/Assistant/LLMClient.h"

#include "Agent/Assistant/TurnCancel.h"
#include "Base/SpacesAndTabs.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Network/CurlTransfer.h"
#include "Platform/Network/Loopback.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <chrono>

namespace vorlen {

namespace {

struct LLMClientReplyDeleter {
    // The reply may be inside its own finished() emission when the request ends.
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// The service whose own key header ("x-api-key") is sent beside the bearer token.
const QString kKeyHeaderDomain = QStringLiteral("api.anthropic.com");
constexpr qsizetype kExcerptBytes = 300;
constexpr int kDefaultTransferTimeoutMs = 120000;

// What the person reads when the service took the request and sent nothing back for the whole time-out.
QString llmClientTimeOutSentence(const QUrl& baseURL, int timeoutMs)
{
    const int whole = (timeoutMs + 999) / 1000;
    const QString seconds = whole == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(whole);
    const QString where = baseURL.toString(QUrl::RemoveUserInfo);
    return Loopback::isLoopbackURL(baseURL)
               ? QStringLiteral("The model server at %1 did not answer within %2. Try again.").arg(where, seconds)
               : QStringLiteral("The AI service at %1 did not answer within %2. Try again.").arg(where, seconds);
}

JSONValue llmClientToolCallJSON(const LLMClient::ToolCall& call)
{
    return JSONValue::object({
        {QStringLiteral("id"), call.id},
        {QStringLiteral("type"), call.type},
        {QStringLiteral("function"), JSONValue::object({{QStringLiteral("name"), call.function.name},
                                                        {QStringLiteral("arguments"), call.function.arguments}})},
    });
}

std::optional<LLMClient::ToolCall> llmClientToolCallFromJSON(const JSONValue& value)
{
    const JSONValue* id = value[QStringLiteral("id")];
    const JSONValue* type = value[QStringLiteral("type")];
    const JSONValue* function = value[QStringLiteral("function")];
    if (id == nullptr || type == nullptr || function == nullptr || !id->stringValue() || !type->stringValue() ||
        function->objectValue() == nullptr) {
        return std::nullopt;
    }
    const JSONValue* name = (*function)[QStringLiteral("name")];
    const JSONValue* arguments = (*function)[QStringLiteral("arguments")];
    if (name == nullptr || arguments == nullptr || !name->stringValue() || !arguments->stringValue()) {
        return std::nullopt;
    }
    return LLMClient::ToolCall{
        *id->stringValue(), *type->stringValue(), {*name->stringValue(), *arguments->stringValue()}};
}

// An optional string member: absent and null give nothing; any other kind fails.
bool llmClientOptionalString(const JSONValue& object, const char* key, std::optional<QString>& into)
{
    const JSONValue* member = object[key];
    if (member == nullptr || member->isNull()) {
        return true;
    }
    into = member->stringValue();
    return into.has_value();
}

} // namespace

JSONValue LLMClient::Message::toJSON() const
{
    JSONValue::Object members{{QStringLiteral("role"), role},
                              {QStringLiteral("content"), content ? JSONValue(*content) : JSONValue()}};
    if (tool_calls) {
        JSONValue::Array calls;
        for (const ToolCall& call : *tool_calls) {
            calls.push_back(llmClientToolCallJSON(call));
        }
        members[QStringLiteral("tool_calls")] = JSONValue(std::move(calls));
    }
    if (tool_call_id) {
        members[QStringLiteral("tool_call_id")] = *tool_call_id;
    }
    if (name) {
        members[QStringLiteral("name")] = *name;
    }
    return JSONValue(std::move(members));
}

std::optional<LLMClient::Message> LLMClient::Message::fromJSON(const JSONValue& value)
{
    if (value.objectValue() == nullptr) {
        return std::nullopt;
    }
    Message message;
    const JSONValue* role = value[QStringLiteral("role")];
    if (role == nullptr || !role->stringValue()) {
        return std::nullopt;
    }
    message.role = *role->stringValue();
    if (!llmClientOptionalString(value, "content", message.content) ||
        !llmClientOptionalString(value, "tool_call_id", message.tool_call_id) ||
        !llmClientOptionalString(value, "name", message.name)) {
        return std::nullopt;
    }
    if (const JSONValue* calls = value[QStringLiteral("tool_calls")]; calls != nullptr && !calls->isNull()) {
        if (calls->arrayValue() == nullptr) {
            return std::nullopt;
        }
        std::vector<ToolCall> decoded;
        for (const JSONValue& element : *calls->arrayValue()) {
            std::optional<ToolCall> call = llmClientToolCallFromJSON(element);
            if (!call) {
                return std::nullopt;
            }
            decoded.push_back(std::move(*call));
        }
        message.tool_calls = std::move(decoded);
    }
    return message;
}

LLMClient::Tool::Tool(QString name, QString description, const JSONValue::Object& parameters)
    : name(std::move(name)), description(std::move(description)), schemaJSON(JSONValue(parameters).compact())
{
}

JSONValue::Object LLMClient::Tool::parameters() const
{
    Result<JSONValue> parsed = JSONValue::parse(schemaJSON);
    if (parsed && parsed->objectValue() != nullptr) {
        return *parsed->objectValue();
    }
    return {{QStringLiteral("type"), QStringLiteral("object")}};
}

QString LLMClient::Failure::description() const
{
    switch (kind) {
    case Kind::http:
        return QStringLiteral("AI request failed (%1): %2").arg(status).arg(message);
    case Kind::badResponse:
        return QStringLiteral("Unexpected AI response: ") + message;
    case Kind::notConfigured:
        return QStringLiteral("No AI model is connected. Add one in Settings → Captions → AI Text Model.");
    case Kind::transport:
        return message;
    }
    return message;
}

bool LLMClient::Failure::isContextOverflow() const
{
    if (kind != Kind::http) {
        return false;
    }
    // llama-server answers 400 "exceed_context_size_error"; older servers 500 "Context size has been exceeded";
    // others name the context length in their message.
    const QString lowered = message.toLower();
    return errorType == QLatin1String("exceed_context_size_error") ||
           errorType == QLatin1String("context_length_exceeded") ||
           (status >= 400 && lowered.contains(QLatin1String("context")) &&
            (lowered.contains(QLatin1String("exceed")) || lowered.contains(QLatin1String("too long")) ||
             lowered.contains(QLatin1String("length"))));
}

LLMClient::LLMClient(QUrl baseURL, QString model, std::optional<QString> apiKey)
    : baseURL_(std::move(baseURL)), model_(std::move(model)), apiKey_(std::move(apiKey)),
      transferTimeoutMs_(defaultTransferTimeoutMs())
{
}

int LLMClient::defaultTransferTimeoutMs()
{
    bool isNumber = false;
    const int seconds = qEnvironmentVariableIntValue("VORLEN_AI_TIMEOUT_SECONDS", &isNumber);
    return isNumber && seconds > 0 && seconds <= kDefaultTransferTimeoutMs / 1000 ? seconds * 1000
                                                                                  : kDefaultTransferTimeoutMs;
}

std::optional<LLMClient> LLMClient::fromSettings()
{
    return fromSettings(storedKey());
}

std::optional<QString> LLMClient::storedKey()
{
    return VorlenKeychain::string(VorlenKeychain::aiService, QStringLiteral("apiKey"));
}

std::optional<LLMClient> LLMClient::fromSettings(std::optional<QString> apiKey)
{
    const QString text = trimSpacesAndTabs(Prefs::value(Prefs::aiBaseURL));
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const bool isLocal = Loopback::isLoopbackURL(url);
    // A key must never travel in the clear: away from this computer only https is used.
    if (!isLocal && url.scheme() != QLatin1String("https")) {
        return std::nullopt;
    }
    if (!isLocal && (!apiKey || apiKey->isEmpty())) {
        return std::nullopt;
    }
    return LLMClient(url, Prefs::value(Prefs::aiModel), std::move(apiKey));
}

QUrl LLMClient::requestURL() const
{
    return endpoint(QStringLiteral("chat/completions"));
}

QUrl LLMClient::modelsURL() const
{
    return endpoint(QStringLiteral("models"));
}

QUrl LLMClient::endpoint(const QString& component) const
{
    QUrl url = baseURL_;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QLatin1Char('/') + component);
    return url;
}

QNetworkRequest LLMClient::authorizedRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs_);
    // A redirect could carry the key to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : keyHeaders()) {
        request.setRawHeader(name, value);
    }
    return request;
}

std::vector<std::pair<QByteArray, QByteArray>> LLMClient::keyHeaders() const
{
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (hasKey()) {
        const QByteArray key = apiKey_->toUtf8();
        headers.emplace_back(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key);
        if (baseURL_.host().contains(kKeyHeaderDomain)) {
            headers.emplace_back(QByteArrayLiteral("x-api-key"), key);
        }
    }
    return headers;
}

QByteArray LLMClient::requestBody(const std::vector<Message>& messages, const std::vector<Tool>& tools,
                                  std::optional<double> temperature) const
{
    JSONValue::Object body{{QStringLiteral("model"), model_}};
    if (temperature) {
        body[QStringLiteral("temperature")] = *temperature;
    }
    JSONValue::Array encoded;
    for (const Message& message : messages) {
        encoded.push_back(message.toJSON());
    }
    body[QStringLiteral("messages")] = JSONValue(std::move(encoded));
    if (!tools.empty()) {
        JSONValue::Array offered;
        for (const Tool& tool : tools) {
            offered.push_back(JSONValue::object({
                {QStringLiteral("type"), QStringLiteral("function")},
                {QStringLiteral("function"),
                 JSONValue::object({{QStringLiteral("name"), tool.name},
                                    {QStringLiteral("description"), tool.description},
                                    {QStringLiteral("parameters"), JSONValue(tool.parameters())}})},
            }));
        }
        body[QStringLiteral("tools")] = JSONValue(std::move(offered));
        body[QStringLiteral("tool_choice")] = QStringLiteral("auto");
    }
    return JSONValue(std::move(body)).compact();
}

QString LLMClient::excerpt(const QByteArray& body)
{
    QByteArray cut = body.left(kExcerptBytes);
    // Back off to the last whole character rather than losing the whole reason.
    for (int attempt = 0; attempt < 4 && !cut.isEmpty(); ++attempt) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(cut);
        if (!decoder.hasError()) {
            return text;
        }
        cut.chop(1);
    }
    return {};
}

Result<LLMClient::Message, LLMClient::Failure> LLMClient::readReply(int status, const QByteArray& body)
{
    Result<JSONValue> parsed = JSONValue::parse(body);
    if (status >= 200 && status <= 299) {
        if (parsed) {
            const JSONValue* choices = (*parsed)[QStringLiteral("choices")];
            if (choices != nullptr && choices->arrayValue() != nullptr && !choices->arrayValue()->empty()) {
                std::optional<Message> first;
                bool allDecode = true;
                for (const JSONValue& choice : *choices->arrayValue()) {
                    const JSONValue* message = choice[QStringLiteral("message")];
                    std::optional<Message> decoded = message ? Message::fromJSON(*message) : std::nullopt;
                    allDecode = allDecode && decoded.has_value();
                    if (!first) {
                        first = decoded;
                    }
                }
                if (allDecode && first) {
                    return *first;
                }
            }
        }
        return Failure{Failure::Kind::badResponse, status, excerpt(body), {}};
    }
    Failure failure{Failure::Kind::http, status, excerpt(body), {}};
    if (parsed) {
        if (const JSONValue* error = (*parsed)[QStringLiteral("error")]; error && error->objectValue()) {
            if (const JSONValue* message = (*error)[QStringLiteral("message")]; message && message->stringValue()) {
                failure.message = *message->stringValue();
            }
            if (const JSONValue* type = (*error)[QStringLiteral("type")]; type && type->stringValue()) {
                failure.errorType = *type->stringValue();
            }
        }
    }
    return failure;
}

QCoro::Task<Result<LLMClient::Message, LLMClient::Failure>>
LLMClient::complete(std::vector<Message> messages, std::vector<Tool> tools, std::optional<double> temperature,
                    std::shared_ptr<TurnCancel> cancel) const
{
    const auto canceled = [] { return Failure{Failure::Kind::transport, 0, QStringLiteral("Operation canceled"), {}}; };
    if (cancel && cancel->isCancelled()) {
        co_return canceled();
    }
    CurlTransfer::Request request;
    request.url = requestURL();
    request.headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    // libcurl would otherwise hold a large body back for a "100 Continue" many servers never send.
    request.headers.emplace_back(QByteArrayLiteral("Expect"), QByteArray());
    for (auto& header : keyHeaders()) {
        request.headers.push_back(std::move(header));
    }
    request.body = requestBody(messages, tools, temperature);
    request.stallTimeout = std::chrono::milliseconds(transferTimeoutMs_);
    request.keepConnection = true;
    const auto abort = std::make_shared<CurlTransfer::Abort>();
    QMetaObject::Connection stop;
    if (cancel) {
        stop = QObject::connect(cancel.get(), &TurnCancel::cancelled, [abort] { abort->abort(); });
    }
    QFuture<CurlTransfer::Outcome> transfer = CurlTransfer::start(std::move(request), abort);
    const CurlTransfer::Outcome outcome = co_await transfer;
    QObject::disconnect(stop);
    if (outcome.aborted) {
        co_return canceled();
    }
    if (outcome.timedOut) {
        co_return Failure{Failure::Kind::transport, 0, llmClientTimeOutSentence(baseURL_, transferTimeoutMs_), {}};
    }
    if (!outcome.completed || !outcome.status) {
        co_return Failure{Failure::Kind::transport, 0, outcome.error, {}};
    }
    co_return readReply(*outcome.status, outcome.body);
}

QCoro::Task<Result<QString, LLMClient::Failure>> LLMClient::text(QString system, QString user,
                                                                 std::shared_ptr<TurnCancel> cancel) const
{
    // Built before the co_await: g++ 12 cannot hold a braced list across the suspension.
    std::vector<Message> messages{Message::system(system), Message::user(user)};
    Result<Message, Failure> reply = co_await complete(std::move(messages), {}, 0.2, std::move(cancel));
    if (!reply) {
        co_return reply.error();
    }
    co_return reply->content.value_or(QString()).trimmed();
}

QCoro::Task<Result<int, LLMClient::Failure>> LLMClient::modelsStatus() const
{
    // A manager of the call's own: one kept until the process ends closes its https connections after Qt's TLS
    // layer is gone, which warns (Qt 6.4).
    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply, LLMClientReplyDeleter> reply(network.get(authorizedRequest(modelsURL())));
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        co_return Failure{Failure::Kind::transport, 0, reply->errorString(), {}};
    }
    co_return status.toInt();
}

} // namespace vorlen
