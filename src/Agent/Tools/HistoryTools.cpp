/*
 * Builds the agent tools for undo, redo, save, the playhead and the export sheet. Each builder
 * fills an AgentTool whose run handler resolves the call's context, works through AgentContext and
 * answers a ToolOutput or the first error it meets. Undo, redo and save take whatever context the
 * call resolves to, while seek, get_playhead and show_export go through liveContext and are
 * refused when the project is not live. Undo and redo share one coroutine, step, and differ by a
 * flag. The handlers contain no co_await, so each one runs straight through to its co_return.
 */
#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Core/Document/TimeText.h"

#include <QFileInfo>

#include <memory>

namespace vorlen::AgentToolbox {

namespace {

using ContextResult = AgentResult<std::shared_ptr<AgentContext>>;

// The tool's name opens the message, so the caller reads which tool was refused and that
// open_project comes first. Used for a project that is not live and again by getPlayhead when
// there is no playhead to report.
AgentError notInApp(const char* tool)
{
    return AgentError::appRequired(QString::fromUtf8(tool) +
                                   QStringLiteral(" needs the project open in the Vorlen app (call open_project "
                                                  "first)."));
}

// The call's project, refused with appRequired naming `tool` unless it is open in the app.
ContextResult liveContext(ToolCall& call, const char* tool)
{
    ContextResult context = call.context();
    // A failed context skips this test, because && stops before value() is touched, and its own
    // error is returned unchanged below. The appRequired answer is thus kept for a project that
    // was found but is not live.
    if (context && !context.value()->isLive()) {
        return notInApp(tool);
    }
    return context;
}

// undo and redo: one step of the context's history, answered as an edit.
QCoro::Task<AgentResult<ToolOutput>> step(ToolCall& call, bool forward)
{
    // Held for the whole coroutine: the shared_ptr inside keeps the context alive while the
    // project reference below is in use.
    const ContextResult context = call.context();
    if (!context) {
        co_return context.error();
    }
    AgentContext& project = *context.value();
    // Read before the step, because undo or redo may alter the duration and the old value could
    // not be recovered afterwards.
    const double before = project.project().duration();
    // A missing flag counts as false, so forcing past the context's own checks has to be asked
    // for.
    const bool force = call.args.boolValue(QStringLiteral("force")).value_or(false);
    const AgentResult<QString> label = forward ? project.redo(force) : project.undo(force);
    if (!label) {
        co_return label.error();
    }
    // The third argument is the changed flag, where an ordinary edit passes applyEdit's result; a
    // step that got this far counts as a change. canUndo and canRedo are read after the step, so
    // they describe what is possible next. A label of "Canvas" reads "Undid Canvas".
    co_return ToolHelpers::edited(
        project, (forward ? QStringLiteral("Redid ") : QStringLiteral("Undid ")) + label.value(), true, before,
        {{QStringLiteral("canUndo"), project.canUndo()}, {QStringLiteral("canRedo"), project.canRedo()}});
}

// undo and redo differ only in direction and wording.
AgentTool stepTool(const char* name, const char* title, const QString& description, const QString& forceText,
                   bool forward)
{
    AgentTool tool;
    tool.name = QString::fromLatin1(name);
    tool.title = QString::fromLatin1(title);
    tool.description = description;
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = {{QStringLiteral("force"), ToolSchema::boolean(forceText, false)}};
    // This lambda is no coroutine itself: it hands its captured flag to step, which keeps its own
    // copy as a parameter. The task therefore does not depend on the lambda object staying alive.
    tool.run = [forward](ToolCall& call) { return step(call, forward); };
    return tool;
}

// The final false makes step go backwards; the force text reaches the schema of the single
// optional argument.
AgentTool undo()
{
    return stepTool("undo", "Undo",
                    QStringLiteral("Undoes the last edit. In the app this is the editor's undo (any edit, including "
                                   "the user's); headless it restores the snapshot taken before the last agent edit."),
                    QStringLiteral("Headless only: undo even if project.json changed after the last agent edit"),
                    false);
}

AgentTool redo()
{
    return stepTool("redo", "Redo", QStringLiteral("Redoes the last undone edit."),
                    QStringLiteral("Headless only: redo even if project.json changed since the undo"), true);
}

AgentTool save()
{
    AgentTool tool;
    tool.name = QStringLiteral("save");
    tool.title = QStringLiteral("Save");
    tool.description = QStringLiteral("Saves the project. Every tool already saves after editing; use this to flush "
                                      "pending edits made by the user in the app.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    // The lambda is a coroutine and captures nothing, so its task holds no pointer back to the
    // closure. Anything it needs should come in through the call.
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const ContextResult context = call.context();
        if (!context) {
            co_return context.error();
        }
        AgentContext& project = *context.value();
        if (const AgentResult<void> saved = project.save(); !saved) {
            co_return saved.error();
        }
        // The summary shows the last path component and the path field the whole value: a bundle
        // at /tmp/Demo gives "Saved Demo" and "/tmp/Demo".
        const QString bundle = project.bundleURL();
        co_return ToolOutput{
            JSONValue::object({{QStringLiteral("summary"), QStringLiteral("Saved ") + QFileInfo(bundle).fileName()},
                               {QStringLiteral("path"), bundle},
                               {QStringLiteral("duration"), AgentSummary::r3(project.project().duration())}}),
            {}};
    };
    return tool;
}

AgentTool seek()
{
    AgentTool tool;
    tool.name = QStringLiteral("seek");
    tool.title = QStringLiteral("Move playhead");
    tool.description = QStringLiteral("Moves the editor playhead (app only, project must be open — see "
                                      "open_project).");
    tool.kind = AgentTool::Kind::app;
    tool.needsProject = true;
    tool.properties = {{QStringLiteral("time"), ToolSchema::time(QStringLiteral("New playhead position"))}};
    tool.required = {QStringLiteral("time")};
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        // Checked before the argument, so a closed project is reported ahead of a missing or bad
        // time.
        const ContextResult context = liveContext(call, "seek");
        if (!context) {
            co_return context.error();
        }
        AgentContext& project = *context.value();
        const AgentResult<double> time = call.args.requireDouble(QStringLiteral("time"));
        if (!time) {
            co_return time.error();
        }
        // The time is tested against the current project before seek runs, so a refused value
        // leaves the playhead where it was.
        if (const AgentResult<void> onTimeline =
                ToolHelpers::checkTime(time.value(), project.project(), QStringLiteral("time"));
            !onTimeline) {
            co_return onTimeline.error();
        }
        if (const AgentResult<void> moved = project.seek(time.value()); !moved) {
            co_return moved.error();
        }
        // Read back from the context after the move instead of echoing the argument. The summary
        // still names the requested time, and the playhead field holds an empty JSONValue when the
        // context reports none.
        const std::optional<double> playhead = project.playhead();
        co_return ToolOutput{
            JSONValue::object(
                {{QStringLiteral("summary"), QStringLiteral("Playhead at ") + formatTime(time.value(), true)},
                 {QStringLiteral("playhead"), playhead ? JSONValue(AgentSummary::r3(*playhead)) : JSONValue()}}),
            {}};
    };
    return tool;
}

AgentTool getPlayhead()
{
    AgentTool tool;
    tool.name = QStringLiteral("get_playhead");
    tool.title = QStringLiteral("Get playhead");
    tool.description = QStringLiteral("Current editor playhead (app only): timeline time, clip under it, source time "
                                      "and whether it is playing.");
    tool.kind = AgentTool::Kind::app;
    tool.needsProject = true;
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const ContextResult context = liveContext(call, "get_playhead");
        if (!context) {
            co_return context.error();
        }
        const AgentContext& project = *context.value();
        const std::optional<double> playhead = project.playhead();
        // Even a live context may have no playhead, since the value is optional; the answer is
        // then the same appRequired error liveContext gives.
        if (!playhead) {
            co_return notInApp("get_playhead");
        }
        // One copy serves the duration, the clip and the source time, so the three are looked up
        // in the same state of the project.
        const Project document = project.project();
        JSONValue::Object answer{{QStringLiteral("time"), AgentSummary::r3(*playhead)},
                                 {QStringLiteral("duration"), AgentSummary::r3(document.duration())},
                                 {QStringLiteral("playing"), project.isPlaying()}};
        // clipIndex and sourceTime are added when the lookup finds something and left out
        // otherwise. A reader of the answer must treat both keys as optional.
        if (const std::optional<PlacedClip> clip = document.placedClip(*playhead)) {
            answer[QStringLiteral("clipIndex")] = clip->index;
        }
        if (const std::optional<ClipSourceTime> source = document.sourceTime(*playhead)) {
            answer[QStringLiteral("sourceTime")] = AgentSummary::r3(source->time);
        }
        co_return ToolOutput{std::move(answer), {}};
    };
    return tool;
}

AgentTool showExport()
{
    AgentTool tool;
    tool.name = QStringLiteral("show_export");
    tool.title = QStringLiteral("Show export sheet");
    tool.description = QStringLiteral("Opens the editor's Export sheet so the user can review settings (app only). Use "
                                      "`export` to render directly.");
    tool.kind = AgentTool::Kind::app;
    tool.needsProject = true;
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const ContextResult context = liveContext(call, "show_export");
        if (!context) {
            co_return context.error();
        }
        AgentContext& project = *context.value();
        // Asks the app to open the sheet and reports whether that worked; the settings and the
        // rendering stay with the user.
        if (const AgentResult<void> shown = project.showExport(); !shown) {
            co_return shown.error();
        }
        co_return ToolOutput{JSONValue::object({{QStringLiteral("summary"), "Export sheet shown"}}), {}};
    };
    return tool;
}

} // namespace

// The one function here with external linkage. A builder added to the unnamed namespace has to be
// listed below to become a tool.
std::vector<AgentTool> makeHistoryTools()
{
    return {undo(), redo(), save(), seek(), getPlayhead(), showExport()};
}

} // namespace vorlen::AgentToolbox
