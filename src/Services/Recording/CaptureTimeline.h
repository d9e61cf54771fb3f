#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// Maps host time (CLOCK_MONOTONIC seconds) to recording time: seconds since the take's first recorded instant with
// every pause cut out. A pause may begin before the start is known; computations use each pause clipped to the
// start. Only the last pause can be open.
// Thread: a plain value; whoever shares one guards it.
struct CaptureTimeline {
    struct Pause {
        double start = 0;
        std::optional<double> end; // absent while the pause is open
        bool operator==(const Pause&) const = default;
    };

    std::optional<double> start;
    std::vector<Pause> pauses;

    CaptureTimeline() = default;
    explicit CaptureTimeline(std::optional<double> startHost) : start(startHost) {}

    // Sets `start` unless it is already set.
    void setStart(double host);
    // Begins a pause unless one is open.
    void pause(double host);
    // Ends the open pause, never before it began; does nothing without an open pause.
    void resume(double host);
    bool isPaused() const;

    // The recording time of `host`; absent before the start, inside a pause, or without a start. An instant at a
    // pause's end is recorded again; one at its start is already paused.
    std::optional<double> timelineTime(double host) const;
    // Like timelineTime, but an instant inside a pause maps to where the pause sits, and one before the start to 0.
    double clampedTimelineTime(double host) const;
    // Paused time of the closed pauses that ended at or before `host`.
    double pausedDuration(double host) const;
    // Recorded time from the start up to `host`; an open pause stops the clock at its start.
    double duration(double host) const;
    // Recording times at which recording continues after each closed pause.
    std::vector<double> resumeTimes() const;
    // The recorded parts of the host interval [from, to), cut off at `stop`, in order; pieces of a nanosecond or
    // less are left out.
    std::vector<std::pair<double, double>> recordedSegments(double from, double to, double stop) const;

    bool operator==(const CaptureTimeline&) const = default;

private:
    double effective(double host) const { return start && host < *start ? *start : host; }
};

} // namespace vorlen
