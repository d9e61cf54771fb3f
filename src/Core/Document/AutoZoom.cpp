#include "Core/Document/AutoZoom.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace vorlen {

namespace {

// Manual mode: a zoom lasts this long past the release and must be longer than the minimum.
constexpr double kManualTail = 0.3;
constexpr double kShortestManualZoom = 0.4;
// Typing: a pause this long ends a burst; a burst needs this many presses.
constexpr double kTypingPause = 0.8;
constexpr std::size_t kShortestTypingBurst = 4;
// Triggers closer than this share one zoom.
constexpr double kClusterGap = 2.5;
// A zoom starts this many source seconds before its first trigger and ends this many after its last.
constexpr double kLeadIn = 0.8;
constexpr double kTail = 2.2;
constexpr double kShortestAutoZoom = 0.6;
// Zooms closer than this are merged.
constexpr double kMergeGap = 0.4;
constexpr double kKeepZoomedInMergeGap = 6.0;

// Events are outside input: a time that is not a plausible recording second is dropped, so no NaN reaches a sort
// and no absurd value reaches the document.
bool isUsableTime(double t)
{
    return std::isfinite(t) && t >= 0 && t <= RecordingEvents::kMaxRecordingSeconds;
}

// One user-perceived character, however many code points.
bool isSingleCharacter(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

ZoomSegment generatedZoom(double start, double end, double scale)
{
    ZoomSegment zoom(start, end, scale, FollowCursorFocus{});
    zoom.isAuto = true;
    return zoom;
}

// Stable, and a strict weak ordering even if a hand-made zoom holds a NaN start (it sorts last).
void sortByStart(std::vector<ZoomSegment>& zooms)
{
    const auto key = [](const ZoomSegment& zoom) {
        return std::isnan(zoom.start) ? std::numeric_limits<double>::infinity() : zoom.start;
    };
    std::stable_sort(zooms.begin(), zooms.end(),
                     [&](const ZoomSegment& a, const ZoomSegment& b) { return key(a) < key(b); });
}

std::vector<double> clickTriggers(const std::vector<ClickEvent>& clicks)
{
    std::vector<double> triggers;
    for (const ClickEvent& click : clicks) {
        if (click.button == 0 && click.isDown && isUsableTime(click.t)) {
            triggers.push_back(click.t);
        }
    }
    return triggers;
}

// The first and last press of every burst of plain typing.
std::vector<double> typingTriggers(const std::vector<KeyEvent>& keys)
{
    constexpr std::uint64_t commandLike = KeyEvent::controlMask | KeyEvent::optionMask | KeyEvent::commandMask;
    std::vector<double> presses;
    for (const KeyEvent& key : keys) {
        if (key.isDown && (key.modifiers & commandLike) == 0 && isUsableTime(key.t) &&
            isSingleCharacter(key.characters)) {
            presses.push_back(key.t);
        }
    }
    std::sort(presses.begin(), presses.end());

    std::vector<double> triggers;
    std::size_t burstStart = 0;
    for (std::size_t i = 1; i <= presses.size(); ++i) {
        if (i == presses.size() || presses[i] - presses[i - 1] >= kTypingPause) {
            if (i - burstStart >= kShortestTypingBurst) {
                triggers.push_back(presses[burstStart]);
                triggers.push_back(presses[i - 1]);
            }
            burstStart = i;
        }
    }
    return triggers;
}

std::vector<ZoomSegment> manualZooms(const std::vector<PlacedClip>& placed,
                                     const std::vector<RecordingSecondsRange>& holds, double scale)
{
    std::vector<ZoomSegment> zooms;
    for (const RecordingSecondsRange& hold : holds) {
        for (const TimeRange& range : timelineRanges(placed, hold.lower, hold.upper + kManualTail, RecordingSource{})) {
            if (range.upper - range.lower > kShortestManualZoom) {
                zooms.push_back(generatedZoom(range.lower, range.upper, scale));
            }
        }
    }
    return zooms;
}

// Candidate zooms around each cluster of triggers; `triggers` is sorted.
std::vector<ZoomSegment> clusterZooms(const std::vector<PlacedClip>& placed, const std::vector<double>& triggers,
                                      double scale)
{
    std::vector<ZoomSegment> candidates;
    std::size_t first = 0;
    for (std::size_t i = 1; i <= triggers.size(); ++i) {
        if (i < triggers.size() && triggers[i] - triggers[i - 1] < kClusterGap) {
            continue;
        }
        const double from = std::max(triggers[first] - kLeadIn, 0.0);
        const double to = triggers[i - 1] + kTail;
        for (const TimeRange& range : timelineRanges(placed, from, to, RecordingSource{})) {
            if (range.upper - range.lower > kShortestAutoZoom) {
                candidates.push_back(generatedZoom(range.lower, range.upper, scale));
            }
        }
        first = i;
    }
    sortByStart(candidates);
    return candidates;
}

// Joins candidates (sorted by start) whose gap is at most `gap`; a merged zoom keeps its first candidate's id.
std::vector<ZoomSegment> mergeZooms(const std::vector<ZoomSegment>& candidates, double gap)
{
    std::vector<ZoomSegment> merged;
    for (const ZoomSegment& candidate : candidates) {
        if (merged.empty() || merged.back().end + gap < candidate.start) {
            merged.push_back(candidate);
        } else {
            merged.back().end = std::max(merged.back().end, candidate.end);
        }
    }
    return merged;
}

bool overlapsAny(const ZoomSegment& zoom, const std::vector<ZoomSegment>& others)
{
    return std::any_of(others.begin(), others.end(),
                       [&](const ZoomSegment& other) { return zoom.end > other.start && other.end > zoom.start; });
}

} // namespace

void Project::generateAutoZooms(const RecordingEvents& events, double intensity, const AutoZoomPreferences& preferences)
{
    // The scale is saved with every zoom; a non-finite one would make the document unsavable.
    const double scale = std::isfinite(intensity) ? intensity : AutoZoomSettings().intensity;

    std::erase_if(zooms, [](const ZoomSegment& zoom) { return zoom.isAuto; });
    const std::vector<PlacedClip> placed = placedClips();

    std::vector<KeyEvent> keys;
    std::copy_if(events.keys.begin(), events.keys.end(), std::back_inserter(keys),
                 [](const KeyEvent& key) { return isUsableTime(key.t); });
    const std::vector<RecordingSecondsRange> holds =
        RecordingEvents::modifierHolds(keys, preferences.manualZoomKey, preferences.manualZoomHoldDelay);

    if (preferences.manualZoomHold && !holds.empty()) {
        const std::vector<ZoomSegment> manual = manualZooms(placed, holds, scale);
        zooms.insert(zooms.end(), manual.begin(), manual.end());
        sortByStart(zooms);
        return;
    }

    std::vector<double> triggers = clickTriggers(events.clicks);
    if (preferences.autoZoomTyping) {
        const std::vector<double> typing = typingTriggers(keys);
        triggers.insert(triggers.end(), typing.begin(), typing.end());
    }
    if (triggers.empty()) {
        return;
    }
    std::sort(triggers.begin(), triggers.end());

    const double gap = autoZoom.keepZoomedIn ? kKeepZoomedInMergeGap : kMergeGap;
    std::vector<ZoomSegment> generated = mergeZooms(clusterZooms(placed, triggers, scale), gap);
    std::erase_if(generated, [&](const ZoomSegment& zoom) { return overlapsAny(zoom, zooms); });
    zooms.insert(zooms.end(), generated.begin(), generated.end());
    sortByStart(zooms);
}

} // namespace vorlen
