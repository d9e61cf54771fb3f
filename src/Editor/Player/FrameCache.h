#pragma once

#include <QImage>

#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>

namespace vorlen {

// Frames of the composition in the player, by frame index, for scrubbing: the exact frame when it was drawn
// before, or the nearest one drawn to show at once while the exact one is drawn. Holds at most a byte budget;
// the least recently used frames go first. Frames drawn at a reduced size are kept too, but never count as exact.
// Thread: any thread, locked inside.
class FrameCache {
public:
    struct Entry {
        std::int64_t frameIndex = 0;
        QImage image;
        bool isFullSize = true;
    };

    explicit FrameCache(qsizetype byteBudget);

    // Keeps `image` as frame `frameIndex` (replacing a full-size one only with a full-size one), then lets the
    // least recently used frames go until at most `mostBytes` are held (never more than the budget).
    void store(std::int64_t frameIndex, QImage image, bool isFullSize,
               qsizetype mostBytes = std::numeric_limits<qsizetype>::max());
    // The full-size frame `frameIndex`; std::nullopt when not held.
    std::optional<QImage> exact(std::int64_t frameIndex);
    // The held frame nearest to `frameIndex`, at most `maxDistance` frames away (either size); ties go to the
    // earlier frame.
    std::optional<Entry> nearest(std::int64_t frameIndex, std::int64_t maxDistance);
    // Lets the least recently used frames go until at most `mostBytes` are held.
    void trim(qsizetype mostBytes);
    // Forgets every frame (the picture of the composition changed).
    void clear();

    qsizetype bytes() const;
    qsizetype byteBudget() const { return byteBudget_; }

private:
    struct Held {
        QImage image;
        bool isFullSize = true;
        std::list<std::int64_t>::iterator recent;
    };

    void removeLocked(std::map<std::int64_t, Held>::iterator found);
    void trimLocked(qsizetype mostBytes);

    const qsizetype byteBudget_;
    mutable std::mutex mutex_;
    // Guarded by mutex_:
    std::map<std::int64_t, Held> frames_;
    std::list<std::int64_t> recent_; // most recently used first
    qsizetype bytes_ = 0;
};

} // namespace vorlen
