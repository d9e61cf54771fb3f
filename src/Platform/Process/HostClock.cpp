/*
 * Reads CLOCK_MONOTONIC as seconds in a double and sleeps to a point on the same clock.
 */
#include "Platform/Process/HostClock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace vorlen {

double hostTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void sleepUntilHostTime(double hostSeconds)
{
    if (!std::isfinite(hostSeconds) || hostSeconds <= 0) {
        return;
    }
    timespec until{};
    until.tv_sec = time_t(std::floor(hostSeconds));
    until.tv_nsec = long((hostSeconds - std::floor(hostSeconds)) * 1e9);
    // The deadline is absolute, so starting again after a signal does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace vorlen
