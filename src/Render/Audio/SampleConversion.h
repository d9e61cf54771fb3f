#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlen {

// Float samples (full scale ±1) to signed 16-bit. Samples beyond full scale saturate at −32768 and 32767 instead of
// wrapping round; NaN becomes 0.
// Thread: pure functions; any thread.
std::int16_t sampleToInt16(float sample);

// Interleaves two channels of equal length into `into` (left, right, left, ...), converting as above. Converts
// min(left.size(), right.size(), into.size() / 2) frames and returns that count.
std::size_t interleaveToInt16(std::span<const float> left, std::span<const float> right, std::span<std::int16_t> into);

} // namespace vorlen
