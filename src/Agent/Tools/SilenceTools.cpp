/*
 * Finds quiet stretches in a project's audio and either lists them or cuts them out of the
 * timeline. Both handlers first await analyse(), which loads the waveform, copies the project and
 * runs the finder on a worker, then hands back context, project copy and result together.
 * findSilences only turns that result into JSON. removeSilences shrinks the ranges by the padding,
 * then cuts them from the live document, provided its clips still equal those of the copy.
 * silenceTools() wraps the two handlers into tool entries that share one base property list.
 */
#include "Agent/Tools/TimelineToolKit.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEdits.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ProgressThrottle.h"
#include "Agent/Framework/SilenceFinder.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Core/Document/Project.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vorlen::TimelineToolKit {

namespace {

// What one analysis saw: the call's project, the document it was run on and what the finder made of it.
struct Analysis {
    // Shared ownership keeps the context alive while a handler uses it by reference after
    // analyse() has returned.
    std::shared_ptr<AgentContext> context;
    // The ranges in found are positions in this copy, so removeSilences compares its clips with
    // the live ones before it cuts.
    Project project;
    SilenceFinder::Result found;
};

// The arguments both tools take; silenceTools() appends padding to a copy for the cutting tool.
// Neither threshold nor thresholdDb has a default here, and leaving both out reaches the finder as
// an empty threshold.
std::vector<AgentTool::Property> silenceProps()
{
    return {
        {QStringLiteral("minDuration"),
         ToolSchema::number(QStringLiteral("Shortest silence to report, in timeline seconds"), 0.1, 60.0, 0.8)},
        {QStringLiteral("threshold"),
         ToolSchema::number(
             QStringLiteral("Peak level (0–1) below which audio counts as silent; default automatic (3× the "
                            "noise floor, ≥ 0.02 ≈ −34 dBFS)"),
             0.0001, 1.0)},
        {QStringLiteral("thresholdDb"),
         ToolSchema::number(QStringLiteral("Same as threshold in dBFS (e.g. -40); overrides threshold"), -100.0, 0.0)},
        {QStringLiteral("track"), ToolSchema::string(QStringLiteral("Audio to analyse"),
                                                     QStringList{QStringLiteral("auto"), QStringLiteral("mic"),
                                                                 QStringLiteral("system"), QStringLiteral("mix")},
                                                     QStringLiteral("auto"))},
    };
}

// Resolves the call's project and reads its waveform (a worker measures the audio on a cache miss), then runs the
// finder on a worker over the document as it is once the audio is in. Progress: 0 at the start, a half once the
// audio is read, 1 at the end.
QCoro::Task<AgentResult<Analysis>> analyse(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> context = resolved.value();
    ProgressThrottle throttle;
    const auto report = [&](double fraction, const QString& message) {
        if (throttle.shouldReport(fraction)) {
            call.progress(fraction, message);
        }
    };
    report(0, QStringLiteral("Reading the audio"));
    QCoro::Task<std::optional<Waveform>> loading = context->waveform();
    std::optional<Waveform> waveform = co_await std::move(loading);
    if (!waveform) {
        co_return AgentError::failed(QStringLiteral("This project has no microphone or system audio to analyse."));
    }
    report(0.5, QStringLiteral("Finding silences"));
    // Stays empty when neither argument is given, which leaves the level to the finder.
    std::optional<double> threshold = call.args.doubleValue(QStringLiteral("threshold"));
    if (const std::optional<double> decibels = call.args.doubleValue(QStringLiteral("thresholdDb"))) {
        // Decibels become a linear peak level: -40 gives 10^(-40/20) = 0.01 and 0 gives 1. It
        // replaces a threshold that was also passed.
        threshold = std::pow(10.0, *decibels / 20.0);
    }
    // Copied after the waveform has been awaited, so edits made during that wait are in it. Edits
    // made while the finder runs are not, and removeSilences looks for those.
    Project project = context->project();
    // 0.8 repeats the default announced in silenceProps(); the two have to be changed together.
    const double minDuration = call.args.doubleValue(QStringLiteral("minDuration")).value_or(0.8);
    const QString track =
        AgentTool::normalize(call.args.string(QStringLiteral("track")).value_or(QStringLiteral("auto")));
    // The future is a named local: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    // Wrapped in an optional because a future's result must be default-constructible.
    QFuture<std::optional<AgentResult<SilenceFinder::Result>>> finding =
        QtConcurrent::run([envelopes = std::move(*waveform), project, minDuration, threshold, track] {
            // The worker reads its own captured copies, so the document can change on the main
            // thread meanwhile.
            return std::optional(SilenceFinder::find(envelopes, project, minDuration, threshold, track));
        });
    std::optional<AgentResult<SilenceFinder::Result>> found = co_await std::move(finding);
    // Two layers: the optional is filled by the worker, and the AgentResult inside it holds the
    // ranges or an error.
    if (!found->has_value()) {
        co_return found->error();
    }
    report(1, QStringLiteral("Finding silences"));
    co_return Analysis{context, std::move(project), std::move(*found).value()};
}

AgentTool silenceTool(QString name, QString title, QString description, AgentTool::Kind kind,
                      std::vector<AgentTool::Property> properties, AgentTool::Handler run)
{
    AgentTool tool;
    tool.name = std::move(name);
    tool.title = std::move(title);
    tool.description = std::move(description);
    tool.kind = kind;
    tool.needsProject = true;
    tool.properties = std::move(properties);
    tool.timeout = 300;
    tool.run = std::move(run);
    return tool;
}

QCoro::Task<AgentResult<ToolOutput>> findSilences(ToolCall& call)
{
    QCoro::Task<AgentResult<Analysis>> analysing = analyse(call);
    AgentResult<Analysis> analysis = co_await std::move(analysing);
    if (!analysis) {
        co_return analysis.error();
    }
    AgentContext& context = *analysis.value().context;
    const SilenceFinder::Result& found = analysis.value().found;
    JSONValue::Array ranges;
    double total = 0;
    for (const TimeRange& range : found.ranges) {
        ranges.push_back(
            JSONValue::object({{QStringLiteral("start"), AgentSummary::r3(range.lower)},
                               {QStringLiteral("end"), AgentSummary::r3(range.upper)},
                               {QStringLiteral("duration"), AgentSummary::r3(range.upper - range.lower)}}));
        total += range.upper - range.lower;
    }
    const double level = found.threshold;
    // The 1e-6 floor keeps log10 away from zero, whose logarithm is minus infinity; the lowest
    // answer is therefore -120 dB. A level of 0.02 comes out near -34.
    JSONValue::Object answer{
        {QStringLiteral("ranges"), JSONValue(std::move(ranges))},
        {QStringLiteral("count"), static_cast<std::int64_t>(found.ranges.size())},
        {QStringLiteral("total"), AgentSummary::r3(total)},
        {QStringLiteral("threshold"), AgentSummary::r4(level)},
        {QStringLiteral("thresholdDb"), AgentSummary::r1(20.0 * std::log10(std::max(level, 1e-6)))},
        {QStringLiteral("track"), found.track},
        {QStringLiteral("duration"), AgentSummary::r3(context.project().duration())},
    };
    co_return ToolOutput{JSONValue(std::move(answer)), {}};
}

// One stretch to remove, in seconds on the analysed timeline, with the padding already taken off.
struct Cut {
    double start = 0;
    double end = 0;
};

// Plans all cuts from the analysed copy first and touches the document in a single applyEdit, so
// the refusals above that call leave the project as it was.
QCoro::Task<AgentResult<ToolOutput>> removeSilences(ToolCall& call)
{
    QCoro::Task<AgentResult<Analysis>> analysing = analyse(call);
    AgentResult<Analysis> analysis = co_await std::move(analysing);
    if (!analysis) {
        co_return analysis.error();
    }
    AgentContext& context = *analysis.value().context;
    const Project& analysed = analysis.value().project;
    const SilenceFinder::Result& found = analysis.value().found;
    const double padding = call.args.doubleValue(QStringLiteral("padding")).value_or(0.15);
    // Length before any cut: it decides which ranges reach the end, guards against removing
    // everything and is passed to ToolHelpers::edited as the previous duration.
    const double duration = analysed.duration();
    std::vector<Cut> cuts;
    double planned = 0;
    for (const TimeRange& range : found.ranges) {
        // Silence at the very start or end goes entirely; elsewhere some quiet stays on each side of the speech.
        const double start = range.lower <= 0.001 ? 0.0 : range.lower + padding;
        // With padding 0.15 on a 10 s timeline, a range 2–4 becomes 2.15–3.85, a range 0–1 becomes
        // 0–0.85 and a range 9–10 becomes 9.15–10.
        const double end = range.upper >= duration - 0.001 ? duration : range.upper - padding;
        // Padding can use up a short range: 2.0–2.2 turns into 2.15–2.05, a negative length. Such
        // ranges and slivers under 0.05 s are left alone.
        if (end - start >= 0.05) {
            cuts.push_back(Cut{start, end});
            planned += end - start;
        }
    }
    // An empty cut list removes nothing, however short the project.
    if (!cuts.empty() && planned >= duration - 0.1) {
        co_return AgentError::failed(QStringLiteral(
            "Everything is below the threshold — refusing to remove the whole video. Lower `threshold`."));
    }
    // Each cut pulls later content to the left, so cutting starts at the end. With cuts 2–3 and
    // 6–7, doing 2–3 first would move the second silence to 5–6. The order in cuts stays as found
    // for the answer.
    std::vector<Cut> latestFirst = cuts;
    std::stable_sort(latestFirst.begin(), latestFirst.end(),
                     [](const Cut& a, const Cut& b) { return a.start > b.start; });
    const std::vector<Clip> analysedClips = analysed.clips;
    double removed = 0;
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Remove silences"), [&](Project& edited) -> AgentResult<void> {
            // The cuts are places on the timeline the analysis saw; on any other timeline they would hit speech.
            if (edited.clips != analysedClips) {
                return AgentError::failed(
                    QStringLiteral("The timeline changed during the analysis — run remove_silences again."));
            }
            for (const Cut& cut : latestFirst) {
                // agentCut returns the seconds it took out, so the reported total comes from the
                // cuts made and not from planned.
                removed += agentCut(edited, cut.start, cut.end);
            }
            return {};
        });
    if (!changed) {
        co_return changed.error();
    }
    // The listed ranges are positions on the timeline before the cuts, not on the shortened one.
    JSONValue::Array listed;
    for (const Cut& cut : cuts) {
        listed.push_back(JSONValue::object({{QStringLiteral("start"), AgentSummary::r3(cut.start)},
                                            {QStringLiteral("end"), AgentSummary::r3(cut.end)}}));
    }
    const auto count = static_cast<std::int64_t>(cuts.size());
    co_return ToolHelpers::edited(
        context, QStringLiteral("Removed %1 silence(s), %2 s total").arg(count).arg(fmt(AgentSummary::r2(removed))),
        changed.value(), duration,
        {{QStringLiteral("removedCount"), count},
         {QStringLiteral("removedTotal"), AgentSummary::r3(removed)},
         {QStringLiteral("ranges"), JSONValue(std::move(listed))},
         {QStringLiteral("threshold"), AgentSummary::r4(found.threshold)},
         {QStringLiteral("track"), found.track}});
}

} // namespace

std::vector<AgentTool> silenceTools()
{
    // A list of its own, so padding does not show up among the arguments of find_silences.
    std::vector<AgentTool::Property> removeProps = silenceProps();
    removeProps.emplace_back(
        QStringLiteral("padding"),
        ToolSchema::number(QStringLiteral("Seconds of silence kept before and after speech"), 0.0, 2.0, 0.15));
    return {
        silenceTool(QStringLiteral("find_silences"), QStringLiteral("Find silences"),
                    QStringLiteral("Finds quiet sections from the audio waveform and returns them as timeline ranges "
                                   "(seconds). Use the result to review or pass ranges to cut_range; remove_silences "
                                   "does it in one step."),
                    AgentTool::Kind::read, silenceProps(), findSilences),
        silenceTool(QStringLiteral("remove_silences"), QStringLiteral("Remove silences"),
                    QStringLiteral("Cuts every silence longer than minDuration (ripple), keeping `padding` seconds of "
                                   "quiet on each side so speech is not clipped. One undo step. Returns the removed "
                                   "total and new duration."),
                    AgentTool::Kind::edit, std::move(removeProps), removeSilences),
    };
}

} // namespace vorlen::TimelineToolKit
