#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/Args.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"
#include "Core/Document/PlacedClip.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

class AgentContext;
struct Project;

// The few functions many tool handlers share. None changes anything, so a handler that calls them before
// its edit leaves the project untouched when they fail.
// Thread: pure functions; any thread (edited() reads the context, on the main thread).
namespace ToolHelpers {

// The clip named by the "id" argument (compared with the canonical UUID text ignoring case; "index" is then
// ignored) or else by the integral "index"; laid out as in Project::placedClips().
// notFound "No clip with id <id>. get_project lists clip ids."; invalidArgument "clip index <i> is out of range
// (the timeline has <n> clip(s): 0…<n-1>)" or "pass the clip 'index' (0-based) or 'id'".
AgentResult<PlacedClip> clip(const Args& args, const Project& project);

// The position in `ids` of the item named by "id" or "index"; `kind` is the singular noun of the messages
// ("zoom", "marker", "overlay", "scene", "caption").
AgentResult<std::int64_t> item(const Args& args, const std::vector<QUuid>& ids, const QString& kind);
// The same over any list of values with a QUuid `id` member.
template <class Items> AgentResult<std::int64_t> item(const Args& args, const Items& items, const QString& kind)
{
    std::vector<QUuid> ids;
    ids.reserve(items.size());
    for (const auto& element : items) {
        ids.push_back(element.id);
    }
    return item(args, ids, kind);
}

// Succeeds when −0.000001 ≤ t ≤ duration + 0.001; else invalidArgument "'<name>' = <t> s is outside the timeline
// (0…<duration> s)". NaN is outside.
AgentResult<void> checkTime(double t, const Project& project, const QString& name);

// The four bytes of a media code, most significant first, as ASCII trimmed of white space; the decimal number
// when a byte is 128 or above.
QString fourCC(std::uint32_t code);

// The answer of an edit tool: {"summary" ("No change: " + summary when !changed), "changed", "duration" (after
// the edit, 3 decimals), "live", "previousDuration" (when `before` differs from the duration by more than
// 0.0005 s)} with every member of `extra` added on top.
ToolOutput edited(const AgentContext& context, const QString& summary, bool changed, std::optional<double> before,
                  const JSONValue::Object& extra = {});

} // namespace ToolHelpers

} // namespace vorlen
