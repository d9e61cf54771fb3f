#pragma once

#include "Platform/ByteBudgetCache.h"
#include "Platform/Image/RoundedRectMask.h"

#include <QRectF>
#include <QtGlobal>

#include <cstdint>

namespace vorlen {

// Keeps rounded-rectangle masks (RoundedRectMask.h) by size, radius and sub-pixel position, so that a layout that
// holds still costs one mask per shape. Positions, sizes and radii are rounded to 1/64 pixel before the look-up
// and the mask is made from the rounded values, so equal keys give equal bytes. Whole-pixel moves reuse the
// same mask at another origin. The least recently used masks are dropped once the masks held exceed the byte
// budget; a mask larger than the whole budget is made and returned but not kept.
// Thread: any thread, locked inside. Masks are made outside the lock: two threads that miss on the same key at
// once both make it, and the later store wins.
class RoundedRectMaskCache {
public:
    static constexpr qsizetype kDefaultByteBudget = 4 * 1024 * 1024;

    using Stats = ByteBudgetCacheStats;

    explicit RoundedRectMaskCache(qsizetype byteBudget = kDefaultByteBudget);

    // The mask of `rect` (pixels, top-left origin) with corner radius `radius`, as roundedRectMask() makes it
    // after the rounding above. Empty for the inputs roundedRectMask() refuses.
    RoundedRectMask mask(const QRectF& rect, double radius);

    Stats stats() const;
    qsizetype byteBudget() const { return masks_.byteBudget(); }
    // Drops every mask and zeroes the counts.
    void clear();

private:
    struct Key {
        qint64 width = 0; // the five numbers in 1/64 pixel
        qint64 height = 0;
        qint64 radius = 0;
        int fractionX = 0;
        int fractionY = 0;

        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept;
    };
    struct MaskBytes {
        qsizetype operator()(const RoundedRectMask& mask) const { return mask.coverage.sizeInBytes(); }
    };

    // Masks made at the key's fractional position, so their origin is (0, 0).
    ByteBudgetCache<Key, RoundedRectMask, MaskBytes, KeyHash> masks_;
};

} // namespace vorlen
