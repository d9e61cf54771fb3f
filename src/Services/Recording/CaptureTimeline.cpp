#include "Services/Recording/CaptureTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

constexpr double kShortestSegment = 1e-9;

} // namespace

void CaptureTimeline::setStart(double hostSeconds)
{
    if (!start) {
        start = hostSeconds;
    }
}

void CaptureTimeline::pause(double hostSeconds)
{
    if (isPaused()) {
        return;
    }
    pauses.push_back(Pause{hostSeconds, std::nullopt});
}

void CaptureTimeline::resume(double hostSeconds)
{
    if (!isPaused()) {
        return;
    }
    Pause& last = pauses.back();
    last.end = std::max(hostSeconds, last.start);
}

bool CaptureTimeline::isPaused() const
{
    return !pauses.empty() && !pauses.back().end;
}

double CaptureTimeline::effective(double hostSeconds) const
{
    return std::max(hostSeconds, *start);
}

double CaptureTimeline::pausedBefore(double hostSeconds) const
{
    double sum = 0;
    for (const Pause& pause : pauses) {
        if (!pause.end) {
            continue;
        }
        const double pauseEnd = effective(*pause.end);
        if (pauseEnd <= hostSeconds) {
            sum += std::max(0.0, pauseEnd - effective(pause.start));
        }
    }
    return sum;
}

std::optional<double> CaptureTimeline::containingPauseStart(double hostSeconds) const
{
    for (const Pause& pause : pauses) {
        const double pauseStart = effective(pause.start);
        if (pauseStart <= hostSeconds && (!pause.end || hostSeconds < effective(*pause.end))) {
            return pauseStart;
        }
    }
    return std::nullopt;
}

std::optional<double> CaptureTimeline::timelineTime(double hostSeconds) const
{
    // The negated comparison also turns NaN away.
    if (!start || !(hostSeconds >= *start)) {
        return std::nullopt;
    }
    if (containingPauseStart(hostSeconds)) {
        return std::nullopt;
    }
    return hostSeconds - *start - pausedBefore(hostSeconds);
}

double CaptureTimeline::clampedTimelineTime(double hostSeconds) const
{
    if (!start) {
        return 0;
    }
    if (const std::optional<double> time = timelineTime(hostSeconds)) {
        return *time;
    }
    if (!(hostSeconds >= *start)) {
        return 0;
    }
    if (const std::optional<double> pauseStart = containingPauseStart(hostSeconds)) {
        return *pauseStart - *start - pausedBefore(*pauseStart);
    }
    return 0;
}

double CaptureTimeline::pausedDuration(double hostSeconds) const
{
    return start ? pausedBefore(hostSeconds) : 0;
}

double CaptureTimeline::duration(double hostSeconds) const
{
    if (!start || hostSeconds <= *start) {
        return 0;
    }
    double paused = 0;
    for (const Pause& pause : pauses) {
        const double pauseStart = effective(pause.start);
        const double pauseEnd = pause.end ? std::min(effective(*pause.end), hostSeconds) : hostSeconds;
        if (pauseStart < pauseEnd) {
            paused += pauseEnd - pauseStart;
        }
    }
    return std::max(0.0, hostSeconds - *start - paused);
}

std::vector<double> CaptureTimeline::resumeTimes() const
{
    std::vector<double> times;
    if (!start) {
        return times;
    }
    for (const Pause& pause : pauses) {
        if (!pause.end || !(effective(*pause.end) > *start)) {
            continue;
        }
        const double pauseStart = effective(pause.start);
        const double time = (pauseStart - *start) - pausedBefore(pauseStart);
        if (time > 0) {
            times.push_back(time);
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
        std::vector<std::pair<double, double>> cut;
        cut.reserve(segments.size() + 1);
        for (const auto& [x, y] : segments) {
            if (!(x < pauseEnd && pauseStart < y)) {
                cut.emplace_back(x, y);
                continue;
            }
            if (x < pauseStart) {
                cut.emplace_back(x, pauseStart);
            }
            if (pauseEnd < y) {
                cut.emplace_back(pauseEnd, y);
            }
        }
        segments = std::move(cut);
    }
    std::erase_if(segments, [](const auto& segment) { return !(segment.second - segment.first > kShortestSegment); });
    return segments;
}

JSONValue CaptureTimeline::toJSON() const
{
    JSONValue::Array list;
    for (const Pause& pause : pauses) {
        list.push_back(JSONValue::object({{QStringLiteral("start"), pause.start},
                                          {QStringLiteral("end"), pause.end ? JSONValue(*pause.end) : JSONValue()}}));
    }
    return JSONValue::object(
        {{QStringLiteral("start"), start ? JSONValue(*start) : JSONValue()}, {QStringLiteral("pauses"), list}});
}

CaptureTimeline CaptureTimeline::fromJSON(const JSONValue& value)
{
    CaptureTimeline timeline;
    if (const JSONValue* startValue = value["start"]) {
        timeline.start = startValue->doubleValue();
    }
    const JSONValue* list = value["pauses"];
    if (!list || !list->arrayValue()) {
        return timeline;
    }
    for (const JSONValue& item : *list->arrayValue()) {
        const JSONValue* pauseStart = item["start"];
        const std::optional<double> begin = pauseStart ? pauseStart->doubleValue() : std::nullopt;
        if (!begin || !std::isfinite(*begin)) {
            continue;
        }
        // Only the last pause may stay open; an earlier one without an end closes where it began.
        if (timeline.isPaused()) {
            timeline.resume(timeline.pauses.back().start);
        }
        const JSONValue* pauseEnd = item["end"];
        std::optional<double> end = pauseEnd ? pauseEnd->doubleValue() : std::nullopt;
        if (end) {
            end = std::max(*end, *begin);
        }
        timeline.pauses.push_back(Pause{*begin, end});
    }
    return timeline;
}

} // namespace vorlen
