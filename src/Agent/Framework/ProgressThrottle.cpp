/*
 * Turns progress fractions into yes-or-no answers by comparing whole percents and storing the new
 * one under a single lock, so two threads cannot both claim the same change.
 */
#include "Agent/Framework/ProgressThrottle.h"

#include <cmath>

namespace vorlen {

bool ProgressThrottle::shouldReport(double fraction)
{
    const std::optional<int> percent = percentOf(fraction);
    if (!percent) {
        return false;
    }
    const std::lock_guard guard(lock_);
    if (*percent == last_) {
        return false;
    }
    last_ = *percent;
    return true;
}

std::optional<int> ProgressThrottle::percentOf(double fraction)
{
    if (!std::isfinite(fraction)) {
        return std::nullopt;
    }
    const double scaled = std::trunc(fraction * 100);
    // Limited before the cast, because converting a double beyond int's range is undefined; 0.425
    // gives 42.5 and then 42.
    return scaled > 1e6 ? 1000000 : scaled < -1e6 ? -1000000 : static_cast<int>(scaled);
}

} // namespace vorlen
