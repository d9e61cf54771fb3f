#include "Render/ShadowCache.h"

namespace vorlen {

std::optional<QImage> ShadowCache::find(const QString& key) const
{
    const std::scoped_lock lock(mutex_);
    const auto found = images_.find(key);
    if (found == images_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void ShadowCache::store(const QString& key, const QImage& image, bool emptyWhenFull)
{
    const qsizetype cost = image.sizeInBytes();
    const std::scoped_lock lock(mutex_);
    if (const auto found = images_.find(key); found != images_.end()) {
        bytes_ -= found->second.sizeInBytes();
        images_.erase(found);
    }
    if (cost > byteBudget_) {
        return;
    }
    if ((emptyWhenFull && int(images_.size()) > kMaxEntries) || bytes_ + cost > byteBudget_) {
        images_.clear();
        bytes_ = 0;
    }
    images_.emplace(key, image);
    bytes_ += cost;
}

int ShadowCache::count() const
{
    const std::scoped_lock lock(mutex_);
    return int(images_.size());
}

qsizetype ShadowCache::bytes() const
{
    const std::scoped_lock lock(mutex_);
    return bytes_;
}

} // namespace vorlen
