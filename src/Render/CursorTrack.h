#pragma once

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/AutoZoomSettings.h"

#include <QPointF>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

struct CursorSettings;

// A source time at which the recorded cursor takes on a new shape name.
struct CursorShapeChange {
    double t = 0; // source seconds
    QString shape;

    bool operator==(const CursorShapeChange&) const = default;
};

// A button press still animating at a source time.
struct ActiveClick {
    ClickEvent click;
    double age = 0; // seconds since the press, in [0, CursorTrack::kClickSeconds)

    bool operator==(const ActiveClick&) const = default;
};

// A recording's cursor samples turned once into evenly spaced paths, so that every per-frame question (where the
// cursor is, where the zoom camera looks, how long the cursor has been still, which shape it shows) is an
// interpolation into a precomputed array:
//   raw     the recorded positions resampled at `rate` with linear interpolation;
//   smooth  raw through a critically damped spring set by the cursor smoothing; the drawn cursor follows it;
//   camera  raw through a spring chosen by the zoom motion (with a dead zone for stable); the zoom follows it;
//   shapes  the times at which the shape name changes, ascending.
// Path sample k lies at source time start + k / rate. Positions are fractions of the recorded frame, origin
// top-left, y downward; distances are Euclidean in those units. Every query takes source (recording) seconds;
// times before the track give its first point, times after it its last.
// Thread: immutable; copies share their arrays and may be queried from any thread at once.
class CursorTrack {
public:
    static constexpr double kDefaultRate = 120;
    // Requested rates are held to [kMinRate, kMaxRate]: the lightest smoothing spring diverges below about 49.
    static constexpr double kMinRate = 60;
    static constexpr double kMaxRate = 1000;
    // Six hours at 120 per second. A longer span is sampled at a lower rate (down to kMinRate) and beyond that
    // ends early, its last point held, so a stray timestamp cannot make the track allocate without bound.
    static constexpr std::size_t kMaxPathPoints = 6 * 60 * 60 * 120 + 1;
    // Positions whose x or y lies further than this from 0 (in frame widths or heights) are not recordings.
    static constexpr double kMaxPositionMagnitude = 1000;
    // Presses this recent (in seconds) still show a click effect.
    static constexpr double kClickSeconds = 0.6;
    // Idle fade: seconds from full opacity to none once the idle delay has passed.
    static constexpr double kIdleFadeSeconds = 0.3;

    // The empty track: rate 60, start 0, no points, no shapes.
    CursorTrack() = default;
    static CursorTrack empty() { return CursorTrack(); }

    // `samples` in any order (equal times keep their given order); `smoothing` the cursor setting, nominally 0…1;
    // `rate` path samples per second. Samples that cannot be recorded positions are dropped: a time, x or y that
    // is not finite, a time outside [0, RecordingEvents::kMaxRecordingSeconds], or a position more than
    // kMaxPositionMagnitude frames away. A rate that is not finite or not above 0 counts as kDefaultRate. Without
    // samples the track is empty(); a single instant gives one-point paths and no shapes. Never fails; costs one
    // pass per path over at most kMaxPathPoints points.
    CursorTrack(const std::vector<CursorSample>& samples, double smoothing, ZoomMotion motion,
                double rate = kDefaultRate);
    // The fields as given, unchecked.
    CursorTrack(double rate, double start, std::vector<QPointF> raw, std::vector<QPointF> smooth,
                std::vector<QPointF> camera, std::vector<CursorShapeChange> shapes);

    double rate() const { return rate_; }
    double start() const { return start_; } // source seconds of path sample 0
    const std::vector<QPointF>& raw() const;
    const std::vector<QPointF>& smooth() const;
    const std::vector<QPointF>& camera() const;
    const std::vector<CursorShapeChange>& shapes() const;
    bool isEmpty() const { return raw().empty(); }

    // The point of `smooth` (smoothed) or `raw` at a source time; none for an empty track.
    std::optional<QPointF> position(double at, bool smoothed) const;
    // The point of `camera` at a source time; none for an empty track.
    std::optional<QPointF> cameraPosition(double at) const;
    // Speed of `raw` over the 0.1 s around a source time, in frame fractions per second; 0 for an empty track.
    double speed(double at) const;
    // The shape name in force at a source time: "arrow" before the first change or without any.
    QString shape(double at) const;
    // Seconds for which `raw` has stayed within 0.002 of its position at `at`, in whole 1/30 s steps, looking
    // back at most about 10.033 s; 0 for an empty track. At most 301 look-ups.
    double idleTime(double at) const;
    // The cursor's opacity after the idle fade: 1 unless `settings.hideWhenIdle` and the idle time exceeds
    // `settings.idleDelay`, then falling linearly to 0 over kIdleFadeSeconds. None when the cursor is not drawn:
    // an empty track, or a faded opacity of 0.01 or less.
    std::optional<double> idleFade(double at, const CursorSettings& settings) const;

    // The presses (isDown) with t ≤ src < t + kClickSeconds, in the given order, with their age. A linear scan.
    static std::vector<ActiveClick> activeClicks(const std::vector<ClickEvent>& clicks, double src);
    // `src` itself when some press is active at `src` (the click part of the base layer's cache key), else none.
    static std::optional<double> clickTime(const std::vector<ClickEvent>& clicks, double src);

    // The building blocks, each one forward pass. `rate` must be a positive finite number; any other rate returns
    // the points unchanged.
    // Critically damped spring of stiffness ω² with ω = 40 − 34 × min(smoothing, 1); smoothing of 0.01 or less
    // (or NaN) returns the points unchanged. The first output equals the first input.
    static std::vector<QPointF> spring(const std::vector<QPointF>& points, double rate, double smoothing);
    // An anchor that follows each point only once it is more than `radius` away, then stays `radius` short of it.
    static std::vector<QPointF> deadZone(const std::vector<QPointF>& points, double radius);
    // stable: dead zone of 0.07 then a spring of ω 9; fluid: a spring of ω 5; bouncy: ω 11 at damping ratio 0.5,
    // which overshoots and settles.
    static std::vector<QPointF> cameraPath(const std::vector<QPointF>& points, double rate, ZoomMotion motion);

    // Exact comparison of the rate, start and every point and shape change.
    bool operator==(const CursorTrack& other) const;

private:
    struct Paths;

    std::optional<QPointF> sample(const std::vector<QPointF>& path, double at) const;

    double rate_ = 60;
    double start_ = 0;
    std::shared_ptr<const Paths> paths_; // null for the empty track
};

} // namespace vorlen
