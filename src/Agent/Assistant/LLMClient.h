#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkRequest;

namespace vorlen {

class TurnCancel;

// The one client of a language-model service: an OpenAI-compatible chat-completions endpoint, in the cloud or on
// this computer. One non-streaming POST per call, no retry, nothing kept between calls. The key goes into the
// request headers only; it is never logged, shown or part of an error text.
// Thread: a plain value; complete() and text() are awaited on a thread with an event loop (the main thread in the
// application) and resume there; the transfer itself runs on a thread of its own.
class LLMClient {
public:
    // One function call the model asked for; `arguments` is JSON text, not a nested object.
    struct ToolCall {
        struct Function {
            QString name;
            QString arguments;
            bool operator==(const Function&) const = default;
        };
        QString id;
        QString type = QStringLiteral("function");
        Function function;

        bool operator==(const ToolCall&) const = default;
    };

    // One chat message; the field names are the JSON member names.
    struct Message {
        QString role;
        std::optional<QString> content;
        std::optional<std::vector<ToolCall>> tool_calls;
        std::optional<QString> tool_call_id;
        std::optional<QString> name;

        bool operator==(const Message&) const = default;

        static Message system(const QString& text) { return {QStringLiteral("system"), text, {}, {}, {}}; }
        static Message user(const QString& text) { return {QStringLiteral("user"), text, {}, {}, {}}; }

        // "role" and "content" always ("content" null when absent); the other members only when present.
        JSONValue toJSON() const;
        // Fails unless "role" is a string, "content" a string or null or missing, "tool_calls" an array of
        // complete calls (string "id", "type", "function.name", "function.arguments") or null or missing, and
        // "tool_call_id" and "name" strings when present. Other members are ignored.
        static std::optional<Message> fromJSON(const JSONValue& value);
    };

    // One tool offered to the model, its argument schema kept as JSON text.
    struct Tool {
        QString name;
        QString description;
        QByteArray schemaJSON;

        Tool(QString name, QString description, const JSONValue::Object& parameters);
        // schemaJSON parsed; {"type": "object"} when it is not a JSON object.
        JSONValue::Object parameters() const;
    };

    // Why a call failed. `transport` carries the network layer's own sentence (no connection, time-out, stopped).
    struct Failure {
        enum class Kind { http, badResponse, notConfigured, transport };
        Kind kind = Kind::transport;
        int status = 0;    // http: the HTTP status, 0 when the reply was not HTTP
        QString message;   // http: the service's message or the excerpt; badResponse: the excerpt
        QString errorType; // http: the service's "error.type" when it gave one (e.g. a context overflow)

        static Failure notConfigured() { return {Kind::notConfigured, 0, {}, {}}; }
        // "AI request failed (<status>): <message>", "Unexpected AI response: <excerpt>", "No AI model is
        // connected. Add one in Settings → Captions → AI Text Model." or the transport's sentence.
        QString description() const;
        // True when the service said the conversation no longer fits the model's context window.
        bool isContextOverflow() const;
    };

    LLMClient(QUrl baseURL, QString model, std::optional<QString> apiKey = std::nullopt);

    // A client from "settings.ai.baseURL", "settings.ai.model" and the keyring item ("Vorlen.AI", "apiKey"); none
    // when the address is empty or unusable, when it is not https on a host other than this computer
    // (Loopback::isLoopbackURL), or when such a host has no key. Reads the settings and the keyring (may block on
    // it) each time.
    static std::optional<LLMClient> fromSettings();
    // The same from the settings and `apiKey`, a key already read from the keyring; never touches the keyring.
    static std::optional<LLMClient> fromSettings(std::optional<QString> apiKey);
    // The key fromSettings() reads: the keyring item ("Vorlen.AI", "apiKey"). Blocks while the keyring answers.
    static std::optional<QString> storedKey();

    const QUrl& baseURL() const { return baseURL_; }
    const QString& model() const { return model_; }
    bool hasKey() const { return apiKey_ && !apiKey_->isEmpty(); }
    // baseURL with "chat/completions" appended after exactly one slash.
    QUrl requestURL() const;
    // baseURL with "models" appended after exactly one slash.
    QUrl modelsURL() const;
    // The longest wait for data from the service, past which a request fails as a transport failure saying so.
    void setTransferTimeoutMs(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    int transferTimeoutMs() const { return transferTimeoutMs_; }
    // 120 s; a shorter whole number of seconds in VORLEN_AI_TIMEOUT_SECONDS takes its place (for tests).
    static int defaultTransferTimeoutMs();

    // The compact request body: model, temperature (left out when absent), messages, and tools with
    // "tool_choice": "auto" when `tools` is not empty.
    QByteArray requestBody(const std::vector<Message>& messages, const std::vector<Tool>& tools,
                           std::optional<double> temperature) const;

    // Sends the conversation and returns the first choice's message. A `cancel` that fires aborts the request,
    // which then fails as a transport failure. Redirects are not followed.
    QCoro::Task<Result<Message, Failure>> complete(std::vector<Message> messages, std::vector<Tool> tools,
                                                   std::optional<double> temperature,
                                                   std::shared_ptr<TurnCancel> cancel = {}) const;
    // GETs modelsURL() with the same key headers as a chat request, not following redirects, and gives the HTTP
    // status without reading the body; a reply that is not HTTP (no connection, time-out) is a transport failure.
    QCoro::Task<Result<int, Failure>> modelsStatus() const;
    // A system and a user message, no tools, temperature 0.2; the reply's content trimmed, "" when it has none.
    QCoro::Task<Result<QString, Failure>> text(QString system, QString user,
                                               std::shared_ptr<TurnCancel> cancel = {}) const;

    // The reading of one reply: a 2xx body gives the first choice's message or badResponse; any other status
    // gives http with "error.message" or the excerpt. Pure; public for the tests.
    static Result<Message, Failure> readReply(int status, const QByteArray& body);
    // The first 300 bytes as UTF-8, cut back to the last whole character.
    static QString excerpt(const QByteArray& body);

private:
    QUrl endpoint(const QString& component) const;
    // A request for `url` with the transfer timeout, no redirects, and the key headers when there is a key.
    QNetworkRequest authorizedRequest(const QUrl& url) const;
    // The key's headers (none without a key); never logged.
    std::vector<std::pair<QByteArray, QByteArray>> keyHeaders() const;

    QUrl baseURL_;
    QString model_;
    std::optional<QString> apiKey_;
    int transferTimeoutMs_;
};

} // namespace vorlen
