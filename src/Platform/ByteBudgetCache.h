#pragma once

#include <QtGlobal>

#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vorlen {

struct ByteBudgetCacheStats {
    qint64 hits = 0;
    qint64 misses = 0;
    qsizetype bytes = 0;
    int entries = 0;

    bool operator==(const ByteBudgetCacheStats&) const = default;
};

// Values by key, the least recently used dropped once the values held cost more bytes than the budget; a value
// that alone costs more than the whole budget is not kept. `Cost` is a stateless callable giving a value's bytes.
// Values are handed out as copies, so `Value` should share its data on copy (QImage, say).
// Thread: any thread, locked inside. Callers make values outside the lock: two threads that miss on one key both
// make it, and the later store wins.
template <typename Key, typename Value, typename Cost, typename Hash = std::hash<Key>> class ByteBudgetCache {
public:
    using Stats = ByteBudgetCacheStats;

    explicit ByteBudgetCache(qsizetype byteBudget) : byteBudget_(byteBudget) {}

    // The value stored under `key`, which becomes the most recently used; std::nullopt on a miss. Counts a hit or
    // a miss.
    std::optional<Value> find(const Key& key)
    {
        const std::scoped_lock lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end()) {
            ++misses_;
            return std::nullopt;
        }
        ++hits_;
        recent_.splice(recent_.begin(), recent_, found->second);
        return found->second->value;
    }

    // Stores `value` under `key` (replacing what was there) as the most recently used, then drops the least
    // recently used until the budget holds.
    void store(const Key& key, Value value)
    {
        const qsizetype bytes = Cost{}(value);
        const std::scoped_lock lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            removeLocked(found->second);
        }
        if (bytes > byteBudget_) {
            return;
        }
        recent_.push_front(Entry{key, std::move(value), bytes});
        index_.emplace(key, recent_.begin());
        bytes_ += bytes;
        while (bytes_ > byteBudget_ && !recent_.empty()) {
            removeLocked(std::prev(recent_.end()));
        }
    }

    Stats stats() const
    {
        const std::scoped_lock lock(mutex_);
        return Stats{hits_, misses_, bytes_, int(recent_.size())};
    }

    qsizetype byteBudget() const { return byteBudget_; }

    // Drops every value and zeroes the counts.
    void clear()
    {
        const std::scoped_lock lock(mutex_);
        recent_.clear();
        index_.clear();
        bytes_ = 0;
        hits_ = 0;
        misses_ = 0;
    }

private:
    struct Entry {
        Key key;
        Value value;
        qsizetype bytes = 0;
    };
    using Position = typename std::list<Entry>::iterator;

    void removeLocked(Position entry)
    {
        bytes_ -= entry->bytes;
        index_.erase(entry->key);
        recent_.erase(entry);
    }

    const qsizetype byteBudget_;

    // mutex_ guards everything below it.
    mutable std::mutex mutex_;
    std::list<Entry> recent_; // most recently used first
    std::unordered_map<Key, Position, Hash> index_;
    qsizetype bytes_ = 0;
    qint64 hits_ = 0;
    qint64 misses_ = 0;
};

} // namespace vorlen
