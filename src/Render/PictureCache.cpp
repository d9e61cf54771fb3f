#include "Render/PictureCache.h"

#include <iterator>

namespace vorlen {

PictureCache::PictureCache(qsizetype byteBudget) : byteBudget_(byteBudget) {}

std::optional<QImage> PictureCache::find(const QString& key)
{
    const std::scoped_lock lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
        ++misses_;
        return std::nullopt;
    }
    ++hits_;
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->picture;
}

void PictureCache::store(const QString& key, const QImage& picture)
{
    if (picture.isNull()) {
        return;
    }
    const qsizetype bytes = picture.sizeInBytes();
    const std::scoped_lock lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
        removeLocked(found->second);
    }
    if (bytes > byteBudget_) {
        return;
    }
    recent_.push_front(Entry{key, picture, bytes});
    index_.emplace(key, recent_.begin());
    bytes_ += bytes;
    while (bytes_ > byteBudget_ && !recent_.empty()) {
        removeLocked(std::prev(recent_.end()));
    }
}

PictureCache::Stats PictureCache::stats() const
{
    const std::scoped_lock lock(mutex_);
    return Stats{hits_, misses_, bytes_, int(recent_.size())};
}

void PictureCache::clear()
{
    const std::scoped_lock lock(mutex_);
    recent_.clear();
    index_.clear();
    bytes_ = 0;
    hits_ = 0;
    misses_ = 0;
}

void PictureCache::removeLocked(std::list<Entry>::iterator entry)
{
    bytes_ -= entry->bytes;
    index_.erase(entry->key);
    recent_.erase(entry);
}

} // namespace vorlen
