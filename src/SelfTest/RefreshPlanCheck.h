#pragma once

#include "SelfTest/SelfTestReport.h"

#include <cstdint>
#include <vector>

namespace vorlen {
class DisplayModes;
}

namespace vorlen::CaptureSelfTest {

// The "refresh" report: for each display, what the refresh-rate matcher would do for `fps` (without switching
// anything), and whether that is consistent: no switch when the current rate already fits, and a switch only to a
// fitting rate at the same pixel size. A display whose mode cannot be read gets a value line but no check.
// Thread: main thread; asks the display server.
SimpleReport refreshPlan(std::int64_t fps, const std::vector<std::uint32_t>& displayIDs, DisplayModes& modes);

// The "refresh" report of the X server `display` (empty: the environment's): refreshPlan() over its displays. A
// server whose display modes cannot be read or switched (no RandR) fails the check "display modes", naming why:
// the matcher could not work there.
SimpleReport refreshReport(std::int64_t fps, const QString& display);

} // namespace vorlen::CaptureSelfTest
