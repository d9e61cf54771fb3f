#pragma once

#include <cstdint>
#include <set>

// The windows of this program's own recording chrome (floating panels, the teleprompter), which display captures
// leave out. A panel adds its window when it appears and removes it when it closes.
// Thread: any thread, locked inside.
namespace vorlen::CaptureExclusions {

// Ignores numbers below 1 (a window not yet made).
void add(std::int64_t windowNumber);
void remove(std::int64_t windowNumber);
std::set<std::uint32_t> windowNumbers();
void resetForTesting();

} // namespace vorlen::CaptureExclusions
