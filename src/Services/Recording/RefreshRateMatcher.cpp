#include "Services/Recording/RefreshRateMatcher.h"

#include <cmath>

namespace vorlen::RefreshRateMatcher {

namespace {

constexpr double kLowestQuotient = 0.9997;
constexpr double kQuotientTolerance = 0.0003;

bool sameSize(const Mode& a, const Mode& b)
{
    return a.width == b.width && a.height == b.height && a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight;
}

} // namespace

double effectiveRefresh(double refresh)
{
    return refresh > 0 ? refresh : 60.0;
}

bool isWholeMultiple(double refresh, std::int64_t fps)
{
    if (fps < 1) {
        return false;
    }
    const double quotient = effectiveRefresh(refresh) / static_cast<double>(fps);
    return quotient >= kLowestQuotient && std::abs(quotient - std::round(quotient)) < kQuotientTolerance;
}

std::optional<Mode> choose(const Mode& current, const std::vector<Mode>& available, std::int64_t fps)
{
    if (fps < 1 || isWholeMultiple(current.refresh, fps)) {
        return std::nullopt;
    }
    const double currentRefresh = effectiveRefresh(current.refresh);
    std::optional<Mode> best;
    for (const Mode& mode : available) {
        if (!sameSize(mode, current) || mode.id == current.id || !isWholeMultiple(mode.refresh, fps)) {
            continue;
        }
        if (!best) {
            best = mode;
            continue;
        }
        const double distance = std::abs(effectiveRefresh(mode.refresh) - currentRefresh);
        const double bestDistance = std::abs(effectiveRefresh(best->refresh) - currentRefresh);
        if (distance < bestDistance ||
            (distance == bestDistance && effectiveRefresh(mode.refresh) > effectiveRefresh(best->refresh))) {
            best = mode;
        }
    }
    return best;
}

Plan plan(const std::optional<Mode>& current, const std::vector<Mode>& available, std::int64_t fps)
{
    if (!current) {
        return Plan{};
    }
    return Plan{current, choose(*current, available, fps)};
}

} // namespace vorlen::RefreshRateMatcher
