#include "Editor/Timeline/TimelineScale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorlen::TimelineScale {

double clamped(double pixels)
{
    if (std::isnan(pixels)) {
        return kMinPixelsPerSecond;
    }
    return std::min(std::max(pixels, kMinPixelsPerSecond), kMaxPixelsPerSecond);
}

double contentWidth(double visibleWidth, double duration, double pixelsPerSecond)
{
    return std::max(visibleWidth, duration * pixelsPerSecond + kTrailingRoom);
}

std::optional<double> fitScale(double visibleWidth, double duration)
{
    if (!(duration > 0)) {
        return std::nullopt;
    }
    return clamped((visibleWidth - kFitMargin) / duration);
}

double anchoredOffset(double oldScale, double newScale, std::optional<double> anchor, double offset,
                      double visibleWidth, double playhead)
{
    double a = visibleWidth * 0.5;
    if (anchor) {
        a = *anchor;
    } else {
        const double p = oldScale * playhead - offset;
        if (p >= 0 && p <= visibleWidth) {
            a = p;
        }
    }
    return std::max(newScale * ((a + offset) / oldScale) - a, 0.0);
}

std::optional<double> followOffset(double seconds, double pixelsPerSecond, double offset, double visibleWidth)
{
    const double x = seconds * pixelsPerSecond;
    if (x > offset + visibleWidth - kFollowMargin || x < offset) {
        return std::max(0.0, x - kFollowLead);
    }
    return std::nullopt;
}

double rulerStep(double pixelsPerSecond)
{
    constexpr std::array<double, 13> kSteps{0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    constexpr double kMinimumLabelSpacing = 70;
    for (const double step : kSteps) {
        if (pixelsPerSecond * step >= kMinimumLabelSpacing) {
            return step;
        }
    }
    return 900;
}

QString rulerLabel(double seconds, double step)
{
    if (step >= 1) {
        const auto whole = static_cast<long long>(seconds);
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    const auto minutes = static_cast<long long>(seconds / 60);
    const double rest = std::fmod(seconds, 60.0);
    // Quarter seconds need hundredths: rounded to tenths, 0.25 and 0.75 would read as 0.3 and 0.8.
    const int digits = std::abs(step * 10 - std::round(step * 10)) > 1e-6 ? 2 : 1;
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 3 + digits, 'f', digits, QLatin1Char('0'));
}

std::optional<double> wheelFactor(double delta, bool precise)
{
    if (delta == 0 || std::isnan(delta)) {
        return std::nullopt;
    }
    const double k = precise ? 0.012 : 0.12;
    return std::exp(std::min(std::max(delta, -40.0), 40.0) * k);
}

} // namespace vorlen::TimelineScale
