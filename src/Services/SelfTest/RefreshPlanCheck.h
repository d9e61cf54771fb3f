#pragma once

#include "Services/SelfTest/SelfTestReport.h"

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

} // namespace vorlen::CaptureSelfTest
