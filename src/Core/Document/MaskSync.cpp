/*
 * Answers questions about the project's redactions and keeps their mask overlays lined up with the
 * edited timeline. A redaction is fixed in source seconds, so its place is found by mapping that
 * span through the placed clips, and syncRedactionTimes copies the result into the overlay's start
 * and end.
 */
#include "Core/Document/Project.h"

#include "Core/Document/PlacedClip.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vorlen {

namespace {

// A mask overlay is never shorter than this on the timeline.
constexpr double kShortestMaskSpan = 0.01;

bool isPending(const Overlay& overlay)
{
    return overlay.redaction && overlay.redaction->status == RedactionStatus::pending;
}

std::vector<TimeRange> recordingRanges(const std::vector<PlacedClip>& placed, const Redaction& redaction)
{
    // Only clips of the recording are matched; imported media covering the same source seconds is
    // not masked.
    return timelineRanges(placed, redaction.sourceStart, redaction.sourceEnd, RecordingSource{});
}

} // namespace

std::vector<Overlay> Project::redactionOverlays() const
{
    std::vector<Overlay> masks;
    std::copy_if(overlays.begin(), overlays.end(), std::back_inserter(masks),
                 [](const Overlay& overlay) { return overlay.redaction.has_value(); });
    // These are copies in drawing order; changing them leaves the project as it was.
    return masks;
}

std::int64_t Project::pendingRedactionCount() const
{
    return std::count_if(overlays.begin(), overlays.end(), isPending);
}

std::int64_t Project::pendingVisibleRedactionCount() const
{
    const std::vector<PlacedClip> placed = placedClips();
    return std::count_if(overlays.begin(), overlays.end(), [&](const Overlay& overlay) {
        // isPending must come first, as it proves the redaction exists before it is dereferenced.
        // Pending redactions whose seconds were cut from the timeline are not counted.
        return isPending(overlay) && !recordingRanges(placed, *overlay.redaction).empty();
    });
}

std::vector<TimeRange> Project::timelineRanges(const Redaction& redaction) const
{
    return recordingRanges(placedClips(), redaction);
}

void Project::syncRedactionTimes()
{
    // One layout serves the whole loop, because only overlay times change in it and the clips do
    // not.
    const std::vector<PlacedClip> placed = placedClips();
    for (Overlay& overlay : overlays) {
        if (!overlay.redaction) {
            continue;
        }
        const std::vector<TimeRange> ranges = recordingRanges(placed, *overlay.redaction);
        // With its footage cut out, a mask keeps its last times.
        if (ranges.empty()) {
            continue;
        }
        // One overlay has one span, so it covers all ranges and the gaps between them: 2 to 4 and
        // 9 to 11 give 2 to 11.
        double first = ranges.front().lower;
        double last = ranges.front().upper;
        for (const TimeRange& range : ranges) {
            first = std::min(first, range.lower);
            last = std::max(last, range.upper);
        }
        overlay.start = first;
        // A range of a single point, 5 to 5, becomes 5 to 5.01; with equal ends Overlay::isVisible
        // would hold at no time.
        overlay.end = std::max(last, first + kShortestMaskSpan);
    }
}

} // namespace vorlen
