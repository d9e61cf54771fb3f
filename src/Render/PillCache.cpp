#include "Render/PillCache.h"

#include "Platform/Image/Frame.h"

#include <algorithm>
#include <cstring>

namespace vorlen {

namespace {

bool samePixels(const QImage& kept, ConstImageView pixels)
{
    if (kept.isNull() || pixels.isEmpty()) {
        return kept.isNull() && pixels.isEmpty();
    }
    if (kept.size() != pixels.size()) {
        return false;
    }
    const auto rowBytes = std::size_t(pixels.width) * 4;
    for (int y = 0; y < pixels.height; ++y) {
        if (std::memcmp(kept.constScanLine(y), pixels.row(y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QImage> PillCache::find(const Key& key, ConstImageView beneath) const
{
    const std::scoped_lock lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry.key == key && samePixels(entry.beneath, beneath)) {
            return entry.layer;
        }
    }
    return std::nullopt;
}

void PillCache::store(const Key& key, ConstImageView beneath, const QImage& layer)
{
    QImage copy;
    if (!beneath.isEmpty()) {
        Result<QImage> made = makeFrame(beneath.size());
        if (!made) {
            return;
        }
        copy = std::move(made).value();
        for (int y = 0; y < beneath.height; ++y) {
            std::memcpy(copy.scanLine(y), beneath.row(y), std::size_t(beneath.width) * 4);
        }
    }
    const std::scoped_lock lock(mutex_);
    entries_.insert(entries_.begin(), Entry{key, std::move(copy), layer});
    if (entries_.size() > kMaxEntries) {
        entries_.pop_back();
    }
}

} // namespace vorlen
