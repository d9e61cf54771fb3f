/*
 * Runs a named agent tool from raw JSON arguments. The call resolves the name, turns the arguments
 * into an object, lets the tool validate them and then awaits its handler, stopping at the first
 * step that fails with that step's error. The tool list is a function-local static, built on first
 * use and shared by later lookups.
 */
#include "Agent/MinimalCatalogue.h"

#include "Agent/AgentContext.h"
#include "Agent/AgentHost.h"
#include "Agent/AgentSummary.h"
#include "Agent/Args.h"

#include <memory>
#include <utility>

namespace vorlen::MinimalCatalogue {

namespace {

AgentTool getProject()
{
    AgentTool tool;
    tool.name = QStringLiteral("get_project");
    tool.title = QStringLiteral("Get project");
    tool.description = QStringLiteral("The whole project as JSON: duration, canvas, clips, zooms, markers, overlays "
                                      "and captions.");
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = true;
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
        // A failed context becomes the tool's answer; value() is read only past this check.
        if (!context) {
            co_return context.error();
        }
        co_return ToolOutput{AgentSummary::project(*context.value()), {}};
    };
    return tool;
}

} // namespace

const std::vector<AgentTool>& all()
{
    static const std::vector<AgentTool> tools{getProject()};
    return tools;
}

std::optional<AgentTool> byName(const QString& name)
{
    for (const AgentTool& tool : all()) {
        if (tool.name == name) {
            return tool;
        }
    }
    return std::nullopt;
}

QCoro::Task<AgentResult<ToolOutput>> execute(QString name, std::optional<JSONValue> arguments, AgentHost& host,
                                             ToolCall::Progress progress)
{
    // This copy lives in the coroutine frame, so the tool and its handler outlast a suspension of
    // the awaited run.
    const std::optional<AgentTool> tool = byName(name);
    if (!tool) {
        co_return AgentError::unknownTool(name);
    }
    Args args;
    // Absent or null arguments go to validation as default-constructed Args.
    if (arguments && !arguments->isNull()) {
        const JSONValue::Object* object = arguments->objectValue();
        if (!object) {
            co_return AgentError::invalidArgument(QStringLiteral("arguments must be a JSON object"));
        }
        args.raw = *object;
    }
    if (const AgentResult<void> valid = tool->validate(args.raw); !valid) {
        co_return valid.error();
    }
    ToolCall call(*tool, std::move(args), host, std::move(progress));
    co_return co_await tool->run(call);
}

} // namespace vorlen::MinimalCatalogue
