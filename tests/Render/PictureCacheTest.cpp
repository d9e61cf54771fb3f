#include "Render/PictureCache.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// 50 × 50 ARGB: 10 000 bytes.
QImage picture(QRgb color)
{
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(PictureCacheTest, DropsTheLeastRecentlyUsedBeyondTheBudget)
{
    PictureCache cache(25'000);
    cache.store(QStringLiteral("a"), picture(0xFFFF0000));
    cache.store(QStringLiteral("b"), picture(0xFF00FF00));
    ASSERT_TRUE(cache.find(QStringLiteral("a")).has_value()); // a is now the most recent
    cache.store(QStringLiteral("c"), picture(0xFF0000FF));

    EXPECT_FALSE(cache.find(QStringLiteral("b")).has_value());
    const std::optional<QImage> a = cache.find(QStringLiteral("a"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->pixel(0, 0), 0xFFFF0000);
    EXPECT_TRUE(cache.find(QStringLiteral("c")).has_value());
    EXPECT_EQ(cache.stats(), (PictureCache::Stats{3, 1, 20'000, 2}));
}

TEST(PictureCacheTest, ReplacingAKeyCountsItsBytesOnce)
{
    PictureCache cache(25'000);
    cache.store(QStringLiteral("a"), picture(0xFFFF0000));
    cache.store(QStringLiteral("a"), picture(0xFF00FF00));
    EXPECT_EQ(cache.stats().bytes, 10'000);
    EXPECT_EQ(cache.find(QStringLiteral("a"))->pixel(0, 0), 0xFF00FF00);
}

TEST(PictureCacheTest, PictureLargerThanTheBudgetIsNotKept)
{
    PictureCache cache(5'000);
    cache.store(QStringLiteral("big"), picture(0xFFFFFFFF));
    cache.store(QStringLiteral("null"), QImage());
    EXPECT_EQ(cache.stats(), (PictureCache::Stats{0, 0, 0, 0}));
    EXPECT_FALSE(cache.find(QStringLiteral("big")).has_value());
}

TEST(PictureCacheTest, ClearDropsEverything)
{
    PictureCache cache;
    cache.store(QStringLiteral("a"), picture(0xFFFF0000));
    ASSERT_TRUE(cache.find(QStringLiteral("a")).has_value());
    cache.clear();
    EXPECT_EQ(cache.stats(), (PictureCache::Stats{0, 0, 0, 0}));
}

} // namespace
} // namespace vorlen
