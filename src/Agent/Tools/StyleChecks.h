#pragma once

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/Args.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"
#include "Core/Document/GridPosition.h"
#include "Core/Document/Project.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vorlen::AgentToolbox {

// The checks and the common shape shared by the "set" style tools (canvas, background, screen, cursor, camera,
// keystrokes, audio). Every "set" tool: gets its context, calls requireAny (AgentToolbox.h) with its argument
// list, copies the settings group it edits, reads the arguments into the copy with the readers below (all
// failures happen here, before anything changes), then calls commitGroup.
// Thread: pure functions, except commitGroup (main thread, through the context).

// The nine names of a 3×3 position argument, in order: "top-left", "top", "top-right", "left", "center", "right",
// "bottom-left", "bottom", "bottom-right". The enum of every position argument and the list of grid()'s message.
const QStringList& gridPositions();

// The named argument read as a grid cell. Absent, not a string, or blank after trimming: nothing (leave the
// position as it is). Otherwise AgentEnums::grid ("middle" and "centre" are the center); a word that names no
// cell fails with invalidArgument "'<name>' must be one of top-left, top, …, bottom-right".
[[nodiscard]] AgentResult<std::optional<GridPosition>> grid(const Args& args, const QString& name);

// `field` = the argument when it is a JSON number; any other value (absent, null, another kind) leaves it.
void readNumber(const Args& args, const QString& name, double& field);
// `field` = the argument when it is a JSON Boolean; any other value leaves it.
void readBool(const Args& args, const QString& name, bool& field);
// When Args::string gives a text: `field` = AgentEnums::hex(text, name) ("#RRGGBB" or "#RRGGBBAA"). A text that
// is no colour fails with hex's invalidArgument and leaves `field`; no text leaves it and succeeds.
[[nodiscard]] AgentResult<void> readHex(const Args& args, const QString& name, QString& field);

// The end of a "set" tool: one applyEdit under `label` whose step replaces `project.*member` with `working`
// (whatever the project holds by then), then ToolHelpers::edited with `summary`, the changed flag, no previous duration
// and the one extra key `key` = `groupSummary`. applyEdit's error is passed on and no answer is built.
template <class Group>
[[nodiscard]] AgentResult<ToolOutput> commitGroup(AgentContext& context, Group Project::*member, Group working,
                                                  const QString& label, const QString& summary, const QString& key,
                                                  JSONValue groupSummary)
{
    const AgentResult<bool> changed = context.applyEdit(label, [member, &working](Project& project) {
        project.*member = working;
        return AgentResult<void>{};
    });
    if (!changed.has_value()) {
        return changed.error();
    }
    JSONValue::Object extra;
    extra.emplace(key, std::move(groupSummary));
    return ToolHelpers::edited(context, summary, changed.value(), std::nullopt, extra);
}

} // namespace vorlen::AgentToolbox
