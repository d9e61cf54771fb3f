#include "Services/Recording/CaptureTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

void CaptureTimeline::setStart(double host)
{
    if (!start) {
        start = host;
    }
}

void CaptureTimeline::pause(double host)
{
    if (!isPaused()) {
        pauses.push_back(Pause{host, std::nullopt});
    }
}

void CaptureTimeline::resume(double host)
{
    if (isPaused()) {
        pauses.back().end = std::max(host, pauses.back().start);
    }
}

bool CaptureTimeline::isPaused() const
{
    return !pauses.empty() && !pauses.back().end;
}

double CaptureTimeline::pausedDuration(double host) const
{
    if (!start) {
        return 0;
    }
    double paused = 0;
    for (const Pause& pause : pauses) {
        if (pause.end) {
            const double pauseStart = effective(pause.start);
            const double pauseEnd = effective(*pause.end);
            if (pauseEnd <= host) {
                paused += std::max(0.0, pauseEnd - pauseStart);
            }
        }
    }
    return paused;
}

std::optional<double> CaptureTimeline::timelineTime(double host) const
{
    if (!start || !(host >= *start)) {
        return std::nullopt;
    }
    for (const Pause& pause : pauses) {
        if (effective(pause.start) <= host && (!pause.end || host < effective(*pause.end))) {
            return std::nullopt;
        }
    }
    return host - *start - pausedDuration(host);
}

double CaptureTimeline::clampedTimelineTime(double host) const
{
    if (!start) {
        return 0;
    }
    if (const auto time = timelineTime(host)) {
        return *time;
    }
    if (host < *start) {
        return 0;
    }
    for (const Pause& pause : pauses) {
        const double pauseStart = effective(pause.start);
        if (pauseStart <= host && (!pause.end || host < effective(*pause.end))) {
            return pauseStart - *start - pausedDuration(pauseStart);
        }
    }
    return 0;
}

double CaptureTimeline::duration(double host) const
{
    if (!start || host <= *start) {
        return 0;
    }
    double paused = 0;
    for (const Pause& pause : pauses) {
        const double pauseStart = effective(pause.start);
        const double end = pause.end ? std::min(effective(*pause.end), host) : host;
        if (pauseStart < end) {
            paused += end - pauseStart;
        }
    }
    return std::max(0.0, host - *start - paused);
}

std::vector<double> CaptureTimeline::resumeTimes() const
{
    std::vector<double> times;
    if (!start) {
        return times;
    }
    for (const Pause& pause : pauses) {
        if (pause.end && effective(*pause.end) > *start) {
            const double pauseStart = effective(pause.start);
            const double time = (pauseStart - *start) - pausedDuration(pauseStart);
            if (time > 0) {
                times.push_back(time);
            }
        }
    }
    return times;
}

std::vector<std::pair<double, double>> CaptureTimeline::recordedSegments(double from, double to, double stop) const
{
    std::vector<std::pair<double, double>> segments;
    if (!start) {
        return segments;
    }
    const double low = std::max(from, *start);
    const double high = std::min(to, stop);
    if (!(low < high)) {
        return segments;
    }
    segments.emplace_back(low, high);
    for (const Pause& pause : pauses) {
        const double pauseStart = effective(pause.start);
        const double pauseEnd = pause.end ? effective(*pause.end) : std::numeric_limits<double>::infinity();
        std::vector<std::pair<double, double>> next;
        for (const auto& [x, y] : segments) {
            if (x < pauseEnd && pauseStart < y) {
                if (x < pauseStart) {
                    next.emplace_back(x, pauseStart);
                }
                if (pauseEnd < y) {
                    next.emplace_back(pauseEnd, y);
                }
            } else {
                next.emplace_back(x, y);
            }
        }
        segments = std::move(next);
    }
    std::erase_if(segments, [](const auto& segment) { return !(segment.second - segment.first > 1e-9); });
    return segments;
}

} // namespace vorlen
