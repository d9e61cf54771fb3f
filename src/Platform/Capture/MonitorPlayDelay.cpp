#include "Platform/Capture/MonitorPlayDelay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlen {

namespace {

// About a tenth of a second of a monitor's small buffers.
constexpr std::size_t kMonitorDelayReadings = 64;
constexpr double kMonitorDelayMaxSeconds = 0.25;
constexpr std::size_t kMonitorDelaySettledReadings = 16;

} // namespace

void MonitorPlayDelay::add(double serverOriginHost, double stampOriginHost)
{
    const double delay = serverOriginHost - stampOriginHost;
    if (!std::isfinite(delay) || std::abs(delay) >= kMonitorDelayMaxSeconds) {
        return;
    }
    readings_.push_back(serverOriginHost);
    if (readings_.size() > kMonitorDelayReadings) {
        readings_.pop_front();
    }
    std::vector<double> sorted(readings_.begin(), readings_.end());
    const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    seconds_ = *middle - stampOriginHost;
}

bool MonitorPlayDelay::isSettled() const
{
    return readings_.size() >= kMonitorDelaySettledReadings;
}

void MonitorPlayDelay::reset()
{
    readings_.clear();
    seconds_ = 0;
}

} // namespace vorlen
