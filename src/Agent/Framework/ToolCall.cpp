/*
 * Holds what one tool run needs and finds its project on demand: the "project" argument is
 * resolved to a bundle, then the host is asked for that bundle's context.
 */
#include "Agent/Framework/ToolCall.h"

#include "Agent/Context/AgentHost.h"
#include "Agent/Context/ProjectResolver.h"

#include <utility>

namespace vorlen {

// In the initialisers `progress` means the parameter, so it is tested before being moved from; the
// empty lambda lets handlers report progress without checking for a target.
ToolCall::ToolCall(AgentTool tool, Args args, AgentHost& host, Progress progress)
    : tool(std::move(tool)), args(std::move(args)), host(host),
      progress(progress ? std::move(progress) : Progress([](double, const std::optional<QString>&) {}))
{
}

AgentResult<std::shared_ptr<AgentContext>> ToolCall::context()
{
    if (context_) {
        return context_;
    }
    const AgentResult<QString> bundle = ProjectResolver::resolve(args.string(QStringLiteral("project")), host);
    if (!bundle) {
        return bundle.error();
    }
    AgentResult<std::shared_ptr<AgentContext>> found = host.context(bundle.value());
    if (found) {
        context_ = found.value();
    }
    return found;
}

} // namespace vorlen
