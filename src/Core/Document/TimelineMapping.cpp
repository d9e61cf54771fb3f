#include "Core/Document/Project.h"

#include "Core/Document/PlacedClip.h"

#include <algorithm>

namespace vorlen {

namespace {

// Tolerances at the end of the timeline: the last frame and up to a millisecond past it still resolve to the last
// clip, so a playhead parked at the end shows a picture.
constexpr double kEndBefore = 0.000001;
constexpr double kEndAfter = 0.001;

// Source-to-timeline conversions divide by the same floored speed as Clip::timelineDuration(), so a hand-edited
// speed of 0 or less can neither divide by zero nor reverse a range, and the ranges stay inside the clip.
double conversionRate(const Clip& clip)
{
    return clip.speed <= 0.01 ? 0.01 : clip.speed;
}

bool isFrozen(const Clip& clip)
{
    return clip.freezeDuration.has_value();
}

} // namespace

std::vector<PlacedClip> Project::placedClips() const
{
    std::vector<PlacedClip> placed;
    placed.reserve(clips.size());
    double start = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const double end = start + clips[i].timelineDuration();
        placed.push_back(PlacedClip{static_cast<std::int64_t>(i), clips[i], start, end});
        start = end;
    }
    return placed;
}

std::optional<PlacedClip> Project::placedClip(double timelineSeconds) const
{
    const std::vector<PlacedClip> placed = placedClips();
    if (placed.empty()) {
        return std::nullopt;
    }
    for (const PlacedClip& p : placed) {
        if (p.start <= timelineSeconds && timelineSeconds < p.end) {
            return p;
        }
    }
    const PlacedClip& last = placed.back();
    if (last.end - kEndBefore <= timelineSeconds && timelineSeconds <= last.end + kEndAfter) {
        return last;
    }
    return std::nullopt;
}

std::optional<ClipSourceTime> Project::sourceTime(double timelineSeconds) const
{
    const std::optional<PlacedClip> p = placedClip(timelineSeconds);
    if (!p) {
        return std::nullopt;
    }
    const Clip& clip = p->clip;
    if (isFrozen(clip)) {
        return ClipSourceTime{clip, clip.sourceStart};
    }
    const double s = clip.sourceStart + (timelineSeconds - p->start) * clip.speed;
    if (s <= clip.sourceStart) {
        return ClipSourceTime{clip, clip.sourceStart};
    }
    if (clip.sourceEnd < s) {
        return ClipSourceTime{clip, clip.sourceEnd};
    }
    return ClipSourceTime{clip, s};
}

std::vector<TimeRange> timelineRanges(const std::vector<PlacedClip>& placed, double sourceLower, double sourceUpper,
                                      const ClipSource& source)
{
    std::vector<TimeRange> ranges;
    for (const PlacedClip& p : placed) {
        const Clip& clip = p.clip;
        if (clip.source != source || isFrozen(clip)) {
            continue;
        }
        // A NaN bound fails this test, so untrusted spans yield nothing.
        const double lo = std::max(sourceLower, clip.sourceStart);
        const double hi = std::min(sourceUpper, clip.sourceEnd);
        if (!(lo < hi)) {
            continue;
        }
        const double rate = conversionRate(clip);
        ranges.push_back(TimeRange{p.start + (lo - clip.sourceStart) / rate, p.start + (hi - clip.sourceStart) / rate});
    }
    return ranges;
}

std::vector<TimeRange> Project::timelineRanges(double sourceLower, double sourceUpper, const ClipSource& source) const
{
    return vorlen::timelineRanges(placedClips(), sourceLower, sourceUpper, source);
}

std::vector<double> Project::timelineTimes(double sourceSeconds, const ClipSource& source) const
{
    std::vector<double> times;
    for (const PlacedClip& p : placedClips()) {
        const Clip& clip = p.clip;
        if (clip.source != source || isFrozen(clip)) {
            continue;
        }
        if (clip.sourceStart <= sourceSeconds && sourceSeconds <= clip.sourceEnd) {
            times.push_back(p.start + (sourceSeconds - clip.sourceStart) / conversionRate(clip));
        }
    }
    return times;
}

std::vector<double> Project::editPoints() const
{
    std::vector<double> points{0.0};
    for (const PlacedClip& p : placedClips()) {
        points.push_back(p.end);
    }
    return points;
}

} // namespace vorlen
