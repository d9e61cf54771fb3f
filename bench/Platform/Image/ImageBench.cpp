#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/Gradient.h"
#include "Platform/Image/ImageThreads.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Platform/Image/RoundedRectMaskCache.h"
#include "Platform/Image/ZoomBlur.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>
#include <random>

namespace vorlen {
namespace {

// A frame with some structure everywhere (noise over gradients), opaque unless asked otherwise.
QImage benchFrame(QSize size, bool translucent = false)
{
    QImage frame = makeFrame(size).value();
    std::mt19937 random(3);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(frame.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const uint32_t a = translucent ? (x * 255 / size.width()) : 255;
            const uint32_t r = std::min<uint32_t>(a, (x + random() % 32) & 0xff);
            const uint32_t g = std::min<uint32_t>(a, (y + random() % 32) & 0xff);
            const uint32_t b = std::min<uint32_t>(a, random() % 256);
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return frame;
}

void threadsFromArgument(benchmark::State& state, int index)
{
    setImageThreadCount(int(state.range(index)));
    state.counters["threads"] = imageThreadCount();
}

// Args: sigma, threads (0 = one per core).
void BM_GaussianBlur1080p(benchmark::State& state)
{
    threadsFromArgument(state, 1);
    const QImage source = benchFrame(QSize(1920, 1080));
    QImage out = makeFrame(source.size()).value();
    for (auto _ : state) {
        gaussianBlur(constImageView(source), source.rect(), double(state.range(0)), imageView(out));
        benchmark::DoNotOptimize(out.constBits());
    }
    setImageThreadCount(0);
}
BENCHMARK(BM_GaussianBlur1080p)
    ->Args({30, 0})
    ->Args({30, 1})
    ->Args({4, 0})
    ->Args({12, 0})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A blur overlay's box: 600 × 300 of a 1080p frame, sigma 24.
void BM_GaussianBlurRegion(benchmark::State& state)
{
    const QImage source = benchFrame(QSize(1920, 1080));
    QImage out = makeFrame(QSize(600, 300)).value();
    for (auto _ : state) {
        gaussianBlur(constImageView(source), QRect(700, 400, 600, 300), 24.0, imageView(out));
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_GaussianBlurRegion)->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: quality (0 fast, 1 high), fractional window (0/1), threads.
void BM_Resample4KTo1080p(benchmark::State& state)
{
    threadsFromArgument(state, 2);
    const QImage source = benchFrame(QSize(3840, 2160));
    QImage out = makeFrame(QSize(1920, 1080)).value();
    const ResampleQuality quality = state.range(0) == 1 ? ResampleQuality::high : ResampleQuality::fast;
    const QRectF window = state.range(1) == 1 ? QRectF(0.5, 0.25, 3839.0, 2159.5) : QRectF(0, 0, 3840, 2160);
    for (auto _ : state) {
        resample(constImageView(source), window, imageView(out), quality);
        benchmark::DoNotOptimize(out.constBits());
    }
    setImageThreadCount(0);
}
BENCHMARK(BM_Resample4KTo1080p)
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 2880 × 1800 recording into a 1700 × 1000 screen rectangle (1.69×), and a 2× zoom of a 1080p frame.
void BM_ResampleScreen(benchmark::State& state)
{
    const QImage source = benchFrame(QSize(2880, 1800));
    QImage out = makeFrame(QSize(1700, 1000)).value();
    const ResampleQuality quality = state.range(0) == 1 ? ResampleQuality::high : ResampleQuality::fast;
    for (auto _ : state) {
        resample(constImageView(source), QRectF(0.3, 0.7, 2879.4, 1798.6), imageView(out), quality);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_ResampleScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleZoom1080p(benchmark::State& state)
{
    const QImage source = benchFrame(QSize(1920, 1080));
    QImage out = makeFrame(QSize(1920, 1080)).value();
    const ResampleQuality quality = state.range(0) == 1 ? ResampleQuality::high : ResampleQuality::fast;
    for (auto _ : state) {
        resample(constImageView(source), QRectF(480.25, 270.5, 960, 540), imageView(out), quality);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_ResampleZoom1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen's corner mask at 1080p: made afresh, and served by the cache.
void BM_RoundedMaskMake(benchmark::State& state)
{
    for (auto _ : state) {
        const RoundedRectMask mask = roundedRectMask(QRectF(110.4, 60.2, 1700, 956.25), 24.0);
        benchmark::DoNotOptimize(mask.coverage.constBits());
    }
}
BENCHMARK(BM_RoundedMaskMake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundedMaskCacheHit(benchmark::State& state)
{
    RoundedRectMaskCache cache;
    cache.mask(QRectF(110.4, 60.2, 1700, 956.25), 24.0);
    for (auto _ : state) {
        const RoundedRectMask mask = cache.mask(QRectF(110.4, 60.2, 1700, 956.25), 24.0);
        benchmark::DoNotOptimize(mask.coverage.constBits());
    }
}
BENCHMARK(BM_RoundedMaskCacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Args: 0 plain over, 1 over with opacity 0.8, 2 through the corner mask, 3 a black shadow through a mask.
void BM_Composite1080p(benchmark::State& state)
{
    const QImage layer = benchFrame(QSize(1700, 956), true);
    const RoundedRectMask mask = roundedRectMask(QRectF(0, 0, 1700, 956), 24.0);
    QImage frame = benchFrame(QSize(1920, 1080));
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            compositeOver(imageView(frame), constImageView(layer), QPoint(110, 60));
            break;
        case 1:
            compositeOver(imageView(frame), constImageView(layer), QPoint(110, 60), 0.8);
            break;
        case 2:
            compositeOverMasked(imageView(frame), constImageView(layer), constMaskView(mask.coverage), QPoint(110, 60));
            break;
        default:
            fillOver(imageView(frame), QColor(0, 0, 0, 160), constMaskView(mask.coverage), QPoint(110, 70));
            break;
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_Composite1080p)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomBlur1080p(benchmark::State& state)
{
    const QImage source = benchFrame(QSize(1920, 1080));
    QImage frame = source.copy();
    for (auto _ : state) {
        zoomBlur(imageView(frame), QPointF(960, 540), 14.0);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ZoomBlur1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinearGradient1080p(benchmark::State& state)
{
    QImage frame = makeFrame(QSize(1920, 1080)).value();
    for (auto _ : state) {
        fillLinearGradient(imageView(frame), QPointF(0, 1080), QColor(20, 40, 200), QPointF(1920, 0),
                           QColor(250, 120, 40));
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_LinearGradient1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vorlen
