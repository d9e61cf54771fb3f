#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/Args.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace vorlen {

class AgentHost;

// The one catalogue of agent tools and the one entry point that runs them: the protocol server, the command line,
// the bridge and the assistants all go through execute(), so lookup, argument checks and the per-call object are
// the same everywhere. The catalogue is ten smaller lists, one per area of the editor, joined in a fixed order;
// a list whose subsystem is not built yet is empty, so only tools that work are listed.
// Thread: the lists are built once on first use (thread-safe statics) and never change; execute() runs on the
// main thread.
namespace AgentToolbox {

const std::vector<AgentTool>& projectTools();
const std::vector<AgentTool>& timelineTools();
const std::vector<AgentTool>& zoomTools();
const std::vector<AgentTool>& markerTools();
const std::vector<AgentTool>& overlayTools();
const std::vector<AgentTool>& privacyTools();
const std::vector<AgentTool>& styleTools();
const std::vector<AgentTool>& captionTools();
const std::vector<AgentTool>& outputTools();
const std::vector<AgentTool>& historyTools();

// The ten lists joined: project, timeline, zoom, marker, overlay, privacy, style, caption, output, history.
// Clients list the tools in this order.
const std::vector<AgentTool>& all();
// Name → tool, from all(); the first of two equal names wins.
const std::map<QString, AgentTool>& byName();
// Exact, case-sensitive lookup: "Undo" and "undo " find nothing.
std::optional<AgentTool> tool(const QString& name);

// A call whose tool was found and whose arguments passed the tool's validation.
struct CheckedCall {
    AgentTool tool;
    Args args;
};

// The one lookup and validation of a call: unknown name → unknownTool; arguments neither absent, null nor an
// object → invalidArgument "arguments must be a JSON object"; then the tool's validation (its error unchanged).
// Does not look at the kind, the time limit or the project.
AgentResult<CheckedCall> check(const QString& name, const std::optional<JSONValue>& arguments);

// Runs a checked call's handler, whose error is passed on unchanged. `host` must outlive the task; `progress` is
// called on the main thread.
QCoro::Task<AgentResult<ToolOutput>> execute(CheckedCall call, AgentHost& host, ToolCall::Progress progress = {});
// check(), then the checked call; the first error is the answer.
QCoro::Task<AgentResult<ToolOutput>> execute(QString name, std::optional<JSONValue> arguments, AgentHost& host,
                                             ToolCall::Progress progress = {});

// Succeeds when at least one of `properties` is present in `args` with a value other than null; otherwise
// invalidArgument "pass at least one of: " + every listed name joined with ", " in list order.
AgentResult<void> requireAny(const JSONValue::Object& args, const std::vector<AgentTool::Property>& properties);

// The shared pair of the item tools: "index" (integer ≥ 0) and "id" (UUID text), in that order.
std::vector<AgentTool::Property> itemTarget();

// ---- The lists' makers, one per source file under Agent/Tools; called once each by the lists above.
std::vector<AgentTool> makeProjectTools();
std::vector<AgentTool> makeTimelineTools();
std::vector<AgentTool> makeZoomTools();
std::vector<AgentTool> makeMarkerTools();
std::vector<AgentTool> makeOverlayTools();
std::vector<AgentTool> makePrivacyTools();
std::vector<AgentTool> makeStyleTools();
std::vector<AgentTool> makeCaptionTools();
std::vector<AgentTool> makeOutputTools();
// The hand-off to other video editors (HandoffTool.cpp), last of the output tools.
AgentTool exportNLETool();
std::vector<AgentTool> makeHistoryTools();

} // namespace AgentToolbox

} // namespace vorlen
