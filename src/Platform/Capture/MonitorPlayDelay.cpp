#include "Platform/Capture/MonitorPlayDelay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlen {

namespace {

constexpr double kMonitorDelayWindowSeconds = 1.0;
constexpr double kMonitorDelayMaxSeconds = 0.25;
constexpr std::size_t kMonitorDelaySettledReadings = 16;

} // namespace

double MonitorTimingReport::playOriginHost(int sampleRate) const
{
    // The sample handed over last plus what waits in the source is rendered now; it plays one sink latency later.
    return reportHost + sinkSeconds - sourceSeconds - double(writtenFrames) / sampleRate;
}

void MonitorPlayDelay::add(double serverOriginHost, double stampOriginHost, double readingHost)
{
    const double delay = serverOriginHost - stampOriginHost;
    if (!std::isfinite(delay) || std::abs(delay) >= kMonitorDelayMaxSeconds) {
        return;
    }
    readings_.push_back(Reading{readingHost, serverOriginHost});
    while (readingHost - readings_.front().readingHost >= kMonitorDelayWindowSeconds) {
        readings_.pop_front();
    }
    std::vector<double> sorted;
    sorted.reserve(readings_.size());
    for (const Reading& reading : readings_) {
        sorted.push_back(reading.serverOriginHost);
    }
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
