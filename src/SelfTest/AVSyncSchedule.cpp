/*
 * Lays out the sync test's events and the pause, resume and stop times around them, then turns
 * display refreshes into click times and white or black paints. The caller stores the planned
 * events and the grid origin in the schedule before they fall due, then calls tick() once per
 * refresh. A tick schedules due events first, shows at most one, and ends a flash only when it
 * showed none.
 */
#include "SelfTest/AVSyncSchedule.h"

#include <algorithm>
#include <cmath>

namespace vorlen::CaptureSelfTest {

namespace {

constexpr double kScheduleAhead = 0.3;
constexpr double kMinimumPeriod = 0.004;
constexpr int kGridCandidates = 8;

constexpr double kLeadIn = 0.8;
constexpr double kFlashSpacing = 0.5;
constexpr int kFlashesPerBatch = 6;
constexpr double kSecondBatchOffset = 3.0;
// The pause begins 0.2 s before the second batch's usual start, lasts 1.0 s and leaves 0.5 s
// before the batch. From origin 0 that is pause 3.6, resume 4.6, second batch 5.1.
constexpr double kPauseAllowance = -0.2 + 1.0 + 0.5;
constexpr double kTail = 3.3;
// The take runs on this long after its last event.
constexpr double kLastEventTail = kTail - kFlashSpacing * (kFlashesPerBatch - 1);
// A longer run adds one event this often after the two batches, to show drift between the tracks.
constexpr double kLongRunSpacing = 30.0;

} // namespace

AVSyncSchedule::AVSyncSchedule(int captureFPS) : flashLength_(1.0 / std::max(captureFPS, 1)) {}

AVSyncSchedule::Tick AVSyncSchedule::tick(double now, double next)
{
    Tick tick;
    const double t = next;
    const double period = std::max(next - now, kMinimumPeriod);
    for (ProbeEvent& event : events) {
        if (event.target != 0 || !(event.planned - t < kScheduleAhead)) {
            continue;
        }
        const auto k = std::max<long long>(std::llround((event.planned - t) / period), 1);
        long long chosen = k;
        if (gridOrigin) {
            const double wanted = event.onGrid ? 0.0 : 0.5;
            for (long long j = k; j < k + kGridCandidates; ++j) {
                // With a 60 Hz display and 30 fps capture, x grows by 0.5 per refresh: for an
                // on-grid event 3.5 is refused and the next, 4.0, taken. If no candidate fits, k
                // stands.
                const double x = (t + period * double(j) - *gridOrigin) / flashLength_;
                const double d = std::abs(x - std::floor(x) - wanted);
                if (d < 0.25 || d > 0.75) {
                    chosen = j;
                    break;
                }
            }
        }
        event.target = t + period * double(chosen);
        tick.clicksAt.push_back(event.target);
    }
    for (ProbeEvent& event : events) {
        if (event.target > 0 && !event.shown && std::abs(event.target - t) < period * 0.5) {
            event.shown = t;
            // Half a period early, so that a slightly early refresh still ends the flash: at 60 Hz
            // and 30 fps the deadline is 58.3 ms, met by the refresh at 66.7 but not by the one at
            // 50.
            whiteUntil_ = t + 2 * flashLength_ - period * 0.5;
            tick.paintWhite = true;
            return tick;
        }
    }
    if (whiteUntil_ && *whiteUntil_ <= t) {
        whiteUntil_.reset();
        tick.paintWhite = false;
    }
    return tick;
}

std::vector<ProbeEvent> plannedSyncEvents(double origin, bool pause, double seconds)
{
    std::vector<ProbeEvent> events;
    for (int batch = 0; batch < 2; ++batch) {
        const double batchStart =
            origin + kLeadIn + (batch == 0 ? 0.0 : kSecondBatchOffset + (pause ? kPauseAllowance : 0.0));
        for (int i = 0; i < kFlashesPerBatch; ++i) {
            events.push_back(ProbeEvent{batchStart + kFlashSpacing * i, i % 3 != 2, 0, std::nullopt});
        }
    }
    // From origin 0 without a pause the second batch ends at 6.3, so the first extra event, at
    // 36.3, needs a run of about 37.1 s.
    for (double at = events.back().planned + kLongRunSpacing; at + kLastEventTail <= origin + seconds;
         at += kLongRunSpacing) {
        events.push_back(ProbeEvent{at, true, 0, std::nullopt});
    }
    return events;
}

SyncTimes plannedSyncTimes(double origin, bool pause, double seconds)
{
    const double firstFlash = origin + kLeadIn;
    const double lastEvent = plannedSyncEvents(origin, pause, seconds).back().planned;
    return SyncTimes{firstFlash + kSecondBatchOffset - 0.2, firstFlash + kSecondBatchOffset - 0.2 + 1.0,
                     lastEvent + kLastEventTail};
}

} // namespace vorlen::CaptureSelfTest
