#include "Render/BackgroundPainter.h"
#include "Render/BaseCache.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vorlen {
namespace {

const QSize kFullHD(1920, 1080);

// A library over a temporary folder holding one 3000 × 2000 user picture ("user:Photo.png").
struct Fixture {
    QTemporaryDir root;
    WallpaperLibrary library{WallpaperLibrary::Folders{root.filePath(QStringLiteral("builtin")), QString(),
                                                       root.filePath(QStringLiteral("user"))}};
    QString photoPath;

    Fixture()
    {
        QImage photo(3000, 2000, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 3000, 2000);
        gradient.setColorAt(0, Qt::darkCyan);
        gradient.setColorAt(1, Qt::darkMagenta);
        painter.fillRect(photo.rect(), gradient);
        painter.end();
        photoPath = QDir(library.userFolder()).filePath(QStringLiteral("Photo.png"));
        photo.save(photoPath, "PNG");
        library.reload();
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void paintLoop(benchmark::State& state, const BackgroundSettings& settings, bool isCold)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        if (isCold) {
            f.library.pictureCache().clear();
        }
        benchmark::DoNotOptimize(BackgroundPainter::paint(settings, kFullHD, QString(), nullptr, f.library));
    }
}

void BM_PaintNone(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.kind = BackgroundKind::none;
    paintLoop(state, settings, false);
}
BENCHMARK(BM_PaintNone)->Unit(benchmark::kMillisecond);

void BM_PaintColor(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.kind = BackgroundKind::color;
    paintLoop(state, settings, false);
}
BENCHMARK(BM_PaintColor)->Unit(benchmark::kMillisecond);

void BM_PaintCustomLinear(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.gradientID = QStringLiteral("custom");
    paintLoop(state, settings, false);
}
BENCHMARK(BM_PaintCustomLinear)->Unit(benchmark::kMillisecond);

// "bigsur": three spots; "candy": none, so the cost is the base gradient and the softening.
void BM_PaintMesh(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.gradientID = state.range(0) == 0 ? QStringLiteral("bigsur") : QStringLiteral("candy");
    paintLoop(state, settings, false);
}
BENCHMARK(BM_PaintMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Warm: the decoded picture comes from the cache, so this is the aspect fill. Cold: decoding included.
void BM_PaintBuiltInWallpaper(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.kind = BackgroundKind::wallpaper;
    settings.wallpaperID = QStringLiteral("sys:Meadow");
    BackgroundPainter::paint(settings, kFullHD, QString(), nullptr, fixture().library); // writes the file once
    paintLoop(state, settings, state.range(0) == 1);
}
BENCHMARK(BM_PaintBuiltInWallpaper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintUserImage(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.kind = BackgroundKind::image;
    settings.imagePath = fixture().photoPath;
    paintLoop(state, settings, state.range(0) == 1);
}
BENCHMARK(BM_PaintUserImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The default gradient with a background blur of 20 points (sigma 20 pixels at 1080).
void BM_PaintBlurredMesh(benchmark::State& state)
{
    BackgroundSettings settings;
    settings.blur = 20;
    paintLoop(state, settings, false);
}
BENCHMARK(BM_PaintBlurredMesh)->Unit(benchmark::kMillisecond);

// Alternating two keys twice each: every second request copies the drawn layer into the kept buffer.
void BM_BaseCacheKeep(benchmark::State& state)
{
    BaseCache cache;
    QImage layer(kFullHD, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::darkGray);
    BaseKey first;
    first.size = QSizeF(kFullHD);
    first.screen = 1;
    BaseKey second = first;
    second.screen = 2;
    bool isFirst = true;
    for (auto _ : state) {
        const BaseKey& key = isFirst ? first : second;
        benchmark::DoNotOptimize(cache.base(key, [&] { return layer; }));
        benchmark::DoNotOptimize(cache.base(key, [&] { return layer; }));
        isFirst = !isFirst;
    }
}
BENCHMARK(BM_BaseCacheKeep)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
