/*
 * Gives edit handlers their common steps: finding the clip or item an argument names, checking a
 * time, and building the answer. The lookups return errors worded for the client, so a handler can
 * pass them on as they are. edited() reads the project's duration when called, so it belongs after
 * the edit, with the earlier duration passed in as `before`.
 */
#include "Agent/Framework/ToolHelpers.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentTool.h"
#include "Base/Coding.h"
#include "Core/Document/Project.h"

#include <cmath>

namespace vorlen::ToolHelpers {

namespace {

// Given by code point, so the messages do not depend on the encoding of the source file.
const QChar kEllipsis(0x2026);

} // namespace

// An "id" that matches nothing is an error even when a valid "index" is also present, so a stale
// id cannot end up selecting a different clip.
AgentResult<PlacedClip> clip(const Args& args, const Project& project)
{
    const std::vector<PlacedClip> placed = project.placedClips();
    if (const std::optional<QString> id = args.string(QStringLiteral("id"))) {
        for (const PlacedClip& candidate : placed) {
            if (uuidText(candidate.clip.id).compare(*id, Qt::CaseInsensitive) == 0) {
                return candidate;
            }
        }
        return AgentError::notFound(QStringLiteral("No clip with id %1. get_project lists clip ids.").arg(*id));
    }
    if (const std::optional<std::int64_t> index = args.intValue(QStringLiteral("index"))) {
        const auto count = static_cast<std::int64_t>(placed.size());
        // Tested as a signed 64-bit number before the cast; a negative index turned into size_t
        // would become a huge position.
        if (*index >= 0 && *index < count) {
            return placed[static_cast<std::size_t>(*index)];
        }
        return AgentError::invalidArgument(
            QStringLiteral("clip index %1 is out of range (the timeline has %2 clip(s): 0%3%4)")
                .arg(*index)
                .arg(count)
                .arg(kEllipsis)
                .arg(count - 1));
    }
    return AgentError::invalidArgument(QStringLiteral("pass the clip 'index' (0-based) or 'id'"));
}

// Follows the same order as clip(), id before index, but returns a position, which holds only as
// long as the list behind `ids` is not reordered or resized.
AgentResult<std::int64_t> item(const Args& args, const std::vector<QUuid>& ids, const QString& kind)
{
    if (const std::optional<QString> id = args.string(QStringLiteral("id"))) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (uuidText(ids[i]).compare(*id, Qt::CaseInsensitive) == 0) {
                return static_cast<std::int64_t>(i);
            }
        }
        // Both texts go in through one arg() call, so a sequence such as %2 inside the client's id
        // is not taken for a placeholder.
        return AgentError::notFound(QStringLiteral("No %1 with id %2.").arg(kind, *id));
    }
    if (const std::optional<std::int64_t> index = args.intValue(QStringLiteral("index"))) {
        const auto count = static_cast<std::int64_t>(ids.size());
        if (*index >= 0 && *index < count) {
            return *index;
        }
        // Handled apart because an empty list has no valid range to print: count - 1 would be -1.
        if (count == 0) {
            return AgentError::invalidArgument(QStringLiteral("there are no %1s").arg(kind));
        }
        return AgentError::invalidArgument(
            QStringLiteral("%1 index %2 is out of range (0%3%4)").arg(kind).arg(*index).arg(kEllipsis).arg(count - 1));
    }
    return AgentError::invalidArgument(QStringLiteral("pass the %1 'index' (0-based) or 'id'").arg(kind));
}

AgentResult<void> checkTime(double t, const Project& project, const QString& name)
{
    const double duration = project.duration();
    // The slack absorbs rounding in times a client sends back: on a 10 s timeline 10.0005 passes
    // and 10.002 does not. `t` is not adjusted, so a caller may go on with a value slightly
    // outside. NaN fails both comparisons and reaches the error.
    if (t >= -0.000001 && t <= duration + 0.001) {
        return {};
    }
    return AgentError::invalidArgument(QStringLiteral("'%1' = %2 s is outside the timeline (0%3%4 s)")
                                           .arg(name, fmt(t))
                                           .arg(kEllipsis)
                                           .arg(fmt(duration)));
}

QString fourCC(std::uint32_t code)
{
    QString text;
    // Starts at the top byte: 0x61766331 reads as 'a', 'v', 'c', '1'. One byte of 128 or more
    // discards the letters gathered so far and gives the whole code as a number.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned>((code >> shift) & 0xFFu);
        if (byte >= 128) {
            return QString::number(code);
        }
        text += QChar(static_cast<char16_t>(byte));
    }
    return text.trimmed();
}

ToolOutput edited(const AgentContext& context, const QString& summary, bool changed, std::optional<double> before,
                  const JSONValue::Object& extra)
{
    const double duration = context.project().duration();
    JSONValue::Object object{
        {QStringLiteral("summary"), changed ? summary : QStringLiteral("No change: ") + summary},
        {QStringLiteral("changed"), changed},
        {QStringLiteral("duration"), AgentSummary::r3(duration)},
        {QStringLiteral("live"), context.isLive()},
    };
    // Compares the unrounded durations: going from 12.0 to 12.0004 adds no member, going from 12.0
    // to 9.5 adds previousDuration 12.
    if (before && std::abs(*before - duration) > 0.0005) {
        object[QStringLiteral("previousDuration")] = AgentSummary::r3(*before);
    }
    // Runs last, so a key in `extra` that matches a standard one, such as "summary", replaces it.
    for (const auto& [key, value] : extra) {
        object[key] = value;
    }
    return ToolOutput{JSONValue(std::move(object)), {}};
}

} // namespace vorlen::ToolHelpers
