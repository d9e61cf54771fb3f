#pragma once

#include <QString>

namespace vorlen {

// The display form of a time: "m:ss" or, with `centis`, "m:ss.cc" (hundredths cut, never rounded up into the
// next second); minutes keep counting past 59. Negative and NaN times read as 0; huge ones are held at 1e12 s.
// Hundredths are cut from the fraction as the double holds it, without slack: 0.29 s reads 0:00.28.
// Thread: pure; any thread.
QString formatTime(double seconds, bool centis);

} // namespace vorlen
