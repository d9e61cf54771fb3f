#include "Core/Document/Project.h"

#include "Core/Document/PlacedClip.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// A timed item shorter than this after an edit is dropped.
constexpr double kShortestItem = 0.05;
// No cut closer than this to a clip edge.
constexpr double kSplitMargin = 0.02;
// A freeze frame is inserted before a clip that starts this close to the requested time.
constexpr double kFreezeSnap = 0.03;
constexpr double kSlowestSpeed = 0.05;
// Shortest source span an edge trim leaves.
constexpr double kShortestTrimmedClip = 0.1;
// Playhead trims closer than this to the clip edge change nothing.
constexpr double kPlayheadTrimMargin = 0.01;
constexpr double kFreezeFrameSourceLength = 1.0 / 30.0;

bool isMask(const ZoomSegment&)
{
    return false;
}
bool isMask(const Overlay& overlay)
{
    return overlay.isMask();
}
bool isMask(const CameraScene&)
{
    return false;
}

// Applies `edit(item)` to every item and drops those for which it answers false, keeping the order of the rest.
template <class Item, class Edit> void editAndKeep(std::vector<Item>& items, const Edit& edit)
{
    auto kept = items.begin();
    for (auto item = items.begin(); item != items.end(); ++item) {
        if (edit(*item)) {
            if (kept != item) {
                *kept = std::move(*item);
            }
            ++kept;
        }
    }
    items.erase(kept, items.end());
}

// Applies `edit(start, end)` to the span of every zoom, scene and overlay, dropping those for which it answers
// false. Masks are left alone: their span follows their recording time.
template <class Edit> void editAllSpans(Project& project, const Edit& edit)
{
    const auto editSpan = [&](auto& item) { return isMask(item) || edit(item.start, item.end); };
    editAndKeep(project.zooms, editSpan);
    editAndKeep(project.overlays, editSpan);
    editAndKeep(project.scenes, editSpan);
}

// Stretches the times over a clip that occupied [spanStart, spanEnd] (length > 0) to its new length; times after
// it move by the change.
void retimeItems(Project& project, double spanStart, double spanEnd, double newLength)
{
    const double oldLength = spanEnd - spanStart;
    // Dividing first keeps the proportion within [0, 1], so a tiny old length cannot overflow.
    const auto map = [&](double x) {
        if (x <= spanStart) {
            return x;
        }
        if (x >= spanEnd) {
            return x + (newLength - oldLength);
        }
        return spanStart + (x - spanStart) / oldLength * newLength;
    };
    editAllSpans(project, [&](double& start, double& end) {
        start = map(start);
        end = map(end);
        return true;
    });
    editAndKeep(project.markers, [&](Marker& marker) {
        marker.time = map(marker.time);
        return true;
    });
    project.syncRedactionTimes();
}

std::optional<PlacedClip> placedClipWithID(const Project& project, const QUuid& id)
{
    for (const PlacedClip& p : project.placedClips()) {
        if (p.clip.id == id) {
            return p;
        }
    }
    return std::nullopt;
}

} // namespace

void Project::shiftTimeline(double after, double by)
{
    if (by == 0 || !std::isfinite(after) || !std::isfinite(by)) {
        return;
    }
    editAllSpans(*this, [&](double& start, double& end) {
        if (start >= after) {
            start += by;
            end += by;
        }
        return true;
    });
    editAndKeep(markers, [&](Marker& marker) {
        if (marker.time >= after) {
            marker.time += by;
        }
        return true;
    });
    syncRedactionTimes();
}

void Project::removeTimelineRange(double from, double to, double shift)
{
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(shift)) {
        return;
    }
    editAllSpans(*this, [&](double& start, double& end) {
        if (end <= from) {
            return true;
        }
        if (start >= to) {
            start -= shift;
            end -= shift;
            return true;
        }
        const double newStart = from <= start ? from : start;
        const double newEnd = end <= to ? from : end - shift;
        start = newStart;
        end = newEnd;
        return newEnd - newStart > kShortestItem;
    });
    editAndKeep(markers, [&](Marker& marker) {
        if (marker.time >= to) {
            marker.time -= shift;
            return true;
        }
        return marker.time < from;
    });
    if (inPoint && *inPoint >= to) {
        *inPoint -= shift;
    }
    if (outPoint && *outPoint >= to) {
        *outPoint -= shift;
    }
    syncRedactionTimes();
}

void Project::clampItemsToDuration()
{
    const double total = duration();
    editAllSpans(*this, [&](double& start, double& end) {
        end = std::min(end, total);
        return end - start > kShortestItem;
    });
    editAndKeep(markers, [&](Marker& marker) {
        if (!(marker.time < total)) {
            return false;
        }
        marker.duration = std::min(marker.duration, total - marker.time);
        return true;
    });
    if (inPoint && *inPoint >= total) {
        inPoint.reset();
    }
    if (outPoint && *outPoint > total) {
        outPoint = total;
    }
    syncRedactionTimes();
}

bool Project::split(double at)
{
    const std::optional<PlacedClip> p = placedClip(at);
    if (!p) {
        return false;
    }
    const double d = at - p->start;
    if (!(d > kSplitMargin && p->end - at > kSplitMargin)) {
        return false;
    }
    Clip first = p->clip;
    Clip second = p->clip;
    second.id = QUuid::createUuid();
    if (const std::optional<double> frozen = p->clip.freezeDuration) {
        first.freezeDuration = d;
        second.freezeDuration = *frozen - d;
    } else {
        const double cut = p->clip.sourceStart + d * p->clip.speed;
        first.sourceEnd = cut;
        first.fadeOut = 0;
        second.sourceStart = cut;
        second.fadeIn = 0;
    }
    clips[static_cast<std::size_t>(p->index)] = std::move(first);
    clips.insert(clips.begin() + p->index + 1, std::move(second));
    return true;
}

void Project::deleteClips(const QSet<QUuid>& ids, bool carryItems)
{
    std::vector<PlacedClip> selected;
    for (PlacedClip& p : placedClips()) {
        if (ids.contains(p.clip.id)) {
            selected.push_back(std::move(p));
        }
    }
    // Latest first, so the positions taken above stay valid for the clips still to go.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const PlacedClip& a, const PlacedClip& b) { return a.start > b.start; });
    for (const PlacedClip& p : selected) {
        std::erase_if(clips, [&](const Clip& clip) { return clip.id == p.clip.id; });
        if (carryItems) {
            removeTimelineRange(p.start, p.end, p.end - p.start);
        }
    }
    if (!carryItems) {
        clampItemsToDuration();
    }
}

void Project::insertFreezeFrame(double at, double seconds)
{
    // A negative or non-finite hold would break the layout or the saved document.
    if (!std::isfinite(seconds) || !(seconds > 0)) {
        return;
    }
    const std::optional<ClipSourceTime> shown = sourceTime(at);
    if (!shown) {
        return;
    }
    (void)split(at);
    std::size_t position = clips.size();
    for (const PlacedClip& p : placedClips()) {
        if (std::abs(p.start - at) < kFreezeSnap) {
            position = static_cast<std::size_t>(p.index);
            break;
        }
    }
    Clip freeze(shown->time, shown->time + kFreezeFrameSourceLength, shown->clip.source);
    freeze.freezeDuration = seconds;
    clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(position), std::move(freeze));
    shiftTimeline(at, seconds);
}

void Project::trimProject(double from, double to)
{
    if (!(from < to)) {
        return;
    }
    const double total = duration();
    // The tail goes first so that `from` still names the same moment when the head goes.
    if (to < total - 0.01) {
        (void)split(to);
        QSet<QUuid> tail;
        for (const PlacedClip& p : placedClips()) {
            if (p.start >= to - 0.000001) {
                tail.insert(p.clip.id);
            }
        }
        deleteClips(tail, true);
    }
    if (from > 0.01) {
        (void)split(from);
        QSet<QUuid> head;
        for (const PlacedClip& p : placedClips()) {
            if (p.end <= from + 0.000001) {
                head.insert(p.clip.id);
            }
        }
        deleteClips(head, true);
    }
    inPoint.reset();
    outPoint.reset();
}

void Project::trimClipEdge(const QUuid& id, bool leading, double by, double sourceLimit, bool carryItems)
{
    if (!std::isfinite(by) || std::isnan(sourceLimit)) {
        return;
    }
    const std::optional<PlacedClip> p = placedClipWithID(*this, id);
    if (!p || p->clip.freezeDuration) {
        return;
    }
    Clip trimmed = p->clip;
    const double d = by * trimmed.speed;
    if (leading) {
        trimmed.sourceStart =
            std::min(trimmed.sourceEnd - kShortestTrimmedClip, std::max(trimmed.sourceStart + d, 0.0));
    } else {
        trimmed.sourceEnd =
            std::max(trimmed.sourceStart + kShortestTrimmedClip, std::min(trimmed.sourceEnd + d, sourceLimit));
    }
    // An unbounded limit with an overflowing amount must not put an infinity into the document.
    if (!std::isfinite(trimmed.sourceStart) || !std::isfinite(trimmed.sourceEnd)) {
        return;
    }
    const double change = trimmed.timelineDuration() - (p->end - p->start);
    if (std::abs(change) <= 0.000001) {
        return;
    }
    clips[static_cast<std::size_t>(p->index)] = std::move(trimmed);
    if (!carryItems) {
        clampItemsToDuration();
    } else if (leading && change < 0) {
        removeTimelineRange(p->start, p->start - change, -change);
    } else if (leading) {
        shiftTimeline(p->start, change);
    } else if (change < 0) {
        removeTimelineRange(p->end + change, p->end, -change);
    } else {
        // Items starting exactly at the old end belong to the next clip and move with it.
        shiftTimeline(p->end - 0.001, change);
    }
}

void Project::trimStart(double to)
{
    const std::optional<PlacedClip> p = placedClip(to);
    if (!p || p->clip.freezeDuration) {
        return;
    }
    const double d = to - p->start;
    if (d > kPlayheadTrimMargin) {
        clips[static_cast<std::size_t>(p->index)].sourceStart += d * p->clip.speed;
        removeTimelineRange(p->start, to, d);
    }
}

void Project::trimEnd(double to)
{
    const std::optional<PlacedClip> p = placedClip(to);
    if (!p || p->clip.freezeDuration) {
        return;
    }
    const double d = p->end - to;
    if (d > kPlayheadTrimMargin) {
        clips[static_cast<std::size_t>(p->index)].sourceEnd -= d * p->clip.speed;
        removeTimelineRange(to, p->end, d);
    }
}

void Project::setSpeed(double speed, const QUuid& clipID)
{
    // max() would pass a NaN through, and an infinite speed cannot be saved.
    if (!std::isfinite(speed)) {
        return;
    }
    const std::optional<PlacedClip> p = placedClipWithID(*this, clipID);
    if (!p) {
        return;
    }
    const double oldLength = p->end - p->start;
    Clip& clip = clips[static_cast<std::size_t>(p->index)];
    clip.speed = std::max(speed, kSlowestSpeed);
    const double newLength = clip.timelineDuration();
    if (oldLength <= 0 || std::abs(newLength - oldLength) <= 1e-9) {
        return;
    }
    retimeItems(*this, p->start, p->end, newLength);
}

void Project::setSpeedOfAllClips(double speed)
{
    std::vector<QUuid> ids;
    for (const Clip& clip : clips) {
        if (!clip.freezeDuration) {
            ids.push_back(clip.id);
        }
    }
    for (const QUuid& id : ids) {
        setSpeed(speed, id);
    }
}

} // namespace vorlen
