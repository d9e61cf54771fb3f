/*
 * Rewrites a tool call's arguments, checks the call, and then runs it over the bridge or in this
 * process. The rewriting comes first, so the check, the bridge and the headless run all work from
 * the same arguments. It has to happen in this process, because a relative path means something
 * only against the caller's own current folder. The bridge's answer then decides the road: an
 * output or a tool error ends the call, a broken bridge call ends it as failed, and any other
 * bridge failure falls through to the headless host.
 */
#include "Agent/Context/AgentRouter.h"

#include "Agent/Bridge/BridgeClient.h"
#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentToolbox.h"

#include <QDir>

#include <utility>
#include <variant>

namespace vorlen::AgentRouter {

namespace {

// Time a forwarded call may take beyond the tool's own limit.
constexpr double kBridgeGraceSeconds = 30;

bool isRelativePath(const QString& text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1Char('~'));
}

// A bare name is looked up among the projects later, so it must stay as it is.
bool looksLikeProjectPath(const QString& text)
{
    return text.contains(QLatin1Char('/')) || text.endsWith(QLatin1String(".vorlen"), Qt::CaseInsensitive) ||
           text.endsWith(QLatin1String("project.json"));
}

// A trailing "/" is kept: it is how a caller names a folder that does not exist yet.
QString absolute(const QString& relative)
{
    // With "/home/ann" as the current folder, "clips/../a/" is joined to "/home/ann/clips/../a/"
    // and cleaned to "/home/ann/a"; cleanPath drops the final "/", so it is put back below.
    QString path = QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + relative);
    // The second test matters at the root: "../" seen from "/home" cleans to "/", which must not
    // become "//".
    if (relative.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

} // namespace

std::optional<JSONValue> absolutizingPaths(const std::optional<JSONValue>& arguments)
{
    if (!arguments || !arguments->objectValue()) {
        return arguments;
    }
    JSONValue rewritten = *arguments;
    // A reference into the copy, so the assignments in the loop change `rewritten` and leave the
    // caller's arguments alone.
    JSONValue::Object& members = *rewritten.objectValue();
    for (const char* key : {"project", "path", "folder", "image"}) {
        const auto found = members.find(QString::fromLatin1(key));
        if (found == members.end()) {
            continue;
        }
        const std::optional<QString> text = found->second.stringValue();
        if (!text || !isRelativePath(*text)) {
            continue;
        }
        // Only "project" may hold a bare name: "demo" stays, "demo.vorlen" is made absolute, while
        // "demo" under "path" is rewritten too.
        if (found->first == QLatin1String("project") && !looksLikeProjectPath(*text)) {
            continue;
        }
        found->second = absolute(*text);
    }
    return rewritten;
}

QCoro::Task<AgentResult<ToolOutput>> call(QString name, std::optional<JSONValue> arguments, ToolCall::Progress progress)
{
    std::optional<JSONValue> rewritten = absolutizingPaths(arguments);
    AgentResult<AgentToolbox::CheckedCall> checked = AgentToolbox::check(name, rewritten);
    if (!checked) {
        co_return checked.error();
    }
    if (!AgentEnvironment::bridgeDisabled()) {
        const BridgeCallResult answer =
            co_await AgentBridgeClient::call(AgentEnvironment::socketPath(), name, rewritten,
                                             checked.value().tool.timeout + kBridgeGraceSeconds, progress);
        if (const ToolOutput* output = std::get_if<ToolOutput>(&answer)) {
            co_return *output;
        }
        if (const AgentError* error = std::get_if<AgentError>(&answer)) {
            co_return *error;
        }
        const BridgeFailure& failure = std::get<BridgeFailure>(answer);
        // A broken call may already have taken effect in the application, so running it again here
        // could apply the same edit twice.
        if (failure.kind == BridgeFailure::Kind::broken) {
            co_return AgentError::failed(failure.message);
        }
    }
    co_return co_await AgentToolbox::execute(std::move(checked.value()), HeadlessAgentHost::shared(),
                                             std::move(progress));
}

} // namespace vorlen::AgentRouter
