#include "Platform/Image/RoundedRectMask.h"
#include "Platform/Image/RoundedRectMaskCache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

int coverageAt(const RoundedRectMask& mask, int x, int y)
{
    return mask.coverage.constScanLine(y - mask.origin.y())[x - mask.origin.x()];
}

// Coverage of pixel (x, y) by counting 32 × 32 sample points inside the rounded rectangle.
double sampledCoverage(const QRectF& rect, double radius, int x, int y)
{
    int inside = 0;
    for (int j = 0; j < 32; ++j) {
        for (int i = 0; i < 32; ++i) {
            const double px = x + (i + 0.5) / 32.0;
            const double py = y + (j + 0.5) / 32.0;
            if (!rect.contains(QPointF(px, py))) {
                continue;
            }
            const double cx = std::clamp(px, rect.left() + radius, rect.right() - radius);
            const double cy = std::clamp(py, rect.top() + radius, rect.bottom() - radius);
            if (std::hypot(px - cx, py - cy) <= radius) {
                ++inside;
            }
        }
    }
    return inside / 1024.0;
}

TEST(RoundedRectMaskTest, CoversInsideFullyOutsideNotAndEdgesByTheirFraction)
{
    // Left edge at x = 2.25 (pixel 2 is 3/4 covered), right edge at 12.25 (pixel 12 is 1/4 covered), top at
    // row 1 exactly, bottom at 9.5 (row 9 half covered).
    const RoundedRectMask mask = roundedRectMask(QRectF(2.25, 1.0, 10.0, 8.5), 0.0);
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_EQ(mask.origin, QPoint(2, 1));
    EXPECT_EQ(mask.coverage.size(), QSize(11, 9));
    EXPECT_EQ(coverageAt(mask, 6, 5), 255);
    EXPECT_EQ(coverageAt(mask, 2, 5), 191); // 0.75 × 255 = 191.25
    EXPECT_EQ(coverageAt(mask, 12, 5), 64); // 0.25 × 255 = 63.75
    EXPECT_EQ(coverageAt(mask, 6, 9), 128); // 0.5 × 255 = 127.5
    EXPECT_EQ(coverageAt(mask, 2, 9), 96);  // a square corner: 0.75 × 0.5 = 0.375 → 95.6
    EXPECT_EQ(coverageAt(mask, 6, 1), 255);
}

TEST(RoundedRectMaskTest, RoundCornersLeaveTheCornerPixelsOutAndMatchSampledArea)
{
    const QRectF rect(0.0, 0.0, 40.0, 24.0);
    const double radius = 8.0;
    const RoundedRectMask mask = roundedRectMask(rect, radius);
    EXPECT_EQ(coverageAt(mask, 0, 0), 0);
    EXPECT_EQ(coverageAt(mask, 39, 23), 0);
    EXPECT_EQ(coverageAt(mask, 0, 12), 255); // the straight part of the left edge
    EXPECT_EQ(coverageAt(mask, 20, 0), 255);
    EXPECT_EQ(coverageAt(mask, 3, 3), 255); // inside the arc
    int worst = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int expected = int(std::lround(sampledCoverage(rect, radius, x, y) * 255.0));
            worst = std::max(worst, std::abs(coverageAt(mask, x, y) - expected));
        }
    }
    // Sampling itself is good to about 1/64 of a pixel's area along a curve.
    EXPECT_LE(worst, 8);
}

TEST(RoundedRectMaskTest, RadiusIsClampedToHalfTheShorterSide)
{
    const RoundedRectMask clamped = roundedRectMask(QRectF(0, 0, 20, 20), 100.0);
    const RoundedRectMask circle = roundedRectMask(QRectF(0, 0, 20, 20), 10.0);
    EXPECT_EQ(clamped.coverage, circle.coverage);
    EXPECT_EQ(coverageAt(circle, 10, 1), 255);
    EXPECT_LT(coverageAt(circle, 10, 0), 255); // the arc dips below the top edge beside its apex
    EXPECT_EQ(coverageAt(circle, 1, 1), 0);
}

TEST(RoundedRectMaskTest, RefusesEmptyAndNonFiniteRectangles)
{
    EXPECT_TRUE(roundedRectMask(QRectF(0, 0, 0, 10), 2).isEmpty());
    EXPECT_TRUE(roundedRectMask(QRectF(0, 0, -5, 10), 2).isEmpty());
    EXPECT_TRUE(roundedRectMask(QRectF(0, 0, qQNaN(), 10), 2).isEmpty());
    EXPECT_TRUE(roundedRectMask(QRectF(0, 0, 1e7, 10), 2).isEmpty());
    EXPECT_FALSE(roundedRectMask(QRectF(0, 0, 0.3, 0.3), qQNaN()).isEmpty());
}

TEST(RoundedRectMaskCacheTest, HitsOnTheSameShapeAndOnWholePixelMoves)
{
    RoundedRectMaskCache cache;
    const RoundedRectMask first = cache.mask(QRectF(10.5, 20.25, 30, 20), 6);
    const RoundedRectMask again = cache.mask(QRectF(10.5, 20.25, 30, 20), 6);
    const RoundedRectMask moved = cache.mask(QRectF(-89.5, 40.25, 30, 20), 6);
    EXPECT_EQ(cache.stats().misses, 1);
    EXPECT_EQ(cache.stats().hits, 2);
    EXPECT_EQ(again.coverage, first.coverage);
    EXPECT_EQ(first.origin, QPoint(10, 20));
    EXPECT_EQ(moved.origin, QPoint(-90, 40));
    EXPECT_EQ(moved.coverage, first.coverage);
    EXPECT_EQ(first.coverage, roundedRectMask(QRectF(10.5, 20.25, 30, 20), 6).coverage);

    cache.mask(QRectF(10.75, 20.25, 30, 20), 6); // another sub-pixel phase
    cache.mask(QRectF(10.5, 20.25, 30, 20), 7);  // another radius
    EXPECT_EQ(cache.stats().misses, 3);
    EXPECT_EQ(cache.stats().entries, 3);
}

TEST(RoundedRectMaskCacheTest, DropsTheLeastRecentlyUsedOverTheByteBudget)
{
    // A 100 × 100 mask takes 10 000 bytes (Alpha8 rows of 100 bytes are already 4-byte aligned).
    RoundedRectMaskCache cache(25000);
    const QRectF a(0, 0, 100, 100);
    const QRectF b(0, 0, 100, 100.5);
    const QRectF c(0, 0, 100.5, 100);
    cache.mask(a, 4);
    cache.mask(b, 4);
    cache.mask(a, 4); // a is now the most recent
    cache.mask(c, 4); // over budget: b goes
    EXPECT_EQ(cache.stats().entries, 2);
    EXPECT_LE(cache.stats().bytes, 25000);
    const qint64 missesBefore = cache.stats().misses;
    cache.mask(a, 4);
    EXPECT_EQ(cache.stats().misses, missesBefore);
    cache.mask(b, 4);
    EXPECT_EQ(cache.stats().misses, missesBefore + 1);

    // Larger than the whole budget: returned, not kept.
    const RoundedRectMask huge = cache.mask(QRectF(0, 0, 200, 200), 4);
    EXPECT_FALSE(huge.isEmpty());
    EXPECT_LE(cache.stats().bytes, 25000);
    cache.clear();
    EXPECT_EQ(cache.stats(), RoundedRectMaskCache::Stats{});
}

TEST(RoundedRectMaskCacheTest, ServesManyThreadsWithTheSameMasks)
{
    RoundedRectMaskCache cache(8000); // room for three of the six masks: eviction runs all along
    std::vector<QRectF> shapes;
    for (int i = 0; i < 6; ++i) {
        shapes.emplace_back(i * 0.125, 0.5, 60 + i, 40);
    }
    std::vector<QImage> expected;
    for (const QRectF& shape : shapes) {
        expected.push_back(roundedRectMask(shape, 9).coverage);
    }
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                const size_t which = size_t((i * 7 + t) % int(shapes.size()));
                const RoundedRectMask got = cache.mask(shapes[which].translated(i % 5, t), 9);
                if (got.coverage != expected[which] || got.origin != QPoint(i % 5, t)) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    const RoundedRectMaskCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.hits + stats.misses, 8 * 150);
    EXPECT_LE(stats.bytes, 8000);
}

} // namespace
} // namespace vorlen
