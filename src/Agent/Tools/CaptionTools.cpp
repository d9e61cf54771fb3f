/*
 * Provides the caption tools: transcribing a recording, listing, setting, editing, removing and
 * styling captions, and reading or writing subtitle files. Captions are stored in recording
 * seconds, while callers give timeline seconds unless they pass timeBase "source";
 * agentCaptionSegments converts the former and may split one caption into several lines. Handlers
 * validate against a snapshot of the project and then change the project passed to applyEdit,
 * finding captions there by id because indexes may have moved. Where captions are added or retimed
 * among others, the list is sorted by start again before it is stored. Transcription alone is a
 * coroutine, with the recogniser running on a worker thread.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentHost.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentEdits.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/CallProgress.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Core/Document/Project.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Captions/CaptionService.h"
#include "Services/Captions/SubtitleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace vorlen::AgentToolbox {

namespace {

using ItemTools::positionOf;
using ItemTools::runOnProject;

// Splits at runs of white space, with Unicode spaces such as the no-break space included. "  Hello
// world " gives two words, and blank text gives an empty list. Joining the result with single
// spaces is how the callers tidy caption text.
QStringList captionWordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(space, Qt::SkipEmptyParts);
}

// True for "source" in any case. A missing option or another word means timeline seconds, the
// default that timeBase() declares.
bool sourceBase(const Args& args)
{
    const std::optional<QString> base = args.string(QStringLiteral("timeBase"));
    return base && base->toLower() == QStringLiteral("source");
}

// The sort is stable, so captions with equal starts keep their relative order.
void sortByStart(std::vector<CaptionSegment>& segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CaptionSegment& a, const CaptionSegment& b) { return a.start < b.start; });
}

// Puts `added` in place of the captions (`replace`) or among them, in start order, as one edit.
AgentResult<bool> storeSegments(AgentContext& ctx, const QString& label, const std::vector<CaptionSegment>& added,
                                bool replace)
{
    return ctx.applyEdit(label, [&](Project& edited) -> AgentResult<void> {
        // Starts from the captions of `edited`, not from a caller's snapshot, so captions added
        // since then are kept when appending.
        std::vector<CaptionSegment> list =
            replace ? std::vector<CaptionSegment>{} : edited.captions.segments.toVector();
        // New captions go behind the old ones before the stable sort, so at equal starts the
        // existing caption comes first.
        list.insert(list.end(), added.begin(), added.end());
        sortByStart(list);
        edited.captions.segments = std::move(list);
        return {};
    });
}

// Summaries of the first `count` captions, or of all when there are fewer: asking for 8 of 3 gives
// 3.
JSONValue::Array firstSummaries(const Project& project, std::size_t count)
{
    JSONValue::Array list;
    const std::size_t shown = std::min(count, project.captions.segments.size());
    for (std::size_t index = 0; index < shown; ++index) {
        list.push_back(
            AgentSummary::caption(project.captions.segments[index], static_cast<std::int64_t>(index), project));
    }
    return list;
}

// Reads the project at the time of the call. Called after an edit, it gives the new total.
std::int64_t captionCount(const AgentContext& ctx)
{
    return static_cast<std::int64_t>(ctx.project().captions.segments.size());
}

// The stored lines of one caption given in timeline or recording seconds.
AgentResult<std::vector<CaptionSegment>> segments(const QString& text, double start, double end, bool source,
                                                  const Project& project)
{
    // Written as a negation so that a time that is not a number is refused too, along with equal
    // and reversed times.
    if (!(start < end)) {
        return AgentError::invalidArgument(QStringLiteral("caption end (") + fmt(end) +
                                           QStringLiteral(") must be after start (") + fmt(start) + QLatin1Char(')'));
    }
    // Recording seconds are stored as given, with no check against the timeline and always as one
    // line. The words get their times from evenWords, as no spoken timing is known.
    if (source) {
        const QStringList words = captionWordsOf(text);
        return std::vector<CaptionSegment>{
            CaptionSegment(start, end, words.join(QLatin1Char(' ')), evenWords(words, start, end))};
    }
    // From here on the times are timeline seconds and have to pass checkTime before they are
    // converted.
    if (auto valid = ToolHelpers::checkTime(start, project, QStringLiteral("start")); !valid) {
        return valid.error();
    }
    if (auto valid = ToolHelpers::checkTime(end, project, QStringLiteral("end")); !valid) {
        return valid.error();
    }
    // The end is cut to the project duration before the conversion. The result can hold more than
    // one line for a single caption.
    std::vector<CaptionSegment> made = agentCaptionSegments(project, text, start, std::min(end, project.duration()));
    // Reported as an error, so the caller learns that nothing would be stored. It also guarantees
    // that a successful result has at least one line, which editCaption relies on.
    if (made.empty()) {
        return AgentError::invalidArgument(fmt(start) + QStringLiteral("–") + fmt(end) +
                                           QStringLiteral(" s has no recorded footage under it (freeze frame or "
                                                          "imported media) — captions follow the recording"));
    }
    return made;
}

// A dropped call stops its workers.
struct CancelTranscriptionOnDrop {
    // Shared with the worker, which may still read the flag after this object has gone.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Also runs when the call ends normally, where the worker has already finished and the flag
    // has no effect. Relaxed order is enough, because the flag does not announce other data.
    ~CancelTranscriptionOnDrop() { cancel->store(true, std::memory_order_relaxed); }
};

// Picks the audio file, runs the recogniser on a worker thread, waits without blocking and then
// stores the lines in one edit. `call` is a reference that is read again after the wait, so it
// must live until the coroutine ends.
QCoro::Task<AgentResult<ToolOutput>> transcribe(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    // This copy of the pointer lives in the coroutine and keeps the context alive across the wait.
    const std::shared_ptr<AgentContext> ctx = resolved.value();
    const Project project = ctx->project();
    const Args& args = call.args;
    if (!project.recording) {
        co_return AgentError::failed(QStringLiteral("Project has no recording"));
    }
    const QString track = AgentTool::normalize(args.string(QStringLiteral("track")).value_or(QStringLiteral("auto")));
    std::optional<QString> file;
    // An explicitly chosen track has no fallback: "mic" fails when there is no microphone file,
    // even if system audio exists.
    if (track == QStringLiteral("mic")) {
        file = project.recording->microphoneFile;
    } else if (track == QStringLiteral("system")) {
        file = project.recording->systemAudioFile;
    } else {
        // "auto" prefers the microphone and takes system audio when no microphone file is set.
        file =
            project.recording->microphoneFile ? project.recording->microphoneFile : project.recording->systemAudioFile;
    }
    // Covers both a track that was never recorded and one with an empty name, before any worker
    // starts.
    if (!file || file->isEmpty()) {
        co_return AgentError::fromError(CaptionService::noAudio());
    }
    // On this system the recogniser needs no permission, so the command line and the app both transcribe.
    const QString path = file->startsWith(QLatin1Char('/')) ? *file : QDir(ctx->bundleURL()).filePath(*file);
    // Language and line length default to those of the project, and the values used are stored
    // with the captions below. The next run without these options therefore repeats them.
    const QString locale = args.string(QStringLiteral("locale")).value_or(project.captions.language);
    const std::int64_t maxWords =
        args.intValue(QStringLiteral("maxWordsPerLine")).value_or(project.captions.maxWordsPerLine);

    const CallProgress reporting(call.progress, QStringLiteral("Transcribing"));
    // Declared after `reporting` and so destroyed before it: when the call is dropped, the stop
    // flag is set before the progress object goes away.
    const CancelTranscriptionOnDrop running;
    const CaptionService::Progress progress = reporting.reporter();
    const std::shared_ptr<std::atomic<bool>> cancel = running.cancel;
    // The lambda captures copies only. The worker may outlive a dropped coroutine, so a reference
    // to a local here would dangle.
    QFuture<Result<std::vector<CaptionSegment>>> working =
        QtConcurrent::run([path, locale, maxWords, progress, cancel] {
            // The plain pointer stays valid for the whole run, because the lambda itself holds a
            // share of the flag.
            return CaptionService::transcribe(path, locale, maxWords, progress, cancel.get());
        });
    // The coroutine is suspended here, possibly for long, and the project may change in the
    // meantime. Code after this line must not store anything taken from `project` as if it were
    // current.
    const Result<std::vector<CaptionSegment>> lines = co_await std::move(working);
    if (!lines) {
        co_return AgentError::fromError(lines.error());
    }
    const bool replace = args.boolValue(QStringLiteral("replace")).value_or(true);
    const std::vector<CaptionSegment> made = lines.value();
    const auto changed = ctx->applyEdit(QStringLiteral("Transcribe"), [&](Project& edited) -> AgentResult<void> {
        // Replacing stores the lines in the order the service returned them. Appending mixes them
        // with the captions present now and so needs the sort.
        if (replace) {
            edited.captions.segments = made;
        } else {
            std::vector<CaptionSegment> list = edited.captions.segments.toVector();
            list.insert(list.end(), made.begin(), made.end());
            sortByStart(list);
            edited.captions.segments = std::move(list);
        }
        // Stored in the same edit as the lines, so the captions and the settings they were made
        // with cannot get separated.
        edited.captions.language = locale;
        edited.captions.maxWordsPerLine = maxWords;
        return {};
    });
    if (!changed) {
        co_return changed.error();
    }
    // Fetched again for the answer. "count" is the total now stored, while the text counts the new
    // lines; with replace off the two differ.
    const Project after = ctx->project();
    co_return ToolHelpers::edited(*ctx, QStringLiteral("Transcribed %1 caption(s)").arg(made.size()), changed.value(),
                                  std::nullopt,
                                  {{QStringLiteral("count"), static_cast<std::int64_t>(after.captions.segments.size())},
                                   {QStringLiteral("first"), firstSummaries(after, 8)}});
}

// Returns one page of captions, the total and the caption style. With 1200 captions, an offset of
// 500 and the default limit, it lists indexes 500 to 999 and reports a count of 1200.
AgentResult<ToolOutput> getCaptions(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    // Negative values count as 0. An offset past the end gives an empty list, still with the true
    // count, so a caller can page until nothing comes back.
    const std::int64_t offset = std::max<std::int64_t>(args.intValue(QStringLiteral("offset")).value_or(0), 0);
    const std::int64_t limit = std::max<std::int64_t>(args.intValue(QStringLiteral("limit")).value_or(500), 0);
    const bool includeWords = args.boolValue(QStringLiteral("includeWords")).value_or(false);
    // Refers into the local snapshot, so the list cannot change while it is being read.
    const auto& all = project.captions.segments;
    JSONValue::Array list;
    for (std::int64_t index = offset; index < static_cast<std::int64_t>(all.size()) && index < offset + limit;
         ++index) {
        const CaptionSegment& segment = all[static_cast<std::size_t>(index)];
        JSONValue summary = AgentSummary::caption(segment, index, project);
        // Word times are given as stored, in recording seconds, and are not converted to the
        // timeline.
        if (includeWords) {
            JSONValue::Array timings;
            for (const CaptionWord& word : segment.words) {
                timings.push_back(JSONValue::object({{QStringLiteral("start"), AgentSummary::r3(word.start)},
                                                     {QStringLiteral("end"), AgentSummary::r3(word.end)},
                                                     {QStringLiteral("text"), word.text}}));
            }
            // The timings are attached only if the summary is an object; otherwise the pointer is
            // null.
            if (JSONValue::Object* members = summary.objectValue()) {
                (*members)[QStringLiteral("wordTimings")] = JSONValue(std::move(timings));
            }
        }
        list.push_back(std::move(summary));
    }
    return ToolOutput{JSONValue::object({{QStringLiteral("count"), static_cast<std::int64_t>(all.size())},
                                         {QStringLiteral("segments"), std::move(list)},
                                         {QStringLiteral("style"), AgentSummary::captionStyle(project.captions)}}),
                      {}};
}

// Works as a whole or not at all: the segments are converted and collected first, and one that is
// refused returns before the single edit.
AgentResult<ToolOutput> setCaptions(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const bool source = sourceBase(args);
    // An empty list is accepted. With replace on, it clears the captions.
    const JSONValue::Array given = args.array(QStringLiteral("segments")).value_or(JSONValue::Array{});
    std::vector<CaptionSegment> collected;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const JSONValue& element = given[i];
        // A missing member gives a null pointer, which becomes an empty optional below and then
        // the same error as a value of the wrong type.
        const JSONValue* startValue = element["start"];
        const JSONValue* endValue = element["end"];
        const JSONValue* textValue = element["text"];
        const std::optional<double> start = startValue ? startValue->doubleValue() : std::nullopt;
        const std::optional<double> end = endValue ? endValue->doubleValue() : std::nullopt;
        const std::optional<QString> text = textValue ? textValue->stringValue() : std::nullopt;
        // Blank text is refused here, since it would yield a caption without words. The index in
        // the message counts from 0, like the array.
        if (!start || !end || !text || text->trimmed().isEmpty()) {
            return AgentError::invalidArgument(
                QStringLiteral("segments[%1] needs start, end and non-empty text").arg(i));
        }
        AgentResult<std::vector<CaptionSegment>> made = segments(*text, *start, *end, source, project);
        if (!made) {
            // Only an invalid argument gets the segment number in front. Other kinds are passed on
            // unchanged, because rebuilding them here would turn them into invalid arguments.
            if (made.error().kind == AgentError::Kind::invalidArgument) {
                return AgentError::invalidArgument(QStringLiteral("segments[%1]: ").arg(i) + made.error().text);
            }
            return made.error();
        }
        // One given segment can add several lines. The number in the answer counts stored lines:
        // one segment split in two is reported as 2.
        collected.insert(collected.end(), made.value().begin(), made.value().end());
    }
    const bool replace = args.boolValue(QStringLiteral("replace")).value_or(true);
    const auto changed = storeSegments(ctx, QStringLiteral("Set captions"), collected, replace);
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(ctx,
                               (replace ? QStringLiteral("Set ") : QStringLiteral("Added ")) +
                                   QStringLiteral("%1 caption(s)").arg(collected.size()),
                               changed.value(), std::nullopt, {{QStringLiteral("count"), captionCount(ctx)}});
}

// Builds the replacement lines from the snapshot, swaps them in for the old caption by id, and
// reports where the caption ended up.
AgentResult<ToolOutput> editCaption(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const auto position = ToolHelpers::item(args, project.captions.segments, QStringLiteral("caption"));
    if (!position) {
        return position.error();
    }
    // Valid for the snapshot only. The edit looks the caption up again by id.
    const std::int64_t i = *position;
    const CaptionSegment caption = project.captions.segments[static_cast<std::size_t>(i)];
    if (!args.has(QStringLiteral("text")) && !args.has(QStringLiteral("start")) && !args.has(QStringLiteral("end"))) {
        return AgentError::invalidArgument(QStringLiteral("pass text, start and/or end"));
    }
    const bool source = sourceBase(args);
    std::vector<CaptionSegment> replacement;
    // A new time rebuilds the caption and its word times. A change of text alone takes the other
    // branch, which keeps the timing where it can.
    if (args.has(QStringLiteral("start")) || args.has(QStringLiteral("end"))) {
        // The current limits stand in for a start or end that was not given. They are in recording
        // seconds, as stored, and fit directly when the caller uses that base.
        double lower = caption.start;
        double upper = caption.end;
        if (!source) {
            // For timeline seconds the limits are converted first. A caption recorded at 10–14 and
            // shown at 7–11 after an earlier cut of 3 s has the limits 7 and 11, so passing only
            // an end of 12 gives 7–12.
            const std::vector<TimeRange> shown = project.timelineRanges(caption.start, caption.end, RecordingSource{});
            if (shown.empty()) {
                // The caption is not on the timeline, so there is no current position to keep.
                // Passing both start and end makes these values irrelevant.
                lower = 0;
                upper = 1;
            } else {
                lower = shown.front().lower;
                upper = shown.back().upper;
            }
        }
        const QString text = args.text(QStringLiteral("text")).value_or(caption.text);
        AgentResult<std::vector<CaptionSegment>> made =
            segments(text, args.doubleValue(QStringLiteral("start")).value_or(lower),
                     args.doubleValue(QStringLiteral("end")).value_or(upper), source, project);
        if (!made) {
            return made.error();
        }
        replacement = std::move(made.value());
    } else {
        const std::optional<QString> text = args.text(QStringLiteral("text"));
        // Without this the caption would stay in the list with no words.
        if (!text || text->trimmed().isEmpty()) {
            return AgentError::invalidArgument(QStringLiteral("text must not be empty (use remove_caption to delete)"));
        }
        const QStringList words = captionWordsOf(*text);
        CaptionSegment reworded = caption;
        reworded.text = words.join(QLatin1Char(' '));
        // With an equal number of words each one keeps its measured time and only the spelling
        // changes, as in "helo world" to "hello world". Any other count breaks the pairing, and
        // evenWords assigns new times within the same limits.
        if (static_cast<std::size_t>(words.size()) == caption.words.size()) {
            for (std::size_t k = 0; k < reworded.words.size(); ++k) {
                reworded.words[k].text = words[static_cast<qsizetype>(k)];
            }
        } else {
            reworded.words = evenWords(words, caption.start, caption.end);
        }
        replacement = {reworded};
    }
    // The first line keeps the id, so a caller can go on using it and the lookup after the edit
    // works. front() is valid because both branches leave at least one line.
    replacement.front().id = caption.id;

    const auto changed = ctx.applyEdit(QStringLiteral("Edit caption"), [&](Project& edited) -> AgentResult<void> {
        std::vector<CaptionSegment> list = edited.captions.segments.toVector();
        const std::optional<std::int64_t> found = positionOf(list, caption.id);
        // The caption may have been removed since the snapshot. The edit then changes nothing.
        if (!found) {
            return {};
        }
        list.erase(list.begin() + *found);
        // Position *found is still valid after the erase; if the last caption was removed, it is
        // the end of the list and the lines are appended.
        list.insert(list.begin() + *found, replacement.begin(), replacement.end());
        // A new start can move the caption past its neighbours.
        sortByStart(list);
        edited.captions.segments = std::move(list);
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    const Project after = ctx.project();
    // Sorting may have given the caption another index, so it is looked up again. The old index is
    // used only if the id is no longer there.
    const std::int64_t j = positionOf(after.captions.segments, caption.id).value_or(i);
    QStringList texts;
    for (const CaptionSegment& segment : replacement) {
        texts << segment.text;
    }
    JSONValue::Object extra;
    // The old index can lie beyond a list that has become shorter. In that case the answer carries
    // no caption entry.
    if (j >= 0 && j < static_cast<std::int64_t>(after.captions.segments.size())) {
        extra[QStringLiteral("caption")] =
            AgentSummary::caption(after.captions.segments[static_cast<std::size_t>(j)], j, after);
    }
    return ToolHelpers::edited(
        ctx, QStringLiteral("Caption %1: “").arg(j) + texts.join(QLatin1Char(' ')) + QStringLiteral("”"),
        changed.value(), std::nullopt, extra);
}

// Collects the ids to remove from the snapshot and deletes the captions that carry them. `all`
// wins over an index or id in the same call.
AgentResult<ToolOutput> removeCaption(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    std::vector<QUuid> ids;
    if (args.boolValue(QStringLiteral("all")).value_or(false)) {
        for (const CaptionSegment& segment : project.captions.segments) {
            ids.push_back(segment.id);
        }
    } else {
        const auto position = ToolHelpers::item(args, project.captions.segments, QStringLiteral("caption"));
        if (!position) {
            return position.error();
        }
        ids.push_back(project.captions.segments[static_cast<std::size_t>(*position)].id);
    }
    const auto changed = ctx.applyEdit(QStringLiteral("Remove caption"), [&](Project& edited) -> AgentResult<void> {
        // Captions added after the snapshot have other ids and survive, even with `all`.
        edited.captions.segments.removeIf(
            [&](const CaptionSegment& segment) { return std::find(ids.begin(), ids.end(), segment.id) != ids.end(); });
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    // The text counts the ids that were chosen; "count" is what is left in the project.
    return ToolHelpers::edited(ctx, QStringLiteral("Removed %1 caption(s)").arg(ids.size()), changed.value(),
                               std::nullopt, {{QStringLiteral("count"), captionCount(ctx)}});
}

// Declared by the tool and also passed to requireAny by setCaptionStyle, so an option added here
// needs a matching read there.
std::vector<AgentTool::Property> captionStyleProps()
{
    return {
        {QStringLiteral("show"), ToolSchema::boolean(QStringLiteral("Burn captions into the video"))},
        {QStringLiteral("style"), ToolSchema::string(QStringLiteral("Caption look"),
                                                     QStringList{QStringLiteral("boxed"), QStringLiteral("highlight"),
                                                                 QStringLiteral("karaoke"), QStringLiteral("plain")})},
        {QStringLiteral("position"), ToolSchema::string(QStringLiteral("Vertical position"),
                                                        QStringList{QStringLiteral("top"), QStringLiteral("bottom")})},
        {QStringLiteral("fontSize"), ToolSchema::number(QStringLiteral("Font size (points at 1080p)"), 10, 200)},
        {QStringLiteral("textColor"), ToolSchema::string(QStringLiteral("Text color, Color as #RRGGBB or #RRGGBBAA"))},
        {QStringLiteral("highlightColor"),
         ToolSchema::string(QStringLiteral("Highlight / karaoke color, Color as #RRGGBB or #RRGGBBAA"))},
        {QStringLiteral("maxWordsPerLine"), ToolSchema::integer(QStringLiteral("Words per caption line"), 1, 20)},
        {QStringLiteral("language"), ToolSchema::string(QStringLiteral("Caption language (BCP-47, e.g. en-US)"))},
    };
}

// Overlays the given options on a copy of the caption track and stores everything but the caption
// lines from it.
AgentResult<ToolOutput> setCaptionStyle(ToolCall& call, AgentContext& ctx)
{
    const Args& args = call.args;
    if (auto present = requireAny(args.raw, captionStyleProps()); !present) {
        return present.error();
    }
    CaptionTrack look = ctx.project().captions;
    if (const auto show = args.boolValue(QStringLiteral("show"))) {
        look.show = *show;
    }
    if (const auto style = args.string(QStringLiteral("style"))) {
        // An unknown style word leaves the stored style. The position below has no such case:
        // whatever is not "top" means bottom.
        if (const auto known = AgentEnums::captionStyle(*style)) {
            look.style = *known;
        }
    }
    if (const auto position = args.string(QStringLiteral("position"))) {
        look.position = position->toLower() == QStringLiteral("top") ? VerticalPosition::top : VerticalPosition::bottom;
    }
    if (const auto size = args.doubleValue(QStringLiteral("fontSize"))) {
        look.fontSize = *size;
    }
    // Handles both colours with one body by pairing the option name with a pointer to the field it
    // sets. A bad colour returns before the edit, so none of the options in the call is stored.
    for (const auto& [name, field] : {std::pair{QStringLiteral("textColor"), &CaptionTrack::textHex},
                                      std::pair{QStringLiteral("highlightColor"), &CaptionTrack::highlightHex}}) {
        if (const auto color = args.string(name)) {
            const auto hex = AgentEnums::hex(*color, name);
            if (!hex) {
                return hex.error();
            }
            look.*field = *hex;
        }
    }
    if (const auto words = args.intValue(QStringLiteral("maxWordsPerLine"))) {
        // Stored as a setting. The lines already present are not divided anew by this handler.
        look.maxWordsPerLine = *words;
    }
    if (const auto language = args.string(QStringLiteral("language"))) {
        look.language = *language;
    }
    const auto changed = ctx.applyEdit(QStringLiteral("Caption style"), [&](Project& edited) -> AgentResult<void> {
        CaptionTrack next = look;
        // `look` still holds the lines of the snapshot. Taking them from `edited` keeps caption
        // changes made since then from being overwritten by a mere change of style.
        next.segments = edited.captions.segments;
        edited.captions = std::move(next);
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(ctx, QStringLiteral("Caption style updated"), changed.value(), std::nullopt,
                               {{QStringLiteral("style"), AgentSummary::captionStyle(look)}});
}

// Returns the subtitle text from a file or from the argument itself. When both are given the path
// wins, and a failure to read it does not fall back to the text.
AgentResult<QString> readSubtitleText(const Args& args)
{
    if (const auto given = args.string(QStringLiteral("path"))) {
        const QString path = ProjectResolver::absolute(*given);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return AgentError::notFound(QStringLiteral("Could not read ") + path + QStringLiteral(": ") +
                                        file.errorString());
        }
        const QByteArray bytes = file.readAll();
        // readAll returns what it got without reporting a failure, so a read that broke off shows
        // only in the error state. Unchecked, half a file would be imported as if complete.
        if (file.error() != QFileDevice::NoError) {
            return AgentError::notFound(QStringLiteral("Could not read ") + path + QStringLiteral(": ") +
                                        file.errorString());
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(bytes);
        // A file in another encoding is refused here; otherwise its undecodable bytes would appear
        // in the captions as replacement characters.
        if (decoder.hasError()) {
            return AgentError::notFound(QStringLiteral("Could not read ") + path +
                                        QStringLiteral(": the file is not UTF-8 text"));
        }
        return text;
    }
    if (const auto text = args.text(QStringLiteral("text"))) {
        return *text;
    }
    return AgentError::invalidArgument(QStringLiteral("pass 'text' (SRT/VTT content) or 'path'"));
}

// Parses the text into cues and stores those that can be placed. In contrast to setCaptions, a cue
// that does not fit is skipped and counted, and the rest are still imported.
AgentResult<ToolOutput> importSubtitles(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    AgentResult<QString> text = readSubtitleText(args);
    if (!text) {
        return text.error();
    }
    QString content = text.value();
    // A byte order mark at the front would otherwise be read as part of the first line.
    content.remove(QChar(0xFEFF));
    const std::vector<CaptionSegment> cues = SubtitleFiles::parse(content);
    // Returns before the edit, so pointing the tool at a file that holds no cues does not wipe the
    // captions with replace on.
    if (cues.empty()) {
        return AgentError::invalidArgument(
            QStringLiteral("no subtitle cues found (expected SRT or WebVTT with \"-->\" timing lines)"));
    }
    const bool source = sourceBase(args);
    const double duration = project.duration();
    std::vector<CaptionSegment> kept;
    std::int64_t skipped = 0;
    for (const CaptionSegment& cue : cues) {
        if (source) {
            // Recording seconds need no footage check; a cue just has to have a positive length.
            if (!(cue.end > cue.start)) {
                ++skipped;
                continue;
            }
            const QStringList words = captionWordsOf(cue.text);
            kept.emplace_back(cue.start, cue.end, words.join(QLatin1Char(' ')), evenWords(words, cue.start, cue.end));
            continue;
        }
        // A cue that runs past the end is shortened. In a project of 60 s, a cue at 58–63 is
        // imported as 58–60, while one at 61–63 fails the next test and is skipped.
        const double end = std::min(cue.end, duration);
        if (!(cue.start < duration) || !(end > cue.start) ||
            !ToolHelpers::checkTime(cue.start, project, QStringLiteral("start")) ||
            !ToolHelpers::checkTime(end, project, QStringLiteral("end"))) {
            ++skipped;
            continue;
        }
        const std::vector<CaptionSegment> made = agentCaptionSegments(project, cue.text, cue.start, end);
        // No recorded footage lies under the cue, which setCaptions would report as an error.
        if (made.empty()) {
            ++skipped;
            continue;
        }
        // A cue may add several lines, so "imported" can be larger than the number of cues in the
        // file.
        kept.insert(kept.end(), made.begin(), made.end());
    }
    const bool replace = args.boolValue(QStringLiteral("replace")).value_or(true);
    const auto changed = storeSegments(ctx, QStringLiteral("Import subtitles"), kept, replace);
    if (!changed) {
        return changed.error();
    }
    QString message = QStringLiteral("Imported %1 caption(s)").arg(kept.size());
    // The text mentions skipped cues only when there are some. The answer always carries the
    // number.
    if (skipped > 0) {
        message += QStringLiteral(", skipped %1 outside the timeline").arg(skipped);
    }
    return ToolHelpers::edited(ctx, message, changed.value(), std::nullopt,
                               {{QStringLiteral("count"), captionCount(ctx)},
                                {QStringLiteral("imported"), static_cast<std::int64_t>(kept.size())},
                                {QStringLiteral("skipped"), skipped}});
}

// Renders the captions in the chosen format, returns the text and, given a path, also writes it to
// a file. The project is read and never changed.
AgentResult<ToolOutput> exportSubtitles(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const QString format = args.string(QStringLiteral("format")).value_or(QStringLiteral("srt")).toLower();
    QString text;
    if (format == QStringLiteral("vtt")) {
        text = SubtitleFiles::vtt(project.captions.segments, project);
    } else if (format == QStringLiteral("txt")) {
        // Plain text carries no times, so it needs the lines alone. The other two formats take the
        // project as well, for the timeline position of the lines.
        text = SubtitleFiles::plainText(project.captions.segments);
    } else {
        text = SubtitleFiles::srt(project.captions.segments, project);
    }
    JSONValue::Object result{{QStringLiteral("format"), format},
                             {QStringLiteral("segments"), static_cast<std::int64_t>(project.captions.segments.size())},
                             {QStringLiteral("text"), text}};
    if (const auto given = args.string(QStringLiteral("path"))) {
        QString path = ProjectResolver::absolute(*given);
        // Adds the format as suffix when there is none: "captions" becomes "captions.srt".
        // Anything after a last dot counts as a suffix, so "talk.v2" stays as it is.
        if (QFileInfo(path).suffix().isEmpty()) {
            path += QLatin1Char('.') + format;
        }
        const QString folder = QFileInfo(path).absolutePath();
        // mkpath also succeeds when the folder already exists, so a false result is a real
        // failure.
        if (!QDir().mkpath(folder)) {
            return AgentError::failed(QStringLiteral("Could not create the folder %1").arg(folder));
        }
        // Encoded once, so the size reported below is that of the bytes written. It counts UTF-8
        // bytes, not characters: "é" counts as 2.
        const QByteArray bytes = text.toUtf8();
        if (auto written = AtomicFile::write(path, bytes); !written) {
            return AgentError::fromError(written.error());
        }
        // The path is added after the write has succeeded, with the suffix included. Its presence
        // tells the caller that a file was written.
        result[QStringLiteral("path")] = path;
        result[QStringLiteral("bytes")] = static_cast<std::int64_t>(bytes.size());
    }
    return ToolOutput{JSONValue(std::move(result)), {}};
}

// Schema of the option that sourceBase reads. The default declared here has to agree with what
// sourceBase assumes when the option is missing.
JSONValue timeBase()
{
    return ToolSchema::string(
        QStringLiteral("\"timeline\" (default): times are positions on the edited timeline. \"source\": "
                       "seconds of the original recording."),
        QStringList{QStringLiteral("timeline"), QStringLiteral("source")}, QStringLiteral("timeline"));
}

// Schema of one element of `segments`. setCaptions repeats the check for the three members and
// adds that the text must not be blank and the end must follow the start.
JSONValue segmentSchema()
{
    return ToolSchema::object(
        QStringLiteral("A caption"),
        {{QStringLiteral("start"), ToolSchema::number(QStringLiteral("Start (seconds, see timeBase)"), 0)},
         {QStringLiteral("end"), ToolSchema::number(QStringLiteral("End (seconds, see timeBase)"), 0)},
         {QStringLiteral("text"), ToolSchema::string(QStringLiteral("Caption text"))}},
        {QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("text")});
}

} // namespace

// Declares the caption tools in the order in which they are listed, each bound to its handler
// above. Defaults written into a schema inform the caller; the handlers apply their own, so the
// two must be changed together.
std::vector<AgentTool> makeCaptionTools()
{
    std::vector<AgentTool> tools;

    AgentTool transcribing = ItemTools::projectTool(
        "transcribe", "Transcribe captions", AgentTool::Kind::edit,
        QStringLiteral("Transcribes the microphone (or system audio) on this computer with the installed speech "
                       "recogniser and stores word-timed captions. Can take a while for long recordings. US English; "
                       "no punctuation or capitals."));
    transcribing.timeout = 3600;
    // Language and line length name no fixed default, because transcribe takes them from the
    // project.
    transcribing.properties = {
        {QStringLiteral("track"),
         ToolSchema::string(QStringLiteral("Audio to transcribe"),
                            QStringList{QStringLiteral("auto"), QStringLiteral("mic"), QStringLiteral("system")},
                            QStringLiteral("auto"))},
        {QStringLiteral("locale"),
         ToolSchema::string(QStringLiteral("Language, BCP-47 (default: the project's caption language)"))},
        {QStringLiteral("maxWordsPerLine"), ToolSchema::integer(QStringLiteral("Words per caption line"), 1, 20)},
        {QStringLiteral("replace"),
         ToolSchema::boolean(QStringLiteral("Replace existing captions (false = append)"), true)},
    };
    // Bound directly, without runOnProject: the coroutine takes the call alone and fetches the
    // context itself.
    transcribing.run = &transcribe;
    tools.push_back(std::move(transcribing));

    AgentTool get = ItemTools::projectTool(
        "get_captions", "Get captions", AgentTool::Kind::read,
        QStringLiteral("Lists caption segments with their timeline start/end (and source times), plus the caption "
                       "style. Captions over removed footage are reported with visible: false."));
    // The handler applies the defaults 0 and 500 itself but knows no upper bound for the limit.
    // The 2000 exists only in this schema.
    get.properties = {
        {QStringLiteral("offset"),
         ToolSchema::integer(QStringLiteral("First segment index to return"), 0, std::nullopt, 0)},
        {QStringLiteral("limit"), ToolSchema::integer(QStringLiteral("Maximum segments to return"), 1, 2000, 500)},
        {QStringLiteral("includeWords"),
         ToolSchema::boolean(QStringLiteral("Include word timings (source seconds)"), false)},
    };
    get.run = &runOnProject<&getCaptions>;
    tools.push_back(std::move(get));

    AgentTool set = ItemTools::projectTool(
        "set_captions", "Set captions", AgentTool::Kind::edit,
        QStringLiteral("Replaces (or appends to) the captions with the given segments. Times are timeline seconds by "
                       "default and are mapped to the recording so they stay in sync with later cuts; a segment "
                       "spanning a cut is split."));
    // Written out member by member to carry the element schema and a maximum length. setCaptions
    // does not count the elements itself.
    JSONValue list = JSONValue::object({{QStringLiteral("type"), QStringLiteral("array")},
                                        {QStringLiteral("description"), QStringLiteral("Caption segments")},
                                        {QStringLiteral("items"), segmentSchema()},
                                        {QStringLiteral("maxItems"), std::int64_t(5000)}});
    set.properties = {
        {QStringLiteral("segments"), list},
        {QStringLiteral("timeBase"), timeBase()},
        {QStringLiteral("replace"),
         ToolSchema::boolean(QStringLiteral("Replace all captions (false = add to them)"), true)},
    };
    // Only the segments are required. Without the other two, times are timeline seconds and the
    // existing captions are replaced.
    set.required = {QStringLiteral("segments")};
    set.run = &runOnProject<&setCaptions>;
    tools.push_back(std::move(set));

    AgentTool edit = ItemTools::projectTool(
        "edit_caption", "Edit caption", AgentTool::Kind::edit,
        QStringLiteral("Edits one caption (by index/id from get_captions): new text and/or new start/end (timeline "
                       "seconds by default)."));
    // The shared options choose the caption and the rest say what changes. None is marked
    // required; editCaption itself insists on at least one of text, start and end.
    edit.properties = itemTarget();
    edit.properties.push_back({QStringLiteral("text"), ToolSchema::string(QStringLiteral("New text"))});
    edit.properties.push_back({QStringLiteral("start"), ToolSchema::number(QStringLiteral("New start"), 0)});
    edit.properties.push_back({QStringLiteral("end"), ToolSchema::number(QStringLiteral("New end"), 0)});
    edit.properties.push_back({QStringLiteral("timeBase"), timeBase()});
    edit.run = &runOnProject<&editCaption>;
    tools.push_back(std::move(edit));

    AgentTool remove =
        ItemTools::projectTool("remove_caption", "Remove caption", AgentTool::Kind::edit,
                               QStringLiteral("Deletes one caption by index/id, or all captions with all: true."));
    remove.properties = itemTarget();
    // An alternative to naming one caption, so nothing is marked required here either.
    remove.properties.push_back({QStringLiteral("all"), ToolSchema::boolean(QStringLiteral("Remove every caption"))});
    remove.run = &runOnProject<&removeCaption>;
    tools.push_back(std::move(remove));

    AgentTool style = ItemTools::projectTool(
        "set_caption_style", "Caption style", AgentTool::Kind::edit,
        QStringLiteral("Caption appearance: show/hide, style (boxed, highlight, karaoke, plain), position, font size, "
                       "colors, words per line, language."));
    style.properties = captionStyleProps();
    style.run = &runOnProject<&setCaptionStyle>;
    tools.push_back(std::move(style));

    AgentTool importing = ItemTools::projectTool(
        "import_subtitles", "Import subtitles", AgentTool::Kind::edit,
        QStringLiteral("Imports SRT or WebVTT captions from `text` or a file `path`. Times are timeline seconds by "
                       "default (what export_subtitles writes); use timeBase \"source\" for subtitles of the raw "
                       "recording."));
    // Neither source is marked required, because either one will do. readSubtitleText reports the
    // case where both are missing.
    importing.properties = {
        {QStringLiteral("text"), ToolSchema::string(QStringLiteral("SRT / VTT content"))},
        {QStringLiteral("path"), ToolSchema::string(QStringLiteral("Path of an .srt / .vtt file"))},
        {QStringLiteral("timeBase"), timeBase()},
        {QStringLiteral("replace"),
         ToolSchema::boolean(QStringLiteral("Replace existing captions (false = add to them)"), true)},
    };
    importing.run = &runOnProject<&importSubtitles>;
    tools.push_back(std::move(importing));

    AgentTool exporting = ItemTools::projectTool(
        "export_subtitles", "Export subtitles", AgentTool::Kind::read,
        QStringLiteral("Writes the captions as SRT, WebVTT or plain text in timeline time (matching an export of the "
                       "edited video). Returns the text, and writes it to `path` when given."));
    exporting.properties = {
        {QStringLiteral("format"),
         ToolSchema::string(QStringLiteral("Subtitle format"),
                            QStringList{QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("txt")},
                            QStringLiteral("srt"))},
        {QStringLiteral("path"), ToolSchema::string(QStringLiteral("Output file (optional)"))},
    };
    // The tool counts as reading because the project stays unchanged. This flag states separately
    // that a call can create or replace a file.
    exporting.writesFiles = true;
    exporting.run = &runOnProject<&exportSubtitles>;
    tools.push_back(std::move(exporting));
    return tools;
}

} // namespace vorlen::AgentToolbox
