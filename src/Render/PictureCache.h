#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vorlen {

// Decoded pictures by key text ("path#maxPixel"), so that every frame of a render reuses one decoded wallpaper.
// The least recently used pictures are dropped once the pictures held exceed the byte budget; a picture larger
// than the whole budget is not kept. Pictures are shared read-only (QImage copies share their pixels).
// Thread: any thread, locked inside. Decoding happens outside: two threads that miss on one key both decode,
// and the later store wins.
class PictureCache {
public:
    static constexpr qsizetype kDefaultByteBudget = qsizetype(256) * 1024 * 1024;

    struct Stats {
        qint64 hits = 0;
        qint64 misses = 0;
        qsizetype bytes = 0;
        int entries = 0;

        bool operator==(const Stats&) const = default;
    };

    explicit PictureCache(qsizetype byteBudget = kDefaultByteBudget);

    // The picture stored under `key`, which becomes the most recently used; std::nullopt on a miss.
    std::optional<QImage> find(const QString& key);
    // Stores `picture` under `key` (replacing what was there) as the most recently used, then drops the least
    // recently used until the budget holds. A null picture is not stored.
    void store(const QString& key, const QImage& picture);

    Stats stats() const;
    qsizetype byteBudget() const { return byteBudget_; }
    // Drops every picture and zeroes the counts.
    void clear();

private:
    struct Entry {
        QString key;
        QImage picture;
        qsizetype bytes = 0;
    };

    void removeLocked(std::list<Entry>::iterator entry);

    const qsizetype byteBudget_;

    // mutex_ guards everything below it.
    mutable std::mutex mutex_;
    std::list<Entry> recent_; // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> index_;
    qsizetype bytes_ = 0;
    qint64 hits_ = 0;
    qint64 misses_ = 0;
};

} // namespace vorlen
