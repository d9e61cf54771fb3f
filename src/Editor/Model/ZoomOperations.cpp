/*
 * Adds, copies and drags zooms on the timeline while keeping the list in order of start. Adding
 * and duplicating work out the new span from the current project first and open an edit only when
 * enough room is left. commitDrag() does its lookup inside the edit and leaves the geometry to
 * placed(), which changes nothing itself and works only from its arguments.
 */
#include "Editor/Model/ZoomOperations.h"

#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kNewZoomSeconds = 3.0;
constexpr double kShortestNewZoomSeconds = 0.3;
constexpr double kZoomClearanceSeconds = 0.05;
constexpr double kDuplicateGapSeconds = 0.2;

// Appending and then sorting stably puts a zoom behind those with the same start. addZoom() relies
// on this order when it searches for the next zoom.
void insertZoomByStart(Project& project, const ZoomSegment& zoom)
{
    project.zooms.push_back(zoom);
    std::stable_sort(project.zooms.begin(), project.zooms.end(),
                     [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
}

constexpr double kShortestZoomSeconds = 0.3;
constexpr double kZoomNeighbourTolerance = 0.001;
constexpr double kZoomSnapSeconds = 0.15;
constexpr double kZoomStillSeconds = 0.005;

} // namespace

TimeSpan ZoomOperations::placed(const ZoomSegment& zoom, const Project& project, LaneDrag mode, double delta,
                                bool snapping, double playhead)
{
    const double s = zoom.start;
    const double e = zoom.end;
    double lo = 0;
    double hi = project.duration();
    bool hasLower = false;
    bool hasUpper = false;
    for (const ZoomSegment& other : project.zooms) {
        if (other.id == zoom.id) {
            continue;
        }
        // The nearest zoom on each side narrows the limits from the whole video to the free gap.
        // The tolerance lets zooms that touch still count as neighbours when rounding makes them
        // overlap slightly.
        if (other.end <= s + kZoomNeighbourTolerance && (!hasLower || other.end > lo)) {
            lo = other.end;
            hasLower = true;
        }
        if (other.start >= e - kZoomNeighbourTolerance && (!hasUpper || other.start < hi)) {
            hi = other.start;
            hasUpper = true;
        }
    }
    TimeSpan result;
    switch (mode) {
    case LaneDrag::move: {
        // With a zoom at 4 to 7 and neighbours ending at 3 and starting at 9, a delta of 3 is held
        // to 2 and gives 6 to 9.
        const double shift = std::min(std::max(delta, lo - s), hi - e);
        result = {s + shift, e + shift};
        break;
    }
    case LaneDrag::resizeStart:
        result = {std::min(std::max(s + delta, lo), e - kShortestZoomSeconds), e};
        break;
    case LaneDrag::resizeEnd:
        result = {s, std::max(std::min(e + delta, hi), s + kShortestZoomSeconds)};
        break;
    }
    if (!snapping) {
        return result;
    }
    // The order of this list is the order of preference, since firstNear() stops at the first hit
    // and not at the closest. With the playhead at 5.0 and an edit point at 5.1, an edge at 5.12
    // goes to 5.0.
    std::vector<double> candidates{playhead};
    for (const double point : project.editPoints()) {
        candidates.push_back(point);
    }
    for (const Marker& marker : project.markers) {
        candidates.push_back(marker.time);
    }
    for (const ZoomSegment& other : project.zooms) {
        if (other.id != zoom.id) {
            candidates.push_back(other.start);
            candidates.push_back(other.end);
        }
    }
    const auto firstNear = [&candidates](double time) -> std::optional<double> {
        for (const double candidate : candidates) {
            if (std::abs(candidate - time) < kZoomSnapSeconds) {
                return candidate;
            }
        }
        return std::nullopt;
    };
    if (mode != LaneDrag::resizeEnd) {
        const std::optional<double> c = firstNear(result.start);
        if (mode == LaneDrag::resizeStart) {
            // A snap that would cross the neighbour or make the zoom too short is dropped, and the
            // unsnapped result stands. No further candidate is tried.
            if (!c || *c < lo || *c > result.end - kShortestZoomSeconds) {
                return result;
            }
            return {*c, result.end};
        }
        // The end shifts along with the start to keep the length. If the start finds nothing that
        // fits, a move goes on to try its end below.
        if (c && *c >= lo && result.end + (*c - result.start) <= hi) {
            return {*c, result.end + (*c - result.start)};
        }
    }
    const std::optional<double> c = firstNear(result.end);
    if (!c || *c > hi) {
        return result;
    }
    if (mode == LaneDrag::move) {
        if (result.start + (*c - result.end) < lo) {
            return result;
        }
        return {result.start + (*c - result.end), *c};
    }
    if (*c < result.start + kShortestZoomSeconds) {
        return result;
    }
    return {result.start, *c};
}

void ZoomOperations::commitDrag(const QUuid& id, LaneDrag mode, double delta)
{
    // Written as a negated comparison so that a delta that is not a number also stops here.
    if (!(std::abs(delta) > kZoomStillSeconds)) {
        return;
    }
    const bool snapping = model_.snapping();
    const double playhead = model_.currentTime();
    model_.edit(std::nullopt, [&](Project& project) {
        const auto found = std::find_if(project.zooms.begin(), project.zooms.end(),
                                        [&id](const ZoomSegment& zoom) { return zoom.id == id; });
        if (found == project.zooms.end()) {
            return;
        }
        // Runs against the project inside the edit, so the limits come from the neighbours as they
        // are now.
        const TimeSpan span = placed(*found, project, mode, delta, snapping, playhead);
        found->start = span.start;
        found->end = span.end;
        found->isAuto = false;
        // Sorting comes last because it may move another zoom to the place that found points at.
        std::stable_sort(project.zooms.begin(), project.zooms.end(),
                         [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
    });
}

void ZoomOperations::addZoom(double at, std::optional<double> scale)
{
    const Project& current = model_.project();
    const double room = model_.duration() - at;
    // Rather than a zoom that runs past the end of the video, none.
    if (room <= kShortestNewZoomSeconds) {
        model_.flash(QStringLiteral("Too close to the end for a zoom"));
        return;
    }
    double end = at + std::min(room, kNewZoomSeconds);
    // The first later start is the nearest one only because the list is sorted. With at 10 and the
    // next zoom at 11.5, the end drops from 13 to 11.45.
    const auto next = std::find_if(current.zooms.begin(), current.zooms.end(),
                                   [at](const ZoomSegment& zoom) { return zoom.start > at; });
    if (next != current.zooms.end()) {
        end = std::min(end, next->start - kZoomClearanceSeconds);
    }
    // The end is exclusive, so a new zoom may begin exactly where another one stops.
    const bool covered = std::any_of(current.zooms.begin(), current.zooms.end(),
                                     [at](const ZoomSegment& zoom) { return zoom.start <= at && at < zoom.end; });
    if (covered) {
        model_.flash(QStringLiteral("There is already a zoom here"));
        return;
    }
    if (end - at <= kShortestNewZoomSeconds) {
        model_.flash(QStringLiteral("No room for a zoom before the next one"));
        return;
    }
    ZoomSegment zoom(at, end, scale.value_or(current.autoZoom.intensity), FollowCursorFocus{});
    zoom.easeIn = 0.6;
    zoom.easeOut = 0.6;
    zoom.isAuto = false;
    model_.edit(std::nullopt, [&zoom](Project& project) { insertZoomByStart(project, zoom); });
    // The edit stored a copy with the same id, so the new zoom can be selected by it.
    model_.setSelection(ZoomSelection{zoom.id});
    model_.setInspectorTab(InspectorTab::zoom);
}

void ZoomOperations::duplicate(const QUuid& id)
{
    const Project& current = model_.project();
    const double duration = model_.duration();
    const auto source = std::find_if(current.zooms.begin(), current.zooms.end(),
                                     [&id](const ZoomSegment& zoom) { return zoom.id == id; });
    if (source == current.zooms.end()) {
        return;
    }
    ZoomSegment copy = *source;
    // Lookups go by id, so the copy needs its own; its other settings come from the source.
    copy.id = QUuid::createUuid();
    copy.isAuto = false;
    copy.start = source->end + kDuplicateGapSeconds;
    double limit = duration;
    // Checks every zoom that starts after the source, including one that begins before the copy
    // would, which leaves no room and leads to the refusal.
    for (const ZoomSegment& other : current.zooms) {
        if (other.id != source->id && other.start > source->start) {
            limit = std::min(limit, other.start);
        }
    }
    // A source at 5 to 8 with the next zoom at 10 gives a copy at 8.2 to 9.95, shortened from 3 s
    // to 1.75 s.
    copy.end = std::min({copy.start + (source->end - source->start), limit - kZoomClearanceSeconds, duration});
    if (copy.end - copy.start <= kShortestNewZoomSeconds) {
        model_.flash(QStringLiteral("No room after this zoom to duplicate it"));
        return;
    }
    model_.edit(std::nullopt, [&copy](Project& project) { insertZoomByStart(project, copy); });
    model_.setSelection(ZoomSelection{copy.id});
}

} // namespace vorlen
