#pragma once

#include "Base/JSONValue.h"

#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The facts that turn host time into recording time for one take: when its first recorded instant was and when
// each pause began and ended.
//
// Host time: seconds of CLOCK_MONOTONIC (capture timestamps, input events, HostClock). Recording time: seconds since
// `start` with every pause removed, the clock of the screen movie and of events.json.
//
// Only the last pause can be open, and a closed pause never ends before it began. A pause may be begun before
// `start` is set; every computation uses each pause's effective bounds (its start and end raised to `start`), so a
// pause lying wholly before `start` counts for nothing. Nothing is ever removed from `pauses`.
// Thread: a plain value; the owner that shares it guards it (the screen writer under its state lock).
struct CaptureTimeline {
    struct Pause {
        double start = 0;
        // Absent while the pause is open.
        std::optional<double> end;

        bool operator==(const Pause&) const = default;
    };

    // Host time of the first recorded instant; absent until set.
    std::optional<double> start;
    // In the order they were begun.
    std::vector<Pause> pauses;

    CaptureTimeline() = default;
    explicit CaptureTimeline(std::optional<double> start) : start(start) {}

    bool operator==(const CaptureTimeline&) const = default;

    // Sets `start` only while it is absent; a second call changes nothing.
    void setStart(double hostSeconds);
    // Begins a pause, unless one is open already (the second request is ignored).
    void pause(double hostSeconds);
    // Ends the open pause at max(hostSeconds, its start); without an open pause nothing happens.
    void resume(double hostSeconds);
    bool isPaused() const;

    // The recording time of a host instant; absent without `start`, before it, for NaN, and inside a pause (from a
    // pause's effective start, inclusive, to its effective end, exclusive).
    std::optional<double> timelineTime(double hostSeconds) const;
    // Like timelineTime(), never absent: 0 without `start` or before it; an instant inside a pause maps to the
    // recording time at which that pause sits.
    double clampedTimelineTime(double hostSeconds) const;
    // Length of the closed pauses whose effective end is at or before the instant; 0 without `start`.
    double pausedDuration(double hostSeconds) const;
    // Recorded seconds from `start` up to the instant; an open pause stops the clock at its start.
    double duration(double hostSeconds) const;
    // Recording times at which the recording continues after each closed pause that lies after `start`, in pause
    // order; a pause before or exactly at the first recorded instant gives none.
    std::vector<double> resumeTimes() const;
    // The recorded parts of the host interval [from, min(to, stop)] as (start, end) host pairs in ascending order,
    // pieces of a nanosecond or less dropped. Empty without `start`.
    std::vector<std::pair<double, double>> recordedSegments(double from, double to, double stop) const;

    // {"start": number or null, "pauses": [{"start": number, "end": number or null}]}; for the take's manifest.
    JSONValue toJSON() const;
    // The inverse of toJSON(); missing or mistyped values read as absent or are skipped, so an old or damaged
    // manifest still yields a usable timeline.
    static CaptureTimeline fromJSON(const JSONValue& value);

private:
    double effective(double hostSeconds) const;
    double pausedBefore(double hostSeconds) const;
    // The first pause containing the instant, as its effective start; absent when none does.
    std::optional<double> containingPauseStart(double hostSeconds) const;
};

} // namespace vorlen
