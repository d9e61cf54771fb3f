#include "Agent/Framework/AgentError.h"

#include <array>
#include <utility>

namespace vorlen {

namespace {

const QString kInvalidArgumentPrefix = QStringLiteral("Invalid argument: ");

constexpr std::array<std::pair<AgentError::Kind, const char*>, 5> kWireKinds{{
    {AgentError::Kind::invalidArgument, "invalid_argument"},
    {AgentError::Kind::notFound, "not_found"},
    {AgentError::Kind::appRequired, "app_required"},
    {AgentError::Kind::failed, "failed"},
    {AgentError::Kind::unknownTool, "unknown_tool"},
}};

} // namespace

QString AgentError::description() const
{
    switch (kind) {
    case Kind::invalidArgument:
        return kInvalidArgumentPrefix + text;
    case Kind::unknownTool:
        return QStringLiteral("Unknown tool '%1'. Call tools/list (or the `help` tool) to see the available tools.")
            .arg(text);
    case Kind::notFound:
    case Kind::appRequired:
    case Kind::failed:
        break;
    }
    return text;
}

QString AgentError::wireKind() const
{
    for (const auto& [candidate, name] : kWireKinds) {
        if (candidate == kind) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("failed");
}

QString AgentError::wireMessage() const
{
    return kind == Kind::unknownTool ? text : description();
}

AgentError AgentError::fromWire(const QString& message, const QString& kind)
{
    for (const auto& [candidate, name] : kWireKinds) {
        if (kind != QLatin1String(name)) {
            continue;
        }
        if (candidate == Kind::invalidArgument && message.startsWith(kInvalidArgumentPrefix)) {
            return AgentError{candidate, message.mid(kInvalidArgumentPrefix.size())};
        }
        return AgentError{candidate, message};
    }
    return failed(message);
}

} // namespace vorlen
