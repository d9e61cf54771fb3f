/*
 * Turns the project's clip layout into one track's gain envelope, and maps speech found in a
 * recording onto the timeline. The layout is taken once; from it come the times at which the gain
 * may bend and a function giving the gain at a time, and both go to the envelope together with the
 * project's duration. The gain function works out in advance which clip edges are hard cuts, since
 * those ramp to silence while continuous joins blend the two volumes. The speech mapping is
 * independent of the envelope and uses only clip positions, source ranges and speed.
 */
#include "Render/Audio/ClipTrackEnvelope.h"

#include "Core/Document/Project.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vorlen {

namespace {

constexpr double kMicroFade = GainEnvelope::microFade;
// Keeps the fade divisors above zero for extremely short clips.
constexpr double kShortestFade = 1e-6;
constexpr double kLargestClipGain = 4;

// The gain of one track at a timeline time, from the clip layout taken once.
class TrackGain {
public:
    // Calls the predicate once per clip here, not per time evaluated. `duck` is held by reference
    // and must outlive this object.
    TrackGain(std::vector<PlacedClip> placed, double trackVolume, const std::optional<DuckShape>& duck,
              const ClipPredicate& includeSource)
        : placed_(std::move(placed)), trackVolume_(trackVolume), duck_(duck)
    {
        const std::size_t count = placed_.size();
        included_.resize(count);
        hardStart_.resize(count);
        hardEnd_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            included_[i] = includeSource(placed_[i].clip);
            // The outer edges of the first and last clip count as hard cuts. This also keeps the
            // neighbour lookups at i - 1 and i + 1 within the list, since they happen only at
            // edges that are not hard.
            hardStart_[i] = i == 0 || isHardCut(placed_[i - 1].clip, placed_[i].clip);
            hardEnd_[i] = i + 1 == count || isHardCut(placed_[i].clip, placed_[i + 1].clip);
        }
        // The bisection in clipAt() relies on finite times in ascending order without overlap. One
        // clip that breaks this switches the whole track to the linear scan; gaps are allowed.
        ordered_ = std::all_of(placed_.begin(), placed_.end(), [](const PlacedClip& p) {
            return std::isfinite(p.start) && std::isfinite(p.end) && p.start <= p.end;
        });
        for (std::size_t i = 1; ordered_ && i < count; ++i) {
            ordered_ = placed_[i - 1].end <= placed_[i].start;
        }
    }

    // `after` picks the side of a cut: at a time where one clip ends and the next starts, false
    // gives the gain of the ending clip and true that of the starting one. The envelope can thus
    // hold two values at one instant. A time outside the clips is silent.
    float operator()(double t, bool after) const
    {
        const std::optional<std::size_t> index = clipAt(t, after);
        if (!index) {
            return 0;
        }
        const std::size_t i = *index;
        const PlacedClip& placed = placed_[i];
        const Clip& clip = placed.clip;
        if (!included_[i] || clip.freezeDuration || clip.muted) {
            return 0;
        }
        const double s = placed.start;
        const double e = placed.end;
        const double len = e - s;
        const double x = t - s;
        const double y = e - t;
        double g = trackVolume_ * clip.volume;
        if (clip.fadeIn > 0) {
            // A fade takes at most half the clip, so fade-in and fade-out cannot overlap: a fade
            // of 3 s on a 4 s clip lasts 2 s.
            const double fadeIn = std::max(std::min(clip.fadeIn, len / 2), kShortestFade);
            g *= std::min(x / fadeIn, 1.0);
        }
        if (clip.fadeOut > 0) {
            const double fadeOut = std::max(std::min(clip.fadeOut, len / 2), kShortestFade);
            g *= std::min(y / fadeOut, 1.0);
        }
        // The ramp is capped at a quarter of the clip, so that short clips still reach full gain
        // between their two ramps.
        const double m = std::min(kMicroFade, len * 0.25);
        if (hardStart_[i] && x < m) {
            g *= x / m;
        }
        if (hardEnd_[i] && y < m) {
            g *= y / m;
        }
        // At a continuous join both sides move to the midpoint of the two volumes, so the gain has
        // no step. With volumes 1 and 0.5, a track volume of 1 and no fades, each side gives 0.75
        // at the join, and this clip is back at its own 0.5 one micro-fade later.
        if (!hardStart_[i] && x < kMicroFade) {
            const double previous = trackVolume_ * placed_[i - 1].clip.volume;
            g = previous + (0.5 + 0.5 * x / kMicroFade) * (g - previous);
        }
        if (!hardEnd_[i] && y < kMicroFade) {
            const double next = trackVolume_ * placed_[i + 1].clip.volume;
            g = g + (0.5 - 0.5 * y / kMicroFade) * (next - g);
        }
        // Applied after the join blend, so the neighbour's volume is ducked along with this clip's
        // own.
        if (duck_) {
            g *= duck_->factor(t);
        }
        // Written as a negation so that NaN ends up as silence too, along with negative gains.
        if (!(g >= 0)) {
            return 0;
        }
        return static_cast<float>(std::min(g, kLargestClipGain));
    }

private:
    // The first clip with start ≤ t < end (after) or start < t ≤ end (before). On a well-formed layout (clips
    // end to end, none reversed) a bisection finds it; hand-edited negative freeze lengths fall back to a scan.
    std::optional<std::size_t> clipAt(double t, bool after) const
    {
        const auto matches = [&](const PlacedClip& p) {
            return after ? (p.start <= t && t < p.end) : (p.start < t && t <= p.end);
        };
        if (!ordered_) {
            for (std::size_t i = 0; i < placed_.size(); ++i) {
                if (matches(placed_[i])) {
                    return i;
                }
            }
            return std::nullopt;
        }
        // Finds the first clip ending after t, or at or after t for the side before. With clips
        // 0–2 and 2–5, t = 2 gives the second and the first clip respectively. The match test then
        // rejects times that fall into a gap.
        const auto first = after ? std::upper_bound(placed_.begin(), placed_.end(), t,
                                                    [](double time, const PlacedClip& p) { return time < p.end; })
                                 : std::lower_bound(placed_.begin(), placed_.end(), t,
                                                    [](const PlacedClip& p, double time) { return p.end < time; });
        if (first == placed_.end() || !matches(*first)) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(first - placed_.begin());
    }

    std::vector<PlacedClip> placed_;
    double trackVolume_;
    const std::optional<DuckShape>& duck_;
    std::vector<bool> included_;
    std::vector<bool> hardStart_;
    std::vector<bool> hardEnd_;
    bool ordered_ = true;
};

// Collects the times where the gain may change slope: clip edges, ends of ramps and fades, and the
// blend zone around each join. The formulas must stay in step with those in TrackGain, or the
// envelope would miss a bend. The result follows clip order, not time order, and may repeat times.
std::vector<double> clipBreakpoints(const std::vector<PlacedClip>& placed)
{
    std::vector<double> times;
    // Eight is the most one clip can add: four edge and ramp times, two fades and two around the
    // join.
    times.reserve(placed.size() * 8);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const double s = placed[i].start;
        const double e = placed[i].end;
        const double len = e - s;
        const double m = std::min(len * 0.25, kMicroFade);
        times.insert(times.end(), {s, e, s + m, e - m});
        const Clip& clip = placed[i].clip;
        if (clip.fadeIn > 0) {
            times.push_back(s + std::min(clip.fadeIn, len / 2));
        }
        if (clip.fadeOut > 0) {
            times.push_back(e - std::min(clip.fadeOut, len / 2));
        }
        if (i > 0) {
            times.push_back(s - kMicroFade);
            times.push_back(s + kMicroFade);
        }
    }
    return times;
}

// Zero, negative and tiny speeds count as 0.01, so that dividing by the result stays finite.
double conversionRate(const Clip& clip)
{
    return clip.speed <= 0.01 ? 0.01 : clip.speed;
}

} // namespace

GainEnvelope clipTrackEnvelope(const Project& project, double trackVolume, const std::optional<DuckShape>& duck,
                               const ClipPredicate& includeSource)
{
    std::vector<PlacedClip> placed = project.placedClips();
    // Must come before the layout is moved into TrackGain below.
    std::vector<double> breakpoints = clipBreakpoints(placed);
    // The duck's own bends are added as well, because its factor multiplies the clip gain.
    if (duck) {
        const std::vector<double> duckTimes = duck->breakpoints();
        breakpoints.insert(breakpoints.end(), duckTimes.begin(), duckTimes.end());
    }
    const TrackGain gain(std::move(placed), trackVolume, duck, includeSource);
    // Wrapped as a reference so that the layout and its flags are not copied along with the
    // callable.
    return GainEnvelope(breakpoints, project.duration(), std::cref(gain));
}

// False only when b carries on where a stopped, in the same source at the same speed. With a
// ending at source second 5, a start at 5.001 is continuous and one at 5.01 is a cut. Volume is
// not compared, which is why TrackGain has to blend it across such joins.
bool isHardCut(const Clip& a, const Clip& b)
{
    return a.source != b.source || std::abs(b.sourceStart - a.sourceEnd) > 0.002 ||
           std::abs(a.speed - b.speed) > 0.0001 || a.freezeDuration || b.freezeDuration || a.muted != b.muted;
}

// Intersects every speech range with every recording clip that is not frozen; mute and volume play
// no part. Speech running across a cut yields one range per clip, and a stretch of recording used
// twice appears twice. The result follows the order of the speech ranges, then of the clips, so it
// need not be sorted by time.
std::vector<TimeRange> speechTimelineRanges(const Project& project, const std::vector<TimeRange>& recordingSpeech)
{
    const std::vector<PlacedClip> placed = project.placedClips();
    std::vector<TimeRange> ranges;
    for (const TimeRange& speech : recordingSpeech) {
        for (const PlacedClip& p : placed) {
            const Clip& clip = p.clip;
            if (!isRecording(clip.source) || clip.freezeDuration) {
                continue;
            }
            const double a = std::max(clip.sourceStart, speech.lower);
            const double b = std::min(clip.sourceEnd, speech.upper);
            // Strict, so ranges that merely touch a clip's edge add no empty entry.
            if (b > a) {
                const double rate = conversionRate(clip);
                // The source offset shrinks with speed: a clip placed at 10 s, showing source 4 to
                // 8 at speed 2, puts speech from 5 to 7 at 10.5 to 11.5.
                ranges.push_back({p.start + (a - clip.sourceStart) / rate, p.start + (b - clip.sourceStart) / rate});
            }
        }
    }
    return ranges;
}

} // namespace vorlen
