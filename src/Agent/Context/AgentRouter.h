#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlen {

// The one entry through which the agent command line and the protocol server run a tool: relative file paths in
// the arguments are made absolute against this process's current folder; then a catalogue tool goes to the running
// application over the bridge (unless AgentEnvironment::bridgeDisabled()), and runs headless in this process
// through the shared headless host when the application cannot be reached or the bridge is not used.
// Thread: main thread only.
namespace AgentRouter {

// The arguments with "project" (only when it looks like a path: contains "/", ends in ".vorlen" in any case, or
// ends in "project.json"), "path", "folder" and "image" made absolute when they are non-empty texts starting
// neither with "/" nor "~". The current folder is joined and "." and ".." are resolved by text, without
// following symbolic links; a trailing "/" is kept (it marks a folder to be made). Only top-level members are
// touched; an absent value or one that is not an object is returned unchanged.
std::optional<JSONValue> absolutizingPaths(const std::optional<JSONValue>& arguments);

// Runs tool `name` with the rewritten arguments, looked up and checked once here (AgentToolbox::check): a call
// the catalogue refuses (unknownTool, invalidArgument) never travels over the bridge. The tool's errors, from
// either road, pass through unchanged; a bridge call that broke after it was sent fails with AgentError::failed
// and its message, and is never run again headless. A forwarded call waits at most the tool's timeout plus 30
// seconds. `progress` is called on the main thread.
QCoro::Task<AgentResult<ToolOutput>> call(QString name, std::optional<JSONValue> arguments,
                                          ToolCall::Progress progress);

} // namespace AgentRouter

} // namespace vorlen
