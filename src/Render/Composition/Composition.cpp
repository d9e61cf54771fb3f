/*
 * Answers timing questions about a built composition: how seconds map to ticks and ticks to source
 * seconds, which segment or clip lies at a tick, how many frames there are and when one starts.
 * Lookups by tick share one binary search that relies on sorted lists, while lookups by track
 * number scan and give null when nothing matches. Nothing here changes the composition.
 */
#include "Render/Composition/Composition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// Far beyond any timeline, yet exactly convertible to seconds and safe to add twice.
constexpr MediaTicks kMaxTicks = MediaTicks(1) << 60;

// Needs items sorted by timelineStart and not overlapping, so only the last one starting at or
// before t can hold it. With [0, 100) and [150, 200), t = 120 picks the first, whose end has
// passed, and gives null.
template <typename Item> const Item* findByTime(const std::vector<Item>& items, MediaTicks t)
{
    const auto after = std::upper_bound(items.begin(), items.end(), t,
                                        [](MediaTicks time, const Item& item) { return time < item.timelineStart; });
    if (after == items.begin()) {
        return nullptr;
    }
    const Item& candidate = *std::prev(after);
    return t < candidate.timelineEnd() ? &candidate : nullptr;
}

} // namespace

MediaTicks ticksFromSeconds(double seconds)
{
    // NaN would slip past both range checks below, and casting it to an integer is undefined.
    if (std::isnan(seconds)) {
        return 0;
    }
    const double ticks = std::round(seconds * kCompositionTimescale);
    if (ticks >= double(kMaxTicks)) {
        return kMaxTicks;
    }
    if (ticks <= -double(kMaxTicks)) {
        return -kMaxTicks;
    }
    return MediaTicks(ticks);
}

double VideoSegment::sourceSeconds(MediaTicks t) const
{
    if (timelineDuration <= 0) {
        return secondsFromTicks(sourceStart);
    }
    // Exact in ticks when the offset and the durations are small enough, which every real timeline is.
    const long double offset =
        static_cast<long double>(t - timelineStart) * sourceDuration / static_cast<long double>(timelineDuration);
    return double((static_cast<long double>(sourceStart) + offset) / kCompositionTimescale);
}

const VideoSegment* VideoTrack::segmentAt(MediaTicks t) const
{
    return findByTime(segments, t);
}

std::int64_t Composition::frameCount() const
{
    if (duration <= 0 || frameRate <= 0) {
        return 0;
    }
    // Split into whole seconds and the rest so neither product overflows.
    const std::int64_t seconds = duration / kCompositionTimescale;
    const std::int64_t rest = duration % kCompositionTimescale;
    // The rest is rounded up: 48001 ticks at 30 fps give 30 + (30 + 47999) / 48000 = 31 frames.
    return seconds * frameRate + (rest * frameRate + kCompositionTimescale - 1) / kCompositionTimescale;
}

MediaTicks Composition::frameTime(std::int64_t frameIndex) const
{
    const std::int64_t rate = std::max(frameRate, 1);
    const std::int64_t seconds = frameIndex / rate;
    const std::int64_t rest = frameIndex % rate;
    const std::int64_t scaled = rest * kCompositionTimescale;
    // Integer division truncates toward zero, so negative values are mirrored to round alike: at 7
    // fps, frames 1 and -1 start at 6857 and -6857.
    const std::int64_t restTicks = scaled >= 0 ? (scaled + rate / 2) / rate : -((-scaled + rate / 2) / rate);
    return seconds * kCompositionTimescale + restTicks;
}

const VideoTrack* Composition::videoTrack(int trackID) const
{
    const auto found = std::find_if(videoTracks.begin(), videoTracks.end(),
                                    [trackID](const VideoTrack& track) { return track.trackID == trackID; });
    return found == videoTracks.end() ? nullptr : &*found;
}

const AudioTrack* Composition::audioTrack(int trackID) const
{
    const auto found = std::find_if(audioTracks.begin(), audioTracks.end(),
                                    [trackID](const AudioTrack& track) { return track.trackID == trackID; });
    return found == audioTracks.end() ? nullptr : &*found;
}

const ClipSpan* Composition::clipSpanAt(MediaTicks t) const
{
    return findByTime(clipSpans, t);
}

} // namespace vorlen
