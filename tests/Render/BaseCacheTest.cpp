#include "Render/BaseCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <string>
#include <thread>

namespace vorlen {
namespace {

// Keys told apart by their screen number; each draws in its own colour.
BaseKey keyNamed(char name, QSizeF size = QSizeF(64, 36))
{
    BaseKey key;
    key.screen = name;
    key.size = size;
    return key;
}

QRgb colourOf(char name)
{
    return qRgb(name * 3 % 256, name * 7 % 256, name * 11 % 256);
}

// Counts the draws and paints each key's picture in its colour.
struct CountingDraw {
    int draws = 0;

    QImage operator()(const BaseKey& key)
    {
        ++draws;
        QImage image(key.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(colourOf(char(key.screen)));
        return image;
    }
};

struct RunCase {
    const char* name;
    const char* keys; // one request per letter
    int expectedDraws;
    qint64 expectedKeeps;
    qint64 expectedHits;
};

class BaseCacheRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(BaseCacheRunTest, DrawsKeepsAndHitsAsTheKeysRun)
{
    const RunCase& row = GetParam();
    BaseCache cache;
    CountingDraw draw;
    for (const char* name = row.keys; *name != '\0'; ++name) {
        const BaseKey key = keyNamed(*name);
        const QImage base = cache.base(key, [&] { return draw(key); });
        EXPECT_EQ(base.pixel(10, 10), colourOf(*name)) << "request " << (name - row.keys);
    }
    EXPECT_EQ(draw.draws, row.expectedDraws);
    EXPECT_EQ(cache.stats().keeps, row.expectedKeeps);
    EXPECT_EQ(cache.stats().hits, row.expectedHits);
}

INSTANTIATE_TEST_SUITE_P(Rows, BaseCacheRunTest,
                         testing::Values(RunCase{"single", "K", 1, 0, 0}, RunCase{"runOfFour", "KKKK", 2, 1, 2},
                                         RunCase{"alternating", "KLKL", 4, 0, 0},
                                         // Cleared at the first L, kept again at the second, hit at the third.
                                         RunCase{"switchMidway", "KKLLL", 4, 2, 1},
                                         RunCase{"returnAfterOther", "KKKLKK", 5, 2, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BaseCacheTest, NewSizeReplacesTheBuffer)
{
    BaseCache cache;
    CountingDraw draw;
    for (const BaseKey& key : {keyNamed('K'), keyNamed('K'), keyNamed('M', {32.7, 18.2}), keyNamed('M', {32.7, 18.2}),
                               keyNamed('M', {32.7, 18.2})}) {
        cache.base(key, [&] { return draw(key); });
    }
    // Sides truncated: 32.7 × 18.2 keeps into 32 × 18.
    EXPECT_EQ(cache.stats(), (BaseCache::Stats{1, 2, QSize(32, 18)}));
}

TEST(BaseCacheTest, PictureHandedOutStaysWhenTheBufferIsRewritten)
{
    BaseCache cache;
    CountingDraw draw;
    auto request = [&](char name) {
        const BaseKey key = keyNamed(name);
        return cache.base(key, [&] { return draw(key); });
    };
    request('K');
    request('K');
    const QImage held = request('K'); // the kept copy
    request('L');
    request('L'); // keeps L into a buffer of the same size
    EXPECT_EQ(held.pixel(10, 10), colourOf('K'));
    EXPECT_EQ(request('L').pixel(10, 10), colourOf('L'));
}

TEST(BaseCacheTest, FailedKeepIsRetriedOnTheNextEqualRequest)
{
    BaseCache cache;
    int draws = 0;
    const BaseKey key = keyNamed('K');
    auto drawNothing = [&] {
        ++draws;
        return QImage();
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(cache.base(key, drawNothing).isNull());
    }
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(cache.stats().keeps, 0);

    BaseKey huge = keyNamed('H', QSizeF(1e9, 10));
    CountingDraw draw;
    for (int i = 0; i < 3; ++i) {
        cache.base(huge, [&] {
            ++draw.draws;
            return QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
        });
    }
    EXPECT_EQ(draw.draws, 3);
    EXPECT_EQ(cache.stats().keeps, 0);
}

TEST(BaseCacheTest, ConcurrentRequestsAreServedOneAtATime)
{
    BaseCache cache;
    std::atomic<int> draws{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const BaseKey key = keyNamed('K');
    auto worker = [&] {
        for (int i = 0; i < 50; ++i) {
            cache.base(key, [&] {
                if (inside.fetch_add(1) != 0) {
                    overlapped = true;
                }
                ++draws;
                QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
                image.fill(colourOf('K'));
                inside.fetch_sub(1);
                return image;
            });
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back(worker);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(cache.stats().hits, 8 * 50 - 2);
}

// ---- Key equality

TEST(BaseKeyTest, ComparesEveryFieldExactly)
{
    const BaseKey base = [] {
        BaseKey key;
        key.screen = 7;
        key.size = QSizeF(1920, 1080);
        key.clip = QUuid::createUuid();
        key.camera = CameraState{2, QPointF(400, 300), 0, 1};
        key.cursor = CursorKey{QPointF(0.5, 0.5), 1, QStringLiteral("arrow"), std::nullopt};
        key.masks = {QRectF(0.25, 0.25, 0.5, 0.5), QRectF(0.5, 0.5, 0.125, 0.125)};
        return key;
    }();
    struct Row {
        const char* name;
        std::function<void(BaseKey&)> change;
        bool isEqual;
    };
    const std::vector<Row> rows{
        {"unchanged", [](BaseKey&) {}, true},
        {"otherScreen", [](BaseKey& key) { key.screen = 8; }, false},
        {"sizeByATinyBit", [](BaseKey& key) { key.size.setWidth(1920.000001); }, false},
        {"noClip", [](BaseKey& key) { key.clip.reset(); }, false},
        {"otherScene", [](BaseKey& key) { key.scene = CameraScene::Layout::sideBySide; }, false},
        {"noCamera", [](BaseKey& key) { key.camera.reset(); }, false},
        {"cameraVelocity", [](BaseKey& key) { key.camera->velocity = 1e-12; }, false},
        {"cursorMovedATinyBit", [](BaseKey& key) { key.cursor->position.rx() += 1e-12; }, false},
        {"cursorShape", [](BaseKey& key) { key.cursor->shape = QStringLiteral("ibeam"); }, false},
        {"clickInProgress", [](BaseKey& key) { key.cursor->clickTime = 3.0; }, false},
        {"masksSwapped", [](BaseKey& key) { std::swap(key.masks[0], key.masks[1]); }, false},
        {"maskMissing", [](BaseKey& key) { key.masks.pop_back(); }, false},
        // The same rectangle written with a negative size, from its other corner.
        {"maskStandardized", [](BaseKey& key) { key.masks[0] = QRectF(0.75, 0.75, -0.5, -0.5); }, true},
    };
    for (const Row& row : rows) {
        BaseKey changed = base;
        row.change(changed);
        EXPECT_EQ(changed == base, row.isEqual) << row.name;
        EXPECT_EQ(base == changed, row.isEqual) << row.name;
    }
}

TEST(BaseKeyTest, FramesWithAClickInProgressNeverMatchEachOther)
{
    BaseKey first = keyNamed('K');
    first.cursor = CursorKey{QPointF(0.5, 0.5), 1, QStringLiteral("arrow"), 10.0};
    BaseKey second = first;
    second.cursor->clickTime = 10.0 + 1.0 / 60;

    BaseCache cache;
    CountingDraw draw;
    for (const BaseKey& key : {first, second, first, second}) {
        cache.base(key, [&] { return draw(key); });
    }
    EXPECT_EQ(draw.draws, 4);
    EXPECT_EQ(cache.stats().hits, 0);
}

} // namespace
} // namespace vorlen
