#include "Agent/Framework/ProgressThrottle.h"

#include <cmath>

namespace vorlen {

bool ProgressThrottle::shouldReport(double fraction)
{
    if (!std::isfinite(fraction)) {
        return false;
    }
    const double scaled = std::trunc(fraction * 100);
    const int percent = scaled > 1e6 ? 1000000 : scaled < -1e6 ? -1000000 : static_cast<int>(scaled);
    const std::lock_guard guard(lock_);
    if (percent == last_) {
        return false;
    }
    last_ = percent;
    return true;
}

} // namespace vorlen
