#include "Render/PictureCache.h"

namespace vorlen {

PictureCache::PictureCache(qsizetype byteBudget) : pictures_(byteBudget) {}

std::optional<QImage> PictureCache::find(const QString& key)
{
    return pictures_.find(key);
}

void PictureCache::store(const QString& key, const QImage& picture)
{
    if (picture.isNull()) {
        return;
    }
    pictures_.store(key, picture);
}

PictureCache::Stats PictureCache::stats() const
{
    return pictures_.stats();
}

void PictureCache::clear()
{
    pictures_.clear();
}

} // namespace vorlen
