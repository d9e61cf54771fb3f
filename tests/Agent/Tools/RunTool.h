#pragma once

// Running catalogue tools from tests, and reading members of their answers.

#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentToolbox.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <utility>

namespace vorlen::fixtures {

inline std::string text(const QString& value)
{
    return value.toStdString();
}

// QCoro::waitFor needs a default-constructible result, so the result travels in an optional.
template <typename T> QCoro::Task<std::optional<T>> optionalResult(QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}

// The result of `task`, waited for on this thread's event loop.
template <typename T> T waitForResult(QCoro::Task<T> task)
{
    return *QCoro::waitFor(optionalResult(std::move(task)));
}

// AgentToolbox::execute, waited for; the headless host unless a test stands in for the application.
inline AgentResult<ToolOutput> runTool(const QString& name, std::optional<JSONValue> arguments,
                                       AgentHost& host = HeadlessAgentHost::shared(), ToolCall::Progress progress = {})
{
    return waitForResult(AgentToolbox::execute(name, std::move(arguments), host, std::move(progress)));
}

// Members of an answer; an absent member or one of another kind reads as an impossible value.
inline double numberAt(const JSONValue& json, const char* key)
{
    const JSONValue* member = json[key];
    return member && member->doubleValue() ? *member->doubleValue() : -12345;
}

inline QString stringAt(const JSONValue& json, const char* key)
{
    const JSONValue* member = json[key];
    return member && member->stringValue() ? *member->stringValue() : QStringLiteral("<absent>");
}

inline const JSONValue& memberAt(const JSONValue& json, const char* key)
{
    static const JSONValue missing(QStringLiteral("<missing>"));
    const JSONValue* member = json[key];
    return member ? *member : missing;
}

inline bool flagAt(const JSONValue& json, const char* key)
{
    const JSONValue* member = json[key];
    return member && member->boolValue() && *member->boolValue();
}

} // namespace vorlen::fixtures
