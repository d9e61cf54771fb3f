#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/Args.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

class AgentContext;
class AgentHost;

// One execution of a tool: the tool, its validated arguments, the host it runs in and where progress goes.
// Made by the catalogue's runner, which keeps it alive until the handler's task ends.
// Thread: main thread only.
class ToolCall {
public:
    // Fraction done (0–1) and an optional message; called on the main thread.
    using Progress = std::function<void(double fraction, const std::optional<QString>& message)>;

    // `host` must outlive the call. An empty `progress` becomes a no-op.
    ToolCall(AgentTool tool, Args args, AgentHost& host, Progress progress = {});
    ToolCall(const ToolCall&) = delete;
    ToolCall& operator=(const ToolCall&) = delete;

    const AgentTool tool;
    const Args args;
    AgentHost& host;
    const Progress progress;

    // The project the call works on: the "project" argument resolved through ProjectResolver, then the host's
    // context for that bundle. The first success is kept for the rest of the call (nothing is resolved again);
    // a failure (the resolver's or the host's error, unchanged) is not kept, so a later call tries again.
    // Blocks on disk while resolving.
    [[nodiscard]] AgentResult<std::shared_ptr<AgentContext>> context();

private:
    std::shared_ptr<AgentContext> context_;
};

} // namespace vorlen
