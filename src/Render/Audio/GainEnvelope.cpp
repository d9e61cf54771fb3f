/*
 * Reduces a gain function to a list of linearly joined points, reads gains back from it or turns
 * it into volume ramps, and computes how far a track dips under speech. The constructor sorts and
 * thins the breakpoints, then walks the spans from left to right while an EnvelopeBuilder appends
 * to the envelope's own vector. Points have to arrive in ascending time, because value() and
 * volumeChanges() scan neighbours in that order. DuckShape sorts its ranges once, and factor()
 * relies on that order to stop early.
 */
#include "Render/Audio/GainEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// Ten times the step width, so the point placed 1e-6 before a kept breakpoint still falls after
// the previous one.
constexpr double kThinning = 1e-5;  // breakpoints closer than this to the previous one are dropped
constexpr double kStepWidth = 1e-6; // width of the step that stands for a jump
// A point closer than this to the last one replaces it. Half the step width: b − (b − 1e-6) comes out a hair below
// 1e-6 for some b (2.0, 10.0), and a full-width tolerance would then swallow the step and turn the jump into a
// ramp over the whole preceding span.
constexpr double kSamePoint = kStepWidth / 2;
constexpr float kJump = 0.0005f; // a larger difference between the two sides of a breakpoint is a jump
constexpr float kBend = 0.004f;  // midpoint tolerance of the refinement
constexpr double kShortestSpan = 0.004;
constexpr int kDeepestRefinement = 4;
constexpr float kLargestEnvelopeGain = 4;

float finiteGain(float g)
{
    if (std::isnan(g)) {
        return 0;
    }
    if (std::isinf(g)) {
        return g > 0 ? kLargestEnvelopeGain : 0;
    }
    return g;
}

double finiteEnd(double end)
{
    // The negated comparison also catches NaN, for which every ordering test is false.
    if (!(end > 0)) {
        return 0;
    }
    return std::min(end, std::numeric_limits<double>::max());
}

class EnvelopeBuilder {
public:
    EnvelopeBuilder(const GainEnvelope::GainFunction& gain, std::vector<GainEnvelope::Point>& points)
        : gain_(gain), points_(points)
    {
    }

    float gain(double t, bool after) const { return finiteGain(gain_(t, after)); }

    void add(double t, float g)
    {
        if (!points_.empty() && std::abs(points_.back().t - t) < kSamePoint) {
            points_.back() = {t, g};
        } else {
            points_.push_back({t, g});
        }
    }

    // Bisects a span in the order left half, midpoint, right half, so points come out ascending.
    // The ends are not added here: the caller adds a before the call and b afterwards. Depths 0 to
    // 4 may split, which limits a span to 31 inner points. For a gain of t² over [0, 1] the
    // midpoint gives 0.25 against a chord of 0.5, so the span is split.
    void refine(double a, double b, float ga, float gb, int depth)
    {
        const double mid = (a + b) * 0.5;
        const float gm = gain(mid, true);
        if (depth > kDeepestRefinement || b - a <= kShortestSpan || std::abs(gm - (ga + gb) / 2) <= kBend) {
            return;
        }
        refine(a, mid, ga, gm, depth + 1);
        add(mid, gm);
        refine(mid, b, gm, gb, depth + 1);
    }

private:
    const GainEnvelope::GainFunction& gain_;
    std::vector<GainEnvelope::Point>& points_;
};

std::vector<double> keptTimes(const std::vector<double>& breakpoints, double end)
{
    std::vector<double> times;
    times.reserve(breakpoints.size() + 2);
    for (const double b : breakpoints) {
        // NaN fails both comparisons and is dropped here, before it can upset the sort.
        if (b >= 0 && b <= end) {
            times.push_back(b);
        }
    }
    times.push_back(0);
    times.push_back(end);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    std::vector<double> kept;
    kept.reserve(times.size());
    for (const double t : times) {
        // Measured from the last time kept, not from the direct neighbour: of 0, 0.000006 and
        // 0.000012 the first and third stay. The end itself can be thinned away in this manner.
        if (kept.empty() || t - kept.back() >= kThinning) {
            kept.push_back(t);
        }
    }
    return kept;
}

std::int64_t ticks(double seconds, std::int32_t timescale)
{
    const double value = std::round(seconds * timescale);
    if (!(value > static_cast<double>(std::numeric_limits<std::int64_t>::min()))) {
        return std::isnan(value) ? 0 : std::numeric_limits<std::int64_t>::min();
    }
    // The largest 64-bit integer becomes 2^63 as a double, one more than fits, so equality has to
    // saturate too; casting that value would be undefined.
    if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

GainEnvelope::GainEnvelope(const std::vector<double>& breakpoints, double end, const GainFunction& gain)
{
    const std::vector<double> kept = keptTimes(breakpoints, finiteEnd(end));
    EnvelopeBuilder builder(gain, points);
    // Only time 0 is left when the end is 0 or less than 1e-5, so there is no span to sample.
    if (kept.size() == 1) {
        points.push_back({kept[0], builder.gain(kept[0], false)});
        return;
    }
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        const double a = kept[i];
        const double b = kept[i + 1];
        // Both ends are sampled from inside the span, so a jump at either breakpoint does not leak
        // into its slope.
        const float ga = builder.gain(a, true);
        const float gb = builder.gain(b, false);
        builder.add(a, ga);
        builder.refine(a, b, ga, gb, 0);
        if (i + 2 < kept.size()) {
            const float gAfter = builder.gain(b, true);
            if (std::abs(gAfter - gb) > kJump) {
                // For a gain of 1 before b = 2 and 0 after it, this adds (1.999999, 1), and the
                // next pass adds (2, 0).
                builder.add(b - kStepWidth, gb);
            }
        }
    }
    builder.add(kept.back(), builder.gain(kept.back(), false));
}

float GainEnvelope::value(double t) const
{
    if (points.empty()) {
        return 1;
    }
    if (t <= points.front().t) {
        return points.front().g;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& q = points[i];
        if (t <= q.t) {
            const Point& p = points[i - 1];
            // The lower limit keeps the division finite should two points share a time.
            const auto fraction = static_cast<float>((t - p.t) / std::max(q.t - p.t, 1e-9));
            return p.g + (q.g - p.g) * fraction;
        }
    }
    return points.back().g;
}

std::vector<GainEnvelope::VolumeChange> GainEnvelope::volumeChanges(std::int32_t timescale) const
{
    std::vector<VolumeChange> changes;
    if (points.empty()) {
        return changes;
    }
    changes.push_back({0, 0, points.front().g, points.front().g});
    std::int64_t cursor = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[i + 1];
        const std::int64_t start = std::max(ticks(p.t, timescale), cursor);
        const std::int64_t stop = ticks(q.t, timescale);
        // A 1e-6 s step at 600 ticks per second usually rounds to no ticks and is skipped. The
        // jump is not lost: the next span either ramps from the new gain or, if flat, sets it
        // because its predecessor's gain differs.
        if (stop <= start) {
            continue;
        }
        if (std::abs(p.g - q.g) >= kJump) {
            changes.push_back({start, stop, p.g, q.g});
        } else if (i == 0 || std::abs(points[i - 1].g - p.g) > kJump) {
            changes.push_back({start, start, p.g, p.g});
        }
        // Moves on past flat spans as well, so later changes cannot start before the stretch
        // already covered.
        cursor = stop;
    }
    return changes;
}

DuckShape::DuckShape(std::vector<TimeRange> speechRanges, double dip, double release)
    : dip(std::isfinite(dip) ? dip : 0), release(std::isfinite(release) ? std::max(release, 0.02) : 0.02)
{
    ranges.reserve(speechRanges.size());
    for (const TimeRange& range : speechRanges) {
        // Besides removing useless ranges, this keeps NaN away from the sort, whose comparison
        // needs a consistent order.
        if (std::isfinite(range.lower) && std::isfinite(range.upper) && range.lower <= range.upper) {
            ranges.push_back(range);
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TimeRange& a, const TimeRange& b) { return a.lower < b.lower; });
}

double DuckShape::factor(double t) const
{
    double f = 1;
    for (const TimeRange& range : ranges) {
        const double lo = range.lower;
        const double hi = range.upper;
        double v = 1;
        // Later ranges start no earlier, so none of them can have begun its attack at t either.
        if (t < lo - attack) {
            break;
        }
        if (t < lo) {
            // With lower 2, attack 0.12 and dip 0.6, time 1.94 is halfway down and gives 1 − 0.3 =
            // 0.7.
            v = 1 - dip * (t - (lo - attack)) / attack;
        } else if (t <= hi) {
            v = 1 - dip;
        } else if (t < hi + release) {
            v = (1 - dip) + dip * (t - hi) / release;
        }
        // Taking the minimum keeps overlapping ranges from dipping twice, as multiplying them
        // would.
        f = std::min(f, v);
    }
    return f;
}

std::vector<double> DuckShape::breakpoints() const
{
    // Overlapping ranges can give times out of order, and early ones negative times; keptTimes()
    // sorts and filters them.
    std::vector<double> times;
    times.reserve(ranges.size() * 4);
    for (const TimeRange& range : ranges) {
        times.push_back(range.lower - attack);
        times.push_back(range.lower);
        times.push_back(range.upper);
        times.push_back(range.upper + release);
    }
    return times;
}

} // namespace vorlen
