#pragma once

#include "Agent/Assistant/LLMClient.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class TurnCancel;

// One chat with the offline model, kept across prompts so the model remembers earlier turns and tool results. A
// session (the message list sent with every request) starts at the first prompt with the instructions of that
// moment; when the server says the context window is full, one fresh session is started and the same prompt sent
// once more. Tool calls go to `run` one after another; the model answers when it replies in words.
// Thread: main thread only. The conversation must outlive the task respond() returns.
class OnDeviceConversation {
public:
    using Instructions = std::function<QString()>;
    // Given a tool name and the arguments as JSON text, the text the model reads as the result; never fails.
    using Runner = std::function<QCoro::Task<QString>(QString name, QString json)>;
    // The client of the local server at the moment of a request; none when it is not set up.
    using ClientSource = std::function<std::optional<LLMClient>()>;

    // At most this many model requests answer one prompt.
    static constexpr int kMaxRequests = 16;

    OnDeviceConversation(Instructions instructions, Runner run, ClientSource client);

    // The model's words for `prompt`. Fails with the server's failure (after one fresh session for an overflow),
    // with notConfigured when there is no client, with "Stopped after 16 steps." when the model never answers in
    // words, or with "Operation canceled" once `cancel` fires (checked before each request and each tool call).
    QCoro::Task<Result<QString, LLMClient::Failure>> respond(QString prompt, std::shared_ptr<TurnCancel> cancel = {});

    bool hasSession() const { return !messages_.empty(); }
    const std::vector<LLMClient::Message>& messagesForTesting() const { return messages_; }

private:
    void startSession();
    QCoro::Task<Result<QString, LLMClient::Failure>> answer(LLMClient client, std::shared_ptr<TurnCancel> cancel);

    Instructions instructions_;
    Runner run_;
    ClientSource client_;
    std::vector<LLMClient::Message> messages_;
    std::vector<LLMClient::Tool> tools_;
};

// Appends a "tool" answer "ERROR: stopped by the user" for every call of the last assistant message that has none,
// so the next request is a well-formed conversation.
void closeUnansweredToolCalls(std::vector<LLMClient::Message>& messages);

// Whether the conversation ends with `request` asked and not answered: the request it failed on, being sent again.
bool isUnansweredRequest(const std::vector<LLMClient::Message>& messages, const QString& request);

} // namespace vorlen
