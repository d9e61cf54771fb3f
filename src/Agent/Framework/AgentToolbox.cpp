/*
 * Joins ten lists of agent tools into one catalogue, and looks up, validates and runs a tool from
 * it by name. Each list is filled on its first use; all() copies them into one vector and byName()
 * indexes that vector. A call by name passes through check(), which yields a copy of the tool with
 * its arguments, and then through the execute() overload for a CheckedCall, which awaits the
 * handler. requireAny() and itemTarget() stand apart from that path.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentHost.h"
#include "Agent/Framework/Args.h"

#include <utility>

namespace vorlen::AgentToolbox {

const std::vector<AgentTool>& projectTools()
{
    // A maker must not reach this function, all() or byName(), even indirectly: re-entering a
    // static while it is being initialised is undefined behaviour. The same holds for the nine
    // lists below.
    static const std::vector<AgentTool> tools = makeProjectTools();
    return tools;
}

const std::vector<AgentTool>& timelineTools()
{
    static const std::vector<AgentTool> tools = makeTimelineTools();
    return tools;
}

const std::vector<AgentTool>& zoomTools()
{
    static const std::vector<AgentTool> tools = makeZoomTools();
    return tools;
}

const std::vector<AgentTool>& markerTools()
{
    static const std::vector<AgentTool> tools = makeMarkerTools();
    return tools;
}

const std::vector<AgentTool>& overlayTools()
{
    static const std::vector<AgentTool> tools = makeOverlayTools();
    return tools;
}

const std::vector<AgentTool>& privacyTools()
{
    static const std::vector<AgentTool> tools = makePrivacyTools();
    return tools;
}

const std::vector<AgentTool>& styleTools()
{
    static const std::vector<AgentTool> tools = makeStyleTools();
    return tools;
}

const std::vector<AgentTool>& captionTools()
{
    static const std::vector<AgentTool> tools = makeCaptionTools();
    return tools;
}

const std::vector<AgentTool>& outputTools()
{
    static const std::vector<AgentTool> tools = makeOutputTools();
    return tools;
}

const std::vector<AgentTool>& historyTools()
{
    static const std::vector<AgentTool> tools = makeHistoryTools();
    return tools;
}

const std::vector<AgentTool>& all()
{
    static const std::vector<AgentTool> tools = [] {
        std::vector<AgentTool> joined;
        for (const std::vector<AgentTool>* list :
             {&projectTools(), &timelineTools(), &zoomTools(), &markerTools(), &overlayTools(), &privacyTools(),
              &styleTools(), &captionTools(), &outputTools(), &historyTools()}) {
            joined.insert(joined.end(), list->begin(), list->end());
        }
        return joined;
    }();
    return tools;
}

const std::map<QString, AgentTool>& byName()
{
    static const std::map<QString, AgentTool> tools = [] {
        std::map<QString, AgentTool> map;
        // Equal names both stay in all(), but lookup reaches only the earlier one: a name in both
        // the project and history lists resolves to the project tool.
        for (const AgentTool& tool : all()) {
            map.emplace(tool.name, tool); // emplace keeps the first of two equal names
        }
        return map;
    }();
    return tools;
}

std::optional<AgentTool> tool(const QString& name)
{
    const auto found = byName().find(name);
    if (found == byName().end()) {
        return std::nullopt;
    }
    return found->second;
}

AgentResult<CheckedCall> check(const QString& name, const std::optional<JSONValue>& arguments)
{
    const std::optional<AgentTool> found = tool(name);
    if (!found) {
        return AgentError::unknownTool(name);
    }
    Args args;
    // Absent and null arguments leave args.raw empty but still go through validate(), so a tool
    // with required arguments refuses them.
    if (arguments && !arguments->isNull()) {
        const JSONValue::Object* object = arguments->objectValue();
        if (!object) {
            return AgentError::invalidArgument(QStringLiteral("arguments must be a JSON object"));
        }
        args.raw = *object;
    }
    if (const AgentResult<void> valid = found->validate(args.raw); !valid) {
        return valid.error();
    }
    return CheckedCall{*found, std::move(args)};
}

QCoro::Task<AgentResult<ToolOutput>> execute(CheckedCall checked, AgentHost& host, ToolCall::Progress progress)
{
    // The ToolCall lives in this coroutine's frame until the handler's task ends, so the handler
    // may use it across suspensions. run is taken from call.tool because checked.tool has been
    // moved from.
    ToolCall call(std::move(checked.tool), std::move(checked.args), host, std::move(progress));
    co_return co_await call.tool.run(call);
}

QCoro::Task<AgentResult<ToolOutput>> execute(QString name, std::optional<JSONValue> arguments, AgentHost& host,
                                             ToolCall::Progress progress)
{
    AgentResult<CheckedCall> checked = check(name, arguments);
    if (!checked) {
        co_return checked.error();
    }
    co_return co_await execute(std::move(checked.value()), host, std::move(progress));
}

// With "index" and "id" listed, {"index": null, "id": "a"} succeeds at "id", while {"index": null}
// gives "pass at least one of: index, id". An empty property list always fails.
AgentResult<void> requireAny(const JSONValue::Object& args, const std::vector<AgentTool::Property>& properties)
{
    QStringList names;
    for (const AgentTool::Property& property : properties) {
        const auto found = args.find(property.first);
        if (found != args.end() && !found->second.isNull()) {
            return {};
        }
        names << property.first;
    }
    return AgentError::invalidArgument(QStringLiteral("pass at least one of: ") + names.join(QStringLiteral(", ")));
}

// Declaring the pair makes neither member required: validate() accepts a call with neither, which
// requireAny() with this same list refuses. An index of -1 fails the minimum; any string passes as
// id.
std::vector<AgentTool::Property> itemTarget()
{
    return {
        {QStringLiteral("index"),
         JSONValue::object({{QStringLiteral("type"), QStringLiteral("integer")},
                            {QStringLiteral("description"),
                             QStringLiteral("0-based index (see the matching list tool / get_project)")},
                            {QStringLiteral("minimum"), 0}})},
        {QStringLiteral("id"),
         JSONValue::object({{QStringLiteral("type"), QStringLiteral("string")},
                            {QStringLiteral("description"), QStringLiteral("Item id (UUID); alternative to index")}})},
    };
}

} // namespace vorlen::AgentToolbox
