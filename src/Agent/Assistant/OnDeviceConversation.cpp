#include "Agent/Assistant/OnDeviceConversation.h"

#include "Agent/Assistant/OnDeviceAgent.h"
#include "Agent/Assistant/TurnCancel.h"

#include <set>

namespace vorlen {

namespace {

LLMClient::Failure onDeviceStopped()
{
    return {LLMClient::Failure::Kind::transport, 0, QStringLiteral("Operation canceled"), {}};
}

bool onDeviceIsCancelled(const std::shared_ptr<TurnCancel>& cancel)
{
    return cancel && cancel->isCancelled();
}

} // namespace

bool isUnansweredRequest(const std::vector<LLMClient::Message>& messages, const QString& request)
{
    return !messages.empty() && messages.back() == LLMClient::Message::user(request);
}

void closeUnansweredToolCalls(std::vector<LLMClient::Message>& messages)
{
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->role != QLatin1String("assistant")) {
            continue;
        }
        if (!it->tool_calls) {
            return;
        }
        std::set<QString> answered;
        for (auto after = it.base(); after != messages.end(); ++after) {
            if (after->tool_call_id) {
                answered.insert(*after->tool_call_id);
            }
        }
        std::vector<LLMClient::Message> missing;
        for (const LLMClient::ToolCall& call : *it->tool_calls) {
            if (!answered.contains(call.id)) {
                missing.push_back({QStringLiteral("tool"),
                                   QStringLiteral("ERROR: stopped by the user"),
                                   {},
                                   call.id,
                                   call.function.name});
            }
        }
        messages.insert(messages.end(), missing.begin(), missing.end());
        return;
    }
}

OnDeviceConversation::OnDeviceConversation(Instructions instructions, Runner run, ClientSource client)
    : instructions_(std::move(instructions)), run_(std::move(run)), client_(std::move(client))
{
}

void OnDeviceConversation::startSession()
{
    messages_ = {LLMClient::Message::system(instructions_ ? instructions_() : QString())};
    tools_ = OnDeviceAgent::modelTools(OnDeviceAgent::compactTools());
}

QCoro::Task<Result<QString, LLMClient::Failure>> OnDeviceConversation::respond(QString prompt,
                                                                               std::shared_ptr<TurnCancel> cancel)
{
    const std::optional<LLMClient> client = client_ ? client_() : std::nullopt;
    if (!client) {
        co_return LLMClient::Failure::notConfigured();
    }
    if (messages_.empty()) {
        startSession();
    }
    closeUnansweredToolCalls(messages_);
    if (!isUnansweredRequest(messages_, prompt)) {
        messages_.push_back(LLMClient::Message::user(prompt));
    }
    Result<QString, LLMClient::Failure> answered = co_await answer(*client, cancel);
    if (!answered && answered.error().isContextOverflow() && !onDeviceIsCancelled(cancel)) {
        startSession();
        messages_.push_back(LLMClient::Message::user(prompt));
        answered = co_await answer(*client, cancel);
    }
    co_return answered;
}

QCoro::Task<Result<QString, LLMClient::Failure>> OnDeviceConversation::answer(LLMClient client,
                                                                              std::shared_ptr<TurnCancel> cancel)
{
    for (int request = 0; request < kMaxRequests; ++request) {
        if (onDeviceIsCancelled(cancel)) {
            co_return onDeviceStopped();
        }
        // The model's own defaults: no temperature is sent.
        Result<LLMClient::Message, LLMClient::Failure> reply =
            co_await client.complete(messages_, tools_, std::nullopt, cancel);
        if (!reply) {
            co_return reply.error();
        }
        const LLMClient::Message message = reply.value();
        messages_.push_back({QStringLiteral("assistant"), message.content, message.tool_calls, {}, {}});
        if (!message.tool_calls || message.tool_calls->empty()) {
            co_return message.content.value_or(QString());
        }
        for (const LLMClient::ToolCall& call : *message.tool_calls) {
            if (onDeviceIsCancelled(cancel)) {
                closeUnansweredToolCalls(messages_);
                co_return onDeviceStopped();
            }
            const QString result = co_await run_(call.function.name, call.function.arguments);
            messages_.push_back({QStringLiteral("tool"), result, {}, call.id, call.function.name});
        }
    }
    co_return LLMClient::Failure{
        LLMClient::Failure::Kind::transport, 0, QStringLiteral("Stopped after %1 steps.").arg(kMaxRequests), {}};
}

} // namespace vorlen
