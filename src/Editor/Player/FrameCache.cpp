/*
 * Keeps drawn frames within a byte budget and drops the least recently used first. A map finds
 * frames by index, a list holds their order of use, and each map entry keeps an iterator to its
 * place in the list; the two and the byte count must change together. The methods ending in Locked
 * expect the caller to hold the mutex, which cannot be locked twice.
 */
#include "Editor/Player/FrameCache.h"

#include <algorithm>

namespace vorlen {

FrameCache::FrameCache(qsizetype byteBudget) : byteBudget_(byteBudget) {}

void FrameCache::store(std::int64_t frameIndex, QImage image, bool isFullSize, qsizetype mostBytes)
{
    const qsizetype cost = image.sizeInBytes();
    const qsizetype budget = std::min(byteBudget_, mostBytes);
    // A frame too large for the budget is turned away here, so the trim at the end cannot drop the
    // frame just stored.
    if (image.isNull() || cost > budget) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    if (const auto found = frames_.find(frameIndex); found != frames_.end()) {
        if (found->second.isFullSize && !isFullSize) {
            // splice moves the list node without invalidating the stored iterator.
            recent_.splice(recent_.begin(), recent_, found->second.recent);
            return;
        }
        removeLocked(found);
    }
    recent_.push_front(frameIndex);
    frames_.emplace(frameIndex, Held{std::move(image), isFullSize, recent_.begin()});
    bytes_ += cost;
    trimLocked(budget);
}

void FrameCache::trim(qsizetype mostBytes)
{
    const std::scoped_lock lock(mutex_);
    trimLocked(mostBytes);
}

void FrameCache::trimLocked(qsizetype mostBytes)
{
    while (bytes_ > mostBytes && !recent_.empty()) {
        removeLocked(frames_.find(recent_.back()));
    }
}

std::optional<QImage> FrameCache::exact(std::int64_t frameIndex)
{
    const std::scoped_lock lock(mutex_);
    const auto found = frames_.find(frameIndex);
    if (found == frames_.end() || !found->second.isFullSize) {
        return std::nullopt;
    }
    recent_.splice(recent_.begin(), recent_, found->second.recent);
    return found->second.image;
}

std::optional<FrameCache::Entry> FrameCache::nearest(std::int64_t frameIndex, std::int64_t maxDistance)
{
    const std::scoped_lock lock(mutex_);
    if (frames_.empty()) {
        return std::nullopt;
    }
    auto after = frames_.lower_bound(frameIndex);
    auto best = frames_.end();
    if (after != frames_.end()) {
        best = after;
    }
    if (after != frames_.begin()) {
        const auto before = std::prev(after);
        // With frames 10 and 14 held, a request for 12 is a tie and gives 10; a maxDistance of 1
        // would give nothing.
        if (best == frames_.end() || frameIndex - before->first <= best->first - frameIndex) {
            best = before;
        }
    }
    if (best == frames_.end() || std::abs(best->first - frameIndex) > maxDistance) {
        return std::nullopt;
    }
    recent_.splice(recent_.begin(), recent_, best->second.recent);
    return Entry{best->first, best->second.image, best->second.isFullSize};
}

void FrameCache::clear()
{
    const std::scoped_lock lock(mutex_);
    frames_.clear();
    recent_.clear();
    bytes_ = 0;
}

qsizetype FrameCache::bytes() const
{
    const std::scoped_lock lock(mutex_);
    return bytes_;
}

void FrameCache::removeLocked(std::map<std::int64_t, Held>::iterator found)
{
    // The size and the list position are read from the entry, so it is erased last.
    bytes_ -= found->second.image.sizeInBytes();
    recent_.erase(found->second.recent);
    frames_.erase(found);
}

} // namespace vorlen
