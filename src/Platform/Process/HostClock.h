#pragma once

namespace vorlen {

// The host clock of capture: seconds of CLOCK_MONOTONIC, the clock of every capture timestamp (X11 and PulseAudio
// sources convert to it), of input events and of the take's timeline. It does not jump with the wall clock and
// stops while the machine sleeps.
// Thread: any.
double hostTimeNow();

// Sleeps until the host clock reaches `hostSeconds` (returns at once when it has); resumes after signals.
void sleepUntilHostTime(double hostSeconds);

} // namespace vorlen
