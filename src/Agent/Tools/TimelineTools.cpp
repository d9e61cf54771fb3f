/*
 * Implements the timeline tools that split, cut, delete, trim, adjust and freeze clips and that
 * manage the In and Out points. A typical handler checks its arguments against a copy of the
 * project, changes the document in one applyEdit step, and then builds its answer. Clips are
 * carried into the step by id, because positions found in the copy may no longer fit there.
 * editTool() binds each handler to its entry, and makeTimelineTools() joins these entries with the
 * silence tools.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEdits.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Agent/Tools/TimelineToolKit.h"
#include "Base/Coding.h"
#include "Core/Document/Project.h"
#include "Core/Document/TimeText.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

using Handler = AgentResult<ToolOutput> (*)(ToolCall& call, AgentContext& context);

const QString kEnDash(QChar(0x2013));
const QString kTimelineEllipsis(QChar(0x2026));
const QString kEmDash(QChar(0x2014));

// The tools here never suspend: each reads, checks and edits in one go on the main thread.
template <Handler handler>
AgentTool editTool(QString name, QString title, QString description, std::vector<AgentTool::Property> properties,
                   QStringList required)
{
    AgentTool tool;
    tool.name = std::move(name);
    tool.title = std::move(title);
    tool.description = std::move(description);
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = std::move(properties);
    tool.required = std::move(required);
    tool.timeout = 60;
    // The handler is a template argument, so each tool gets its own instance of runOnProject and
    // run needs no captured state.
    tool.run = ItemTools::runOnProject<handler>;
    return tool;
}

// The two ways to name a clip. Tools that use them leave both out of required, since either one
// will do, and ToolHelpers::clip resolves them.
std::vector<AgentTool::Property> clipTarget()
{
    return {{QStringLiteral("index"), ToolSchema::clipIndex()}, {QStringLiteral("id"), ToolSchema::clipID()}};
}

// Puts index and id ahead of the tool's own properties. The list is taken by value so that its
// entries can be moved.
std::vector<AgentTool::Property> withClipTarget(std::vector<AgentTool::Property> own)
{
    std::vector<AgentTool::Property> properties = clipTarget();
    properties.insert(properties.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    return properties;
}

// The position of the clip `id` in the document an edit was given; the document is read again from disk before
// a headless edit, so a clip found earlier may be gone.
AgentResult<std::size_t> clipPosition(const Project& project, const QUuid& id)
{
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        if (project.clips[i].id == id) {
            // This is a position in clips of the project passed in, and it holds only until that
            // vector changes.
            return i;
        }
    }
    return AgentError::notFound(QStringLiteral("No clip with id %1. get_project lists clip ids.").arg(uuidText(id)));
}

// Finds a clip again after an edit, with its new place on the timeline. Returns a copy; when the
// clip is gone the callers put a null value in the answer.
std::optional<PlacedClip> placedWithID(const Project& project, const QUuid& id)
{
    for (const PlacedClip& placed : project.placedClips()) {
        if (placed.clip.id == id) {
            return placed;
        }
    }
    return std::nullopt;
}

JSONValue clipCount(const Project& project)
{
    return static_cast<std::int64_t>(project.clips.size());
}

// ---- split_at

AgentResult<ToolOutput> splitAt(ToolCall& call, AgentContext& context)
{
    // The split is tried on a copy first, so that a time that cannot be split is refused before
    // the document is edited.
    const AgentResult<double> time = call.args.requireDouble(QStringLiteral("time"));
    if (!time) {
        return time.error();
    }
    const double t = time.value();
    Project project = context.project();
    const double duration = project.duration();
    // Written as a negated condition so that NaN, which fails both comparisons, is refused too.
    // The edges 0 and duration are excluded because a split there would leave an empty half.
    if (!(t > 0 && t < duration)) {
        return AgentError::invalidArgument(
            QStringLiteral("time must be inside the timeline (0 < time < %1)").arg(fmt(duration)));
    }
    if (!project.split(t)) {
        return AgentError::invalidArgument(
            QStringLiteral("time %1 is within 0.02 s of a clip edge — there is nothing to split there").arg(fmt(t)));
    }
    // The trial changed only the local copy, so the step splits again on the document it is given.
    const AgentResult<bool> changed = context.applyEdit(QStringLiteral("Split at %1").arg(formatTime(t, true)),
                                                        [t](Project& edited) -> AgentResult<void> {
                                                            (void)edited.split(t);
                                                            return {};
                                                        });
    if (!changed) {
        return changed.error();
    }
    const Project after = context.project();
    std::int64_t newClipIndex = 0;
    for (const PlacedClip& placed : after.placedClips()) {
        // The right half is the clip that starts at the split time: splitting 0–10 at 4 gives
        // clips starting at 0 and 4, and the second matches. The 0.001 s tolerance absorbs
        // floating-point error in the starts. Without a match newClipIndex stays 0.
        if (std::abs(placed.start - t) < 0.001) {
            newClipIndex = placed.index;
            break;
        }
    }
    return ToolHelpers::edited(
        context, QStringLiteral("Split at %1 → %2 clips").arg(formatTime(t, true)).arg(after.clips.size()),
        changed.value(), std::nullopt,
        {{QStringLiteral("clips"), clipCount(after)}, {QStringLiteral("newClipIndex"), newClipIndex}});
}

// ---- cut_range

AgentResult<ToolOutput> cutRange(ToolCall& call, AgentContext& context)
{
    const std::optional<double> start = call.args.doubleValue(QStringLiteral("start"));
    if (!start) {
        return AgentError::invalidArgument(QStringLiteral("'start' is required"));
    }
    const std::optional<double> end = call.args.doubleValue(QStringLiteral("end"));
    if (!end) {
        return AgentError::invalidArgument(QStringLiteral("'end' is required"));
    }
    const Project project = context.project();
    for (const auto& [value, name] : {std::pair{*start, "start"}, std::pair{*end, "end"}}) {
        if (AgentResult<void> inside = ToolHelpers::checkTime(value, project, QString::fromLatin1(name)); !inside) {
            return inside.error();
        }
    }
    const double duration = project.duration();
    // Pulls an end that checkTime let through beyond the timeline back to its length, before the
    // distance to start is measured.
    const double e = std::min(*end, duration);
    // On a 10 s timeline, start 9.995 with end 10 leaves 0.005 s and is refused. A reversed range
    // gives a negative distance and is refused as well.
    if (e - *start < 0.01) {
        return AgentError::invalidArgument(QStringLiteral("'end' must be at least 0.01 s after 'start' (got %1%2%3)")
                                               .arg(fmt(*start), kTimelineEllipsis, fmt(e)));
    }
    const double s = std::max(*start, 0.0);
    const QString wholeTimeline = QStringLiteral("that would remove the whole timeline");
    // Refuses the plain case before any edit. The 0.001 s margin treats a range such as 0.0005 to
    // the end as the whole timeline too.
    if (s <= 0.001 && e >= duration - 0.001) {
        return AgentError::invalidArgument(wholeTimeline);
    }
    double removed = 0;
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Cut %1%2%3").arg(formatTime(s, true), kEnDash, formatTime(e, true)),
                          [s, e, &removed, &wholeTimeline](Project& edited) -> AgentResult<void> {
                              removed = agentCut(edited, s, e);
                              // Slivers left at clip edges are dropped by the cut, so only its result tells.
                              if (edited.clips.empty() || edited.duration() <= 0) {
                                  // An error from the step makes applyEdit fail, so the caller
                                  // gets this message instead of an answer about an empty project.
                                  return AgentError::invalidArgument(wholeTimeline);
                              }
                              return {};
                          });
    if (!changed) {
        return changed.error();
    }
    const double r = AgentSummary::r3(removed);
    // duration is the length before the cut, while the clip count is read again after it.
    return ToolHelpers::edited(
        context, QStringLiteral("Removed %1 s (%2%3%4)").arg(fmt(r), formatTime(s, true), kEnDash, formatTime(e, true)),
        changed.value(), duration,
        {{QStringLiteral("removed"), r}, {QStringLiteral("clips"), clipCount(context.project())}});
}

// ---- delete_clip

AgentResult<ToolOutput> deleteClip(ToolCall& call, AgentContext& context)
{
    const Project project = context.project();
    const AgentResult<PlacedClip> target = ToolHelpers::clip(call.args, project);
    if (!target) {
        return target.error();
    }
    const QString onlyClip = QStringLiteral("can't delete the only clip on the timeline");
    // An early refusal on the copy; the step repeats the test on the document it gets, which may
    // hold fewer clips by then.
    if (project.clips.size() < 2) {
        return AgentError::invalidArgument(onlyClip);
    }
    const PlacedClip placed = target.value();
    const QUuid id = placed.clip.id;
    const AgentResult<bool> changed = context.applyEdit(
        QStringLiteral("Delete clip %1").arg(placed.index), [id, onlyClip](Project& edited) -> AgentResult<void> {
            // The position itself is not needed: the lookup is there so that a clip that has
            // disappeared ends the step with an error.
            if (AgentResult<std::size_t> position = clipPosition(edited, id); !position) {
                return position.error();
            }
            // Counted again on this document. With a single clip left, deleting it would leave the
            // timeline empty.
            if (edited.clips.size() < 2) {
                return AgentError::invalidArgument(onlyClip);
            }
            edited.deleteClips(QSet<QUuid>{id}, true);
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    // Start, end and removed length come from the copy, since the clip no longer has a place to
    // read them from.
    return ToolHelpers::edited(
        context,
        QStringLiteral("Deleted clip %1 (%2%3%4)")
            .arg(QString::number(placed.index), formatTime(placed.start, true), kEnDash, formatTime(placed.end, true)),
        changed.value(), project.duration(),
        {{QStringLiteral("removed"), AgentSummary::r3(placed.end - placed.start)},
         {QStringLiteral("clips"), clipCount(context.project())}});
}

// ---- trim_clip

// The last source second a clip may show: its media item's length (the recording's for a recording clip), or its
// own current end when that length is unknown (no recording, a missing item, a length never measured).
double sourceLimit(const Project& project, const Clip& clip)
{
    std::optional<double> known;
    // A clip with a media id is measured by that item alone. If no item has the id, known stays
    // empty; the recording is not used in its place.
    if (const std::optional<QUuid> media = mediaID(clip.source)) {
        for (const MediaItem& item : project.media) {
            if (item.id == *media) {
                known = item.duration;
                break;
            }
        }
    } else if (project.recording) {
        known = project.recording->duration;
    }
    // A length of 0 means it was never read; trusting it would refuse every trim of the clip.
    if (known && std::isfinite(*known) && *known > 0) {
        return *known;
    }
    // With this limit the clip can be shortened but not extended: for an end at 8, a new end of 6
    // passes and 9 is refused.
    return clip.sourceEnd;
}

// Order matters: freeze frames and empty requests are refused first, then the new end is compared
// with the source length, clamped, and only then measured against the new start.
AgentResult<ToolOutput> trimClip(ToolCall& call, AgentContext& context)
{
    const Project project = context.project();
    const AgentResult<PlacedClip> target = ToolHelpers::clip(call.args, project);
    if (!target) {
        return target.error();
    }
    const PlacedClip placed = target.value();
    const Clip& clip = placed.clip;
    // The length of a freeze frame comes from freezeDuration, so a new source range would not be
    // what sets it.
    if (clip.freezeDuration) {
        return AgentError::invalidArgument(
            QStringLiteral("clip %1 is a freeze frame; change its length with set_clip freezeDuration")
                .arg(placed.index));
    }
    if (!call.args.has(QStringLiteral("sourceStart")) && !call.args.has(QStringLiteral("sourceEnd"))) {
        return AgentError::invalidArgument(QStringLiteral("pass sourceStart and/or sourceEnd"));
    }
    const double newStart = call.args.doubleValue(QStringLiteral("sourceStart")).value_or(clip.sourceStart);
    const double newEnd = call.args.doubleValue(QStringLiteral("sourceEnd")).value_or(clip.sourceEnd);
    const double limit = sourceLimit(project, clip);
    // Up to 0.01 s past the end is accepted and then clamped: with a limit of 12, 12.005 becomes
    // 12 and 12.02 is refused.
    if (newEnd > limit + 0.01) {
        return AgentError::invalidArgument(
            QStringLiteral("sourceEnd %1 is past the end of the source media (%2 s)").arg(fmt(newEnd), fmt(limit)));
    }
    const double end = std::min(newEnd, limit);
    // Checked after the clamp, so the clip that results is never shorter than allowed.
    if (!(end - newStart >= 0.05)) {
        // With a limit of 12, start 11.953 and end 12.005 are 0.052 s apart before the clamp but
        // 0.047 s after it, so they are refused. The negated test also refuses NaN.
        return AgentError::invalidArgument(QStringLiteral("sourceEnd must be at least 0.05 s after sourceStart"));
    }
    const QUuid id = clip.id;
    const AgentResult<bool> changed = context.applyEdit(
        QStringLiteral("Trim clip %1").arg(placed.index), [id, newStart, end](Project& edited) -> AgentResult<void> {
            const AgentResult<std::size_t> position = clipPosition(edited, id);
            if (!position) {
                return position.error();
            }
            // Uses the position found in this document, not the index from the copy.
            agentTrimClip(edited, static_cast<std::int64_t>(position.value()), newStart, end);
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    // Read again by id, because the trim changes the clip's length and its entry in the copy is
    // out of date.
    const std::optional<PlacedClip> after = placedWithID(context.project(), id);
    return ToolHelpers::edited(context,
                               QStringLiteral("Clip %1 now shows source %2%3%4 s")
                                   .arg(QString::number(placed.index), fmt(newStart), kEnDash, fmt(end)),
                               changed.value(), project.duration(),
                               {{QStringLiteral("clip"), after ? AgentSummary::clip(*after) : JSONValue()}});
}

// ---- set_clip

const QStringList& clipSettingNames()
{
    // Serves as the test for an empty request and as the text of its message. A new setting needs
    // an entry here, a branch in applyClipSettings and a property in clipTools().
    static const QStringList names{QStringLiteral("speed"),
                                   QStringLiteral("volume"),
                                   QStringLiteral("muted"),
                                   QStringLiteral("fadeIn"),
                                   QStringLiteral("fadeOut"),
                                   QStringLiteral("hideCursor"),
                                   QStringLiteral("disableSmoothCursor"),
                                   QStringLiteral("freezeDuration")};
    return names;
}

// Applies the settings of `args` to the clip `id` of `project`, in the order speed, freeze length, volume and
// mute, fades (limited to the clip's new length), cursor flags.
AgentResult<void> applyClipSettings(Project& project, const QUuid& id, const Args& args)
{
    const AgentResult<std::size_t> found = clipPosition(project, id);
    if (!found) {
        return found.error();
    }
    const std::size_t position = found.value();
    const auto index = static_cast<std::int64_t>(position);
    if (const std::optional<double> speed = args.doubleValue(QStringLiteral("speed"))) {
        // Freeze frames are passed over without an error. That matters for all: true, where they
        // can stand among ordinary clips; a single freeze frame has already been refused in
        // setClip.
        if (!project.clips[position].freezeDuration) {
            agentSetSpeed(project, *speed, index);
        }
    }
    if (const std::optional<double> hold = args.doubleValue(QStringLiteral("freezeDuration"))) {
        // Taken before the length changes, because agentRetime needs the old start and end.
        const PlacedClip before = project.placedClips()[position];
        project.clips[position].freezeDuration = *hold;
        // For a freeze frame at 10–15 and a hold of 8, the old span 10–15 is retimed to end at 18.
        agentRetime(project, before.start, before.end, before.start + *hold);
    }
    // Bound only now: the calls above receive the whole project and could replace elements of
    // clips, which would leave an earlier reference dangling.
    Clip& clip = project.clips[position];
    // Measured after speed and hold have been applied, so the fades below are limited by the new
    // length.
    const double length = clip.timelineDuration();
    if (const std::optional<double> volume = args.doubleValue(QStringLiteral("volume"))) {
        clip.volume = *volume;
    }
    if (const std::optional<bool> muted = args.boolValue(QStringLiteral("muted"))) {
        clip.muted = *muted;
    }
    if (const std::optional<double> fadeIn = args.doubleValue(QStringLiteral("fadeIn"))) {
        // On a clip that now lasts 5 s, a fade of 8 becomes 5. Each fade is limited on its own,
        // not against the other.
        clip.fadeIn = std::min(*fadeIn, length);
    }
    if (const std::optional<double> fadeOut = args.doubleValue(QStringLiteral("fadeOut"))) {
        clip.fadeOut = std::min(*fadeOut, length);
    }
    // An absent flag leaves the clip as it was, so false has to be passed to clear it.
    if (const std::optional<bool> hide = args.boolValue(QStringLiteral("hideCursor"))) {
        clip.hideCursor = *hide;
    }
    if (const std::optional<bool> raw = args.boolValue(QStringLiteral("disableSmoothCursor"))) {
        clip.disableSmoothCursor = *raw;
    }
    return {};
}

// Validates the request against its targets first, then applies it to them in one step, so the
// change has a single label and a failing clip ends the step with an error.
AgentResult<ToolOutput> setClip(ToolCall& call, AgentContext& context)
{
    // Limits the clips described in the answer, not the clips edited.
    constexpr std::size_t kListedClips = 20;
    const Project project = context.project();
    const bool all = call.args.boolValue(QStringLiteral("all")).value_or(false);
    std::vector<PlacedClip> targets;
    if (all) {
        // all takes precedence: index and id are then not read.
        targets = project.placedClips();
    } else {
        const AgentResult<PlacedClip> target = ToolHelpers::clip(call.args, project);
        if (!target) {
            return target.error();
        }
        targets.push_back(target.value());
    }
    const QStringList& names = clipSettingNames();
    // Refuses a call that names a clip but no setting; otherwise it would run an edit that changes
    // nothing.
    if (std::none_of(names.begin(), names.end(), [&](const QString& name) { return call.args.has(name); })) {
        return AgentError::invalidArgument(QStringLiteral("pass at least one of ") + names.join(QStringLiteral(", ")));
    }
    // front() exists here, because without all exactly one target was pushed.
    if (call.args.has(QStringLiteral("speed")) && !all && targets.front().clip.freezeDuration) {
        return AgentError::invalidArgument(QStringLiteral("freeze-frame clips have no speed; use freezeDuration"));
    }
    if (call.args.has(QStringLiteral("freezeDuration"))) {
        // Stricter than speed: with all: true, one ordinary clip is enough to refuse the whole
        // call.
        for (const PlacedClip& target : targets) {
            if (!target.clip.freezeDuration) {
                return AgentError::invalidArgument(
                    QStringLiteral("clip %1 is not a freeze frame; freezeDuration only applies to freeze-frame clips")
                        .arg(target.index));
            }
        }
    }
    std::vector<QUuid> ids;
    for (const PlacedClip& target : targets) {
        ids.push_back(target.clip.id);
    }
    const Args args = call.args;
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Clip settings"), [&ids, &args](Project& edited) -> AgentResult<void> {
            for (const QUuid& id : ids) {
                if (AgentResult<void> applied = applyClipSettings(edited, id, args); !applied) {
                    return applied;
                }
            }
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    const Project after = context.project();
    JSONValue::Array listed;
    for (std::size_t i = 0; i < ids.size() && i < kListedClips; ++i) {
        const std::optional<PlacedClip> placed = placedWithID(after, ids[i]);
        // A clip that is no longer there keeps its place in the list as null.
        listed.push_back(placed ? AgentSummary::clip(*placed) : JSONValue());
    }
    // The size test also covers all on an empty timeline, where front() must not be called; the
    // text then says 0 clips.
    const QString summary = targets.size() == 1 ? QStringLiteral("Updated clip %1").arg(targets.front().index)
                                                : QStringLiteral("Updated %1 clips").arg(targets.size());
    return ToolHelpers::edited(context, summary, changed.value(), project.duration(),
                               {{QStringLiteral("clips"), JSONValue(std::move(listed))}});
}

// ---- freeze_frame

AgentResult<ToolOutput> freezeFrame(ToolCall& call, AgentContext& context)
{
    const AgentResult<double> time = call.args.requireDouble(QStringLiteral("time"));
    if (!time) {
        return time.error();
    }
    const double t = time.value();
    // 5 repeats the default in this tool's schema in clipTools(); change them together.
    const double seconds = call.args.doubleValue(QStringLiteral("duration")).value_or(5.0);
    const Project project = context.project();
    if (AgentResult<void> inside = ToolHelpers::checkTime(t, project, QStringLiteral("time")); !inside) {
        return inside.error();
    }
    // A time that passes checkTime can still have no frame to hold, which an empty sourceTime
    // shows.
    if (!project.sourceTime(t)) {
        return AgentError::invalidArgument(QStringLiteral("no clip at %1 s").arg(fmt(t)));
    }
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Freeze frame"), [t, seconds](Project& edited) -> AgentResult<void> {
            edited.insertFreezeFrame(t, seconds);
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(
        context, QStringLiteral("Inserted a %1 s freeze frame at %2").arg(fmt(seconds), formatTime(t, true)),
        changed.value(), project.duration(), {{QStringLiteral("clips"), clipCount(context.project())}});
}

// ---- set_in_out, clear_in_out, trim_to_in_out

JSONValue pointValue(const std::optional<double>& point)
{
    // An unset point becomes null, so the key is present in the answer either way.
    return point ? JSONValue(AgentSummary::r3(*point)) : JSONValue();
}

QString pointText(const std::optional<double>& point)
{
    return point ? formatTime(*point, true) : kEmDash;
}

// Changes one point or both. The side that is not passed is filled in from the project, so the
// pair is checked as a whole.
AgentResult<ToolOutput> setInOut(ToolCall& call, AgentContext& context)
{
    if (!call.args.has(QStringLiteral("in")) && !call.args.has(QStringLiteral("out"))) {
        return AgentError::invalidArgument(QStringLiteral("pass 'in' and/or 'out'"));
    }
    const Project project = context.project();
    std::optional<double> in = call.args.doubleValue(QStringLiteral("in"));
    std::optional<double> out = call.args.doubleValue(QStringLiteral("out"));
    in = in ? in : project.inPoint;
    out = out ? out : project.outPoint;
    if (in) {
        if (AgentResult<void> inside = ToolHelpers::checkTime(*in, project, QStringLiteral("in")); !inside) {
            return inside.error();
        }
    }
    if (out) {
        if (AgentResult<void> inside = ToolHelpers::checkTime(*out, project, QStringLiteral("out")); !inside) {
            return inside.error();
        }
    }
    // With In stored at 2, passing out = 1 gives -1 and is refused, and so is out = 2.03, which
    // leaves 0.03 s.
    if (in && out && *out - *in < 0.05) {
        return AgentError::invalidArgument(QStringLiteral("out (%1) must be after in (%2)").arg(fmt(*out), fmt(*in)));
    }
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("In/Out"), [in, out](Project& edited) -> AgentResult<void> {
            // Both fields are written, also the one taken over from the copy. In is kept at 0 or
            // above, and Out within the length of the document being edited.
            edited.inPoint = in ? std::optional<double>(std::max(*in, 0.0)) : std::nullopt;
            edited.outPoint = out ? std::optional<double>(std::min(*out, edited.duration())) : std::nullopt;
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    // The answer's values come from the document and so show the clamped points; the summary text
    // uses the points before clamping.
    const Project after = context.project();
    return ToolHelpers::edited(context, QStringLiteral("In %1 · Out %2").arg(pointText(in), pointText(out)),
                               changed.value(), std::nullopt,
                               {{QStringLiteral("inPoint"), pointValue(after.inPoint)},
                                {QStringLiteral("outPoint"), pointValue(after.outPoint)}});
}

AgentResult<ToolOutput> clearInOut(ToolCall&, AgentContext& context)
{
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Clear In/Out"), [](Project& edited) -> AgentResult<void> {
            edited.inPoint.reset();
            edited.outPoint.reset();
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(context, QStringLiteral("Cleared In/Out"), changed.value(), std::nullopt);
}

// Arguments override the stored points for this one trim; the handler does not write them to the
// project as In and Out first.
AgentResult<ToolOutput> trimToInOut(ToolCall& call, AgentContext& context)
{
    const Project project = context.project();
    std::optional<double> in = call.args.doubleValue(QStringLiteral("in"));
    std::optional<double> out = call.args.doubleValue(QStringLiteral("out"));
    in = in ? in : project.inPoint;
    out = out ? out : project.outPoint;
    if (!in || !out) {
        return AgentError::invalidArgument(
            QStringLiteral("In and Out are not both set — pass in/out or call set_in_out first"));
    }
    if (AgentResult<void> inside = ToolHelpers::checkTime(*in, project, QStringLiteral("in")); !inside) {
        return inside.error();
    }
    if (AgentResult<void> inside = ToolHelpers::checkTime(*out, project, QStringLiteral("out")); !inside) {
        return inside.error();
    }
    // Stricter than the 0.05 s of set_in_out: points 0.07 s apart can be stored but not trimmed
    // to.
    if (*out - *in < 0.1) {
        return AgentError::invalidArgument(QStringLiteral("out must be at least 0.1 s after in"));
    }
    const double from = std::max(*in, 0.0);
    // Not clamped yet; the step limits it by the length of the document it gets.
    const double to = *out;
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Trim to In/Out"), [from, to](Project& edited) -> AgentResult<void> {
            edited.trimProject(from, std::min(to, edited.duration()));
            return {};
        });
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(
        context, QStringLiteral("Kept %1%2%3").arg(formatTime(*in, true), kEnDash, formatTime(*out, true)),
        changed.value(), project.duration());
}

// ---- The entries

std::vector<AgentTool> clipTools()
{
    std::vector<AgentTool> tools;
    tools.push_back(editTool<splitAt>(
        QStringLiteral("split_at"), QStringLiteral("Split clip"),
        QStringLiteral("Splits the clip under `time` into two clips (Ctrl+B). Nothing is removed — use cut_range to "
                       "delete a section."),
        {{QStringLiteral("time"), ToolSchema::time(QStringLiteral("Where to split"))}}, {QStringLiteral("time")}));
    tools.push_back(editTool<cutRange>(
        QStringLiteral("cut_range"), QStringLiteral("Cut range (ripple)"),
        QStringLiteral("Removes the timeline range [start, end] and closes the gap (ripple delete). Zooms, markers, "
                       "overlays, scenes and in/out after the cut shift left; items inside are trimmed or removed; "
                       "captions stay aligned with the speech. Returns the removed seconds and new duration."),
        {{QStringLiteral("start"), ToolSchema::time(QStringLiteral("Start of the section to remove"))},
         {QStringLiteral("end"), ToolSchema::time(QStringLiteral("End of the section to remove"))}},
        {QStringLiteral("start"), QStringLiteral("end")}));
    // Nothing is marked required because either index or id names the clip; deleteClip reports an
    // error when the lookup fails.
    tools.push_back(
        editTool<deleteClip>(QStringLiteral("delete_clip"), QStringLiteral("Delete clip"),
                             QStringLiteral("Deletes one clip (by index or id) and closes the gap; later items shift "
                                            "left. The last remaining clip cannot be deleted."),
                             clipTarget(), {}));
    // The schema gives no upper limit for the two times, because it depends on the clip's media;
    // trimClip checks it with sourceLimit.
    tools.push_back(editTool<trimClip>(
        QStringLiteral("trim_clip"), QStringLiteral("Trim clip"),
        QStringLiteral("Sets a clip's source range (seconds of the recording / media, not the timeline). Shrinking "
                       "removes footage from the clip's head/tail and ripples later items; extending reveals more "
                       "footage."),
        withClipTarget(
            {{QStringLiteral("sourceStart"),
              ToolSchema::number(QStringLiteral("New start inside the source media (seconds)"), 0.0, std::nullopt)},
             {QStringLiteral("sourceEnd"),
              ToolSchema::number(QStringLiteral("New end inside the source media (seconds)"), 0.0, std::nullopt)}}),
        {}));
    // Limits such as speed 0.1–16 stand in the description and again in the schema, so both need
    // the same change. The setting names must match clipSettingNames() and the keys read in
    // applyClipSettings.
    tools.push_back(editTool<setClip>(
        QStringLiteral("set_clip"), QStringLiteral("Set clip properties"),
        QStringLiteral("Changes clip properties: speed (0.1–16, 2 = twice as fast; later items move with the "
                       "content), volume (0–2), muted, fadeIn/fadeOut (seconds), hideCursor, disableSmoothCursor, "
                       "freezeDuration (freeze-frame clips only). Target one clip by index/id or every clip with "
                       "all: true."),
        withClipTarget({
            {QStringLiteral("all"), ToolSchema::boolean(QStringLiteral("Apply to every clip"))},
            {QStringLiteral("speed"), ToolSchema::number(QStringLiteral("Playback speed multiplier"), 0.1, 16.0)},
            {QStringLiteral("volume"), ToolSchema::number(QStringLiteral("Clip volume (1 = unchanged)"), 0.0, 2.0)},
            {QStringLiteral("muted"), ToolSchema::boolean(QStringLiteral("Mute the clip's audio"))},
            {QStringLiteral("fadeIn"), ToolSchema::number(QStringLiteral("Audio fade-in seconds"), 0.0, 30.0)},
            {QStringLiteral("fadeOut"), ToolSchema::number(QStringLiteral("Audio fade-out seconds"), 0.0, 30.0)},
            {QStringLiteral("hideCursor"),
             ToolSchema::boolean(QStringLiteral("Hide the synthetic cursor during this clip"))},
            {QStringLiteral("disableSmoothCursor"),
             ToolSchema::boolean(QStringLiteral("Use the raw (unsmoothed) cursor during this clip"))},
            {QStringLiteral("freezeDuration"),
             ToolSchema::number(QStringLiteral("Length of a freeze-frame clip in seconds"), 0.1, 120.0)},
        }),
        {}));
    tools.push_back(editTool<freezeFrame>(
        QStringLiteral("freeze_frame"), QStringLiteral("Insert freeze frame"),
        QStringLiteral("Inserts a freeze frame (the frame at `time` held for `duration` seconds) at `time`; "
                       "everything after moves right."),
        {{QStringLiteral("time"), ToolSchema::time(QStringLiteral("Where to insert the freeze"))},
         {QStringLiteral("duration"),
          ToolSchema::number(QStringLiteral("How long to hold the frame (seconds)"), 0.1, 120.0, 5.0)}},
        {QStringLiteral("time")}));
    return tools;
}

// Entries for the In and Out points. None has a required argument: set_in_out accepts either
// point, and trim_to_in_out falls back to the project's own.
std::vector<AgentTool> inOutTools()
{
    std::vector<AgentTool> tools;
    tools.push_back(editTool<setInOut>(QStringLiteral("set_in_out"), QStringLiteral("Set In / Out"),
                                       QStringLiteral("Sets the In and/or Out point (used by export useInOut and "
                                                      "trim_to_in_out)."),
                                       {{QStringLiteral("in"), ToolSchema::time(QStringLiteral("In point"))},
                                        {QStringLiteral("out"), ToolSchema::time(QStringLiteral("Out point"))}},
                                       {}));
    tools.push_back(editTool<clearInOut>(QStringLiteral("clear_in_out"), QStringLiteral("Clear In / Out"),
                                         QStringLiteral("Removes the In and Out points."), {}, {}));
    tools.push_back(editTool<trimToInOut>(
        QStringLiteral("trim_to_in_out"), QStringLiteral("Trim to In / Out"),
        QStringLiteral("Keeps only the In→Out part of the timeline (everything before In and after Out is removed). "
                       "Pass in/out to set them in the same step."),
        {{QStringLiteral("in"), ToolSchema::time(QStringLiteral("In point (default: the project's)"))},
         {QStringLiteral("out"), ToolSchema::time(QStringLiteral("Out point (default: the project's)"))}},
        {}));
    return tools;
}

} // namespace

// Joins the lists in a fixed order: clip tools, In and Out tools, silence tools.
std::vector<AgentTool> AgentToolbox::makeTimelineTools()
{
    std::vector<AgentTool> tools = clipTools();
    // Elements of a braced list are const, so each vector is copied into more, and its entries can
    // then be moved on.
    for (std::vector<AgentTool> more : {inOutTools(), TimelineToolKit::silenceTools()}) {
        tools.insert(tools.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return tools;
}

} // namespace vorlen
