#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>

namespace vorlen {

// Pre-rendered soft shadows (of the screen and of the camera bubble) by a key text that spells out every input
// of the drawing. Shadows are large, blurred and costly to draw but rarely change, so a frame reuses the picture
// of the previous one. The cache is emptied, rather than trimmed, when a shadow is about to be stored while it
// holds more than kMaxEntries (if the caller asks), and whenever a store would pass its byte budget.
// Thread: any thread, locked inside. Drawing happens outside the lock: two threads missing one key both draw,
// and the later store wins.
class ShadowCache {
public:
    static constexpr int kMaxEntries = 32;
    static constexpr qsizetype kDefaultByteBudget = qsizetype(192) * 1024 * 1024;

    explicit ShadowCache(qsizetype byteBudget = kDefaultByteBudget) : byteBudget_(byteBudget) {}

    std::optional<QImage> find(const QString& key) const;
    // `emptyWhenFull` empties the cache first when it holds more than kMaxEntries (the screen's and the bubble's
    // rule). A picture that alone exceeds the budget is not kept.
    void store(const QString& key, const QImage& image, bool emptyWhenFull);
    int count() const;
    qsizetype bytes() const;

private:
    mutable std::mutex mutex_;
    std::map<QString, QImage> images_;
    qsizetype bytes_ = 0;
    qsizetype byteBudget_;
};

} // namespace vorlen
