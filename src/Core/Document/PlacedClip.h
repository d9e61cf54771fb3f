#pragma once

#include "Core/Document/Clip.h"

#include <cstdint>
#include <vector>

namespace vorlen {

// One clip as laid on the timeline: clips sit end to end from timeline 0 in the order of Project::clips, with no
// gaps, overlaps or parallel tracks. Made on demand by Project::placedClips(); never stored.
// Thread: a plain value.
struct PlacedClip {
    std::int64_t index = 0; // position of the clip in Project::clips
    Clip clip;              // a copy of that clip
    double start = 0;       // timeline second at which the clip begins
    double end = 0;         // start + the clip's timeline length

    bool operator==(const PlacedClip&) const = default;
};

// A closed range of seconds, lower ≤ upper.
struct TimeRange {
    double lower = 0;
    double upper = 0;

    bool operator==(const TimeRange&) const = default;
};

// The clip under a timeline time and the source second it shows there.
struct ClipSourceTime {
    Clip clip;
    double time = 0; // source seconds

    bool operator==(const ClipSourceTime&) const = default;
};

// Project::timelineRanges(sourceLower, sourceUpper, source) over a layout taken once from
// Project::placedClips(), for callers that convert many spans of one unchanged project.
std::vector<TimeRange> timelineRanges(const std::vector<PlacedClip>& placed, double sourceLower, double sourceUpper,
                                      const ClipSource& source);

} // namespace vorlen
