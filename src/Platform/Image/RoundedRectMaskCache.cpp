#include "Platform/Image/RoundedRectMaskCache.h"

#include <cmath>
#include <functional>

namespace vorlen {

namespace {

constexpr double kSteps = 64.0;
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

RoundedRectMaskCache::RoundedRectMaskCache(qsizetype byteBudget) : byteBudget_(std::max<qsizetype>(byteBudget, 0)) {}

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
    {
        const std::scoped_lock lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            ++hits_;
            recent_.splice(recent_.begin(), recent_, found->second);
            RoundedRectMask hit = found->second->mask;
            hit.origin += shift;
            return hit;
        }
        ++misses_;
    }
    const QRectF rounded(fractionX / kSteps, fractionY / kSteps, key.width / kSteps, key.height / kSteps);
    RoundedRectMask made = roundedRectMask(rounded, key.radius / kSteps);
    if (made.isEmpty()) {
        return made;
    }
    const qsizetype bytes = made.coverage.sizeInBytes();
    if (bytes <= byteBudget_) {
        const std::scoped_lock lock(mutex_);
        storeLocked(Entry{key, made, bytes});
    }
    made.origin += shift;
    return made;
}

void RoundedRectMaskCache::storeLocked(Entry entry)
{
    if (const auto found = index_.find(entry.key); found != index_.end()) {
        bytes_ -= found->second->bytes;
        recent_.erase(found->second);
        index_.erase(found);
    }
    bytes_ += entry.bytes;
    recent_.push_front(std::move(entry));
    index_[recent_.front().key] = recent_.begin();
    while (bytes_ > byteBudget_ && !recent_.empty()) {
        bytes_ -= recent_.back().bytes;
        index_.erase(recent_.back().key);
        recent_.pop_back();
    }
}

RoundedRectMaskCache::Stats RoundedRectMaskCache::stats() const
{
    const std::scoped_lock lock(mutex_);
    return Stats{hits_, misses_, bytes_, int(recent_.size())};
}

void RoundedRectMaskCache::clear()
{
    const std::scoped_lock lock(mutex_);
    recent_.clear();
    index_.clear();
    bytes_ = 0;
    hits_ = 0;
    misses_ = 0;
}

} // namespace vorlen
