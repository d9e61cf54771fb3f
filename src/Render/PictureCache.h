#pragma once

#include "Platform/ByteBudgetCache.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vorlen {

// Decoded pictures by key text ("path#maxPixel"), so that every frame of a render reuses one decoded wallpaper.
// The least recently used pictures are dropped once the pictures held exceed the byte budget; a picture larger
// than the whole budget is not kept. Pictures are shared read-only (QImage copies share their pixels).
// Thread: any thread, locked inside. Decoding happens outside: two threads that miss on one key both decode,
// and the later store wins.
class PictureCache {
public:
    static constexpr qsizetype kDefaultByteBudget = qsizetype(256) * 1024 * 1024;

    using Stats = ByteBudgetCacheStats;

    explicit PictureCache(qsizetype byteBudget = kDefaultByteBudget);

    // The picture stored under `key`, which becomes the most recently used; std::nullopt on a miss.
    std::optional<QImage> find(const QString& key);
    // Stores `picture` under `key` (replacing what was there) as the most recently used, then drops the least
    // recently used until the budget holds. A null picture is not stored.
    void store(const QString& key, const QImage& picture);

    Stats stats() const;
    qsizetype byteBudget() const { return pictures_.byteBudget(); }
    // Drops every picture and zeroes the counts.
    void clear();

private:
    struct PictureBytes {
        qsizetype operator()(const QImage& picture) const { return picture.sizeInBytes(); }
    };

    ByteBudgetCache<QString, QImage, PictureBytes> pictures_;
};

} // namespace vorlen
