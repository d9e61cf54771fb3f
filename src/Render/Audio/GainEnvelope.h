#pragma once

#include "Core/Document/PlacedClip.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlen {

// A track's gain over the timeline: (time, gain) points in ascending time, linearly interpolated between them.
// Built by the composition builder from a gain function (never on the audio thread) and handed to the track's
// AudioTrackTap, which applies the same curve sample by sample.
// Thread: an immutable value once built; share freely.
struct GainEnvelope {
    struct Point {
        double t = 0; // timeline seconds
        float g = 0;  // linear gain
        bool operator==(const Point&) const = default;
    };

    // A change of the track volume, in ticks of the timescale given to volumeChanges(): a ramp from `from` to
    // `to` over [start, end), or, when end == start, the volume `from` set at `start` and held.
    struct VolumeChange {
        std::int64_t start = 0;
        std::int64_t end = 0;
        float from = 1;
        float to = 1;
        bool operator==(const VolumeChange&) const = default;
    };

    // Gain of the track at timeline time t: with `after` true the value just after t (the span starting at t),
    // with false the value just before it. Called many times per span; must have no side effects.
    using GainFunction = std::function<float(double t, bool after)>;

    // Length of the fade at a hard cut and half the width of the crossfade at a continuous cut, seconds.
    static constexpr double microFade = 0.01;

    std::vector<Point> points;

    GainEnvelope() = default;
    // Samples `gain` between the breakpoints (any order; those outside [0, end] and NaN are dropped; 0 and `end`
    // are added) and refines where it bends, so straight spans cost two points. A jump of more than 0.0005 at an
    // inner breakpoint b becomes a 1 µs step: (b − 1e-6, left value), (b, right value).
    // Afterwards there is at least one point, the first at 0 and the last at `end` (or within 1e-5 s before it).
    // A NaN or negative `end` counts as 0, an infinite one as the largest finite time; a non-finite gain counts
    // as 0 (NaN, −∞) or 4 (+∞), so the envelope holds finite numbers only.
    GainEnvelope(const std::vector<double>& breakpoints, double end, const GainFunction& gain);

    // The gain at timeline time t: the first gain before the first point, the last after the last, linear in
    // between; 1 without points.
    float value(double t) const;

    // The envelope as volume settings and ramps for a mix that takes them (timeline times rounded to ticks of
    // `timescale` per second, which must be positive): the first gain set at 0, then a ramp for every pair of
    // points whose gains differ by 0.0005 or more, and a set where a flat stretch follows a change. Empty without
    // points.
    std::vector<VolumeChange> volumeChanges(std::int32_t timescale) const;

    bool operator==(const GainEnvelope&) const = default;
};

// How a track dips under speech: for each speech range the gain falls linearly over `attack` before it to
// 1 − `dip`, stays there through the range and rises back to 1 over `release` after it.
// Thread: an immutable value once built; share freely.
struct DuckShape {
    std::vector<TimeRange> ranges; // timeline seconds, sorted by lower bound
    double dip = 0;
    double attack = 0.12;  // seconds
    double release = 0.02; // seconds, never below 0.02

    DuckShape() = default;
    // Sorts the ranges by lower bound (stable) and keeps `dip` as given (not clamped to [0, 1]); the release is at
    // least 0.02 s. Ranges with a non-finite or reversed bound are dropped; a non-finite dip counts as 0 and a
    // non-finite release as 0.02.
    DuckShape(std::vector<TimeRange> ranges, double dip, double release);

    // The factor at timeline time t: the deepest of the ranges' curves there, between 1 − dip and 1; 1 with no
    // ranges.
    double factor(double t) const;
    // For each range in order: lower − attack, lower, upper, upper + release.
    std::vector<double> breakpoints() const;

    bool operator==(const DuckShape&) const = default;
};

} // namespace vorlen
