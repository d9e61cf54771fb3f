#pragma once

#include "Agent/AgentError.h"
#include "Agent/AgentTool.h"
#include "Agent/ToolCall.h"
#include "Agent/ToolOutput.h"
#include "Core/JSONValue.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vorlen {

class AgentHost;

// A stand-in for the tool catalogue until the full one exists: the read tool "get_project" (the project
// summary) and nothing else. It has the catalogue's shape (all, byName, execute) so the front ends can be
// written against it now.
// Thread: main thread only.
namespace MinimalCatalogue {

// Every tool, in catalogue order.
const std::vector<AgentTool>& all();

// The tool of exactly that name, or nothing.
std::optional<AgentTool> byName(const QString& name);

// Runs one tool on the main thread: unknown name → AgentError::unknownTool; arguments that are neither absent,
// null nor an object → invalidArgument "arguments must be a JSON object"; then the tool's own validation and
// handler. `host` must outlive the returned task; `progress` is called on the main thread.
QCoro::Task<AgentResult<ToolOutput>> execute(QString name, std::optional<JSONValue> arguments, AgentHost& host,
                                             ToolCall::Progress progress);

} // namespace MinimalCatalogue

} // namespace vorlen
