#pragma once

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"
#include "Core/Document/Project.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the tool files share: runners for handlers that never suspend, and the steps the item lists (zooms,
// markers, overlays) take to find, edit and answer. Private to src/Agent/Tools.
namespace vorlen::ItemTools {

// A tool of `kind` that acts on one project, without arguments or handler yet.
AgentTool projectTool(const char* name, const char* title, AgentTool::Kind kind, const QString& description);

// A handler that never suspends, run as a finished task (a plain function keeps the task free of captured state).
template <AgentResult<ToolOutput> (*Handler)(ToolCall&)> QCoro::Task<AgentResult<ToolOutput>> run(ToolCall& call)
{
    co_return Handler(call);
}

// The same for a handler that works on the call's project: the context is resolved first and its error answered
// unchanged.
template <AgentResult<ToolOutput> (*Handler)(ToolCall&, AgentContext&)>
QCoro::Task<AgentResult<ToolOutput>> runOnProject(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
    if (!context) {
        co_return context.error();
    }
    co_return Handler(call, *context.value());
}

// The position of the item whose id is `id` in a list of them (a vector, the caption lines), or nothing.
template <class Items> std::optional<std::int64_t> positionOf(const Items& items, const QUuid& id)
{
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].id == id) {
            return static_cast<std::int64_t>(index);
        }
    }
    return std::nullopt;
}

// notFound "No <kind> with id <ID>.": the item a call resolved was gone when its edit ran (the project file
// changed in between).
AgentError gone(const QString& kind, const QUuid& id);

// Puts `item` in place of the element of `items` with its id; gone(kind, id) when there is none.
template <class Item> AgentResult<void> replaceByID(std::vector<Item>& items, const Item& item, const QString& kind)
{
    const std::optional<std::int64_t> found = positionOf(items, item.id);
    if (!found) {
        return gone(kind, item.id);
    }
    items[static_cast<std::size_t>(*found)] = item;
    return {};
}

// The edit that removes the element `id` from the project's `list`; it fails with gone(kind, id) when there is none
// (the project file changed since the element was picked).
template <class Item>
AgentContext::Edit removingID(std::vector<Item> Project::*list, const QUuid& id, const QString& kind)
{
    return [list, id, kind](Project& edited) -> AgentResult<void> {
        if (std::erase_if(edited.*list, [&id](const Item& item) { return item.id == id; }) == 0) {
            return gone(kind, id);
        }
        return {};
    };
}

// Empties the project's `list` in one edit named `label`; answers "Removed <n> <noun>(s)", n counted in `before`.
template <class Item>
AgentResult<ToolOutput> removeAll(AgentContext& context, const Project& before, std::vector<Item> Project::*list,
                                  const QString& label, const QString& noun)
{
    const auto count = static_cast<std::int64_t>((before.*list).size());
    const AgentResult<bool> changed = context.applyEdit(label, [list](Project& edited) -> AgentResult<void> {
        (edited.*list).clear();
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(context, QStringLiteral("Removed %1 %2(s)").arg(count).arg(noun), changed.value(),
                               std::nullopt);
}

} // namespace vorlen::ItemTools
