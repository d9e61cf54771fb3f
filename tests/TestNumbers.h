#pragma once

// The values that are not numbers, which many tests feed in to check they are refused or ignored.

#include <limits>

namespace vorlen {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace vorlen
