/*
 * Snaps a rectangle's position, size and radius to 1/64 pixel and looks the mask up by size,
 * radius and the fractional part of the position. The whole-pixel part stays out of the key and is
 * added to the origin of the returned mask, on a hit and after a fresh render alike.
 */
#include "Platform/Image/RoundedRectMaskCache.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vorlen {

namespace {

constexpr double kSteps = 64.0;
// At 64 steps per pixel this bound stays far inside qint64, and the whole-pixel part fits the int
// of a QPoint.
constexpr double kLargestCoordinate = 1e9;

bool isUsable(double value)
{
    return std::isfinite(value) && std::abs(value) < kLargestCoordinate;
}

qint64 steps(double value)
{
    return qint64(std::llround(value * kSteps));
}

// Whole pixels and remaining 1/64 steps of a position in steps, the remainder in 0…63.
std::pair<qint64, int> split(qint64 position)
{
    // Integer division truncates towards zero, so negative positions are rounded down by hand: −70
    // gives whole −2 and remainder 58.
    const qint64 whole = position >= 0 ? position / 64 : -((-position + 63) / 64);
    return {whole, int(position - whole * 64)};
}

} // namespace

size_t RoundedRectMaskCache::KeyHash::operator()(const Key& key) const noexcept
{
    size_t hash = std::hash<qint64>()(key.width);
    const auto mix = [&hash](qint64 value) {
        hash ^= std::hash<qint64>()(value) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    };
    mix(key.height);
    mix(key.radius);
    mix(key.fractionX);
    mix(key.fractionY);
    return hash;
}

RoundedRectMaskCache::RoundedRectMaskCache(qsizetype byteBudget) : masks_(std::max<qsizetype>(byteBudget, 0)) {}

RoundedRectMask RoundedRectMaskCache::mask(const QRectF& rect, double radius)
{
    if (!isUsable(rect.x()) || !isUsable(rect.y()) || !isUsable(rect.width()) || !isUsable(rect.height())) {
        return {};
    }
    const auto [wholeX, fractionX] = split(steps(rect.x()));
    const auto [wholeY, fractionY] = split(steps(rect.y()));
    const Key key{steps(rect.width()), steps(rect.height()), std::isfinite(radius) ? steps(std::max(radius, 0.0)) : 0,
                  fractionX, fractionY};
    const QPoint shift{int(wholeX), int(wholeY)};
    if (std::optional<RoundedRectMask> hit = masks_.find(key)) {
        hit->origin += shift;
        return *hit;
    }
    const QRectF rounded(fractionX / kSteps, fractionY / kSteps, key.width / kSteps, key.height / kSteps);
    RoundedRectMask made = roundedRectMask(rounded, key.radius / kSteps);
    // Refused shapes are not stored. A width of 0.005 pixel, for example, rounds to 0 steps and
    // ends here.
    if (made.isEmpty()) {
        return made;
    }
    // Stored before the shift; otherwise a later hit would add its own shift to this one.
    masks_.store(key, made);
    made.origin += shift;
    return made;
}

RoundedRectMaskCache::Stats RoundedRectMaskCache::stats() const
{
    return masks_.stats();
}

void RoundedRectMaskCache::clear()
{
    masks_.clear();
}

} // namespace vorlen
