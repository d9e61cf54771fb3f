#pragma once

#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// One planned flash and click of the sync probe. Times are host seconds.
struct ProbeEvent {
    double planned = 0;
    // On a capture frame time, or halfway between two.
    bool onGrid = true;
    // The display refresh chosen for the flash (the click is aimed at it too); 0 until scheduled.
    double target = 0;
    // The refresh at which the flash window actually turned white.
    std::optional<double> shown;
    // How far from `target` the sound server played the click by its own timing reports (positive: late); absent
    // when it never said.
    std::optional<double> soundOffBy;

    bool operator==(const ProbeEvent&) const = default;
};

// Which refresh each probe event flashes on, decided one display refresh at a time: an event due within 300 ms is
// scheduled k refreshes ahead (k = round((planned − T) / period), at least 1), moved up to seven refreshes later to
// land within a quarter frame of the capture grid (or of a half-frame point for an off-grid event); it is shown on
// the refresh whose time is within half a period of its target; the window turns black again two capture frames
// later. An event is scheduled once and shown at most once; one missed refresh means never shown.
//
//   unscheduled (target 0) ──tick──▶ scheduled (click queued) ──tick on its refresh──▶ shown
//
// Thread: one thread (the probe's display timer).
class AVSyncSchedule {
public:
    explicit AVSyncSchedule(int captureFPS);

    // What one refresh asks of the probe.
    struct Tick {
        // Host times to play the click at, one per event scheduled on this refresh.
        std::vector<double> clicksAt;
        // true: paint white now; false: paint black now; absent: leave the window as it is.
        std::optional<bool> paintWhite;
    };
    // One refresh: `now` is the time of the refresh just shown, `next` the time the frame being prepared will show
    // (the period is their difference, never below 4 ms).
    Tick tick(double now, double next);

    double flashLength() const { return flashLength_; }
    std::optional<double> whiteUntil() const { return whiteUntil_; }

    // Set by the test before the events fall due.
    std::vector<ProbeEvent> events;
    // Host time of the capture frame grid's origin (the first captured frame).
    std::optional<double> gridOrigin;

private:
    double flashLength_;
    std::optional<double> whiteUntil_;
};

// The sync test's twelve events from the capture origin: two batches of six, 0.5 s apart, the first at origin + 0.8,
// the second 3.0 s later (4.3 s with a pause, so it starts 0.5 s after the resume); the third and sixth of each
// batch off the grid. A run of `seconds` longer than that adds one event on the grid every 30 s after them.
std::vector<ProbeEvent> plannedSyncEvents(double origin, bool pause, double seconds = 0);
// Host times of the pause, resume and stop of the sync test.
struct SyncTimes {
    double pauseAt = 0;
    double resumeAt = 0;
    double stopAt = 0;
};
SyncTimes plannedSyncTimes(double origin, bool pause, double seconds = 0);

} // namespace vorlen::CaptureSelfTest
