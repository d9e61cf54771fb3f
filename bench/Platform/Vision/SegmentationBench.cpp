// The camera's person segmentation on one core:
//   BM_PersonMask720p: one mask of a 1280 × 720 camera frame with the installed model (sampling the frame down to
//       the model's input, the network, the mask), the whole cost a frame with background removal pays before the
//       mask is stretched over the picture.
#include "Platform/Image/ImageThreads.h"
#include "Platform/Vision/ModelPersonSegmenter.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QImage>

#include <cstdio>
#include <random>

namespace vorlen {
namespace {

std::shared_ptr<ModelPersonSegmenter> segmenter()
{
    static const std::shared_ptr<ModelPersonSegmenter> opened = [] {
        for (const QString& path : ModelPersonSegmenter::modelSearchPaths()) {
            if (QFileInfo::exists(path)) {
                auto model = ModelPersonSegmenter::open(path, ModelPersonSegmenter::expectedModelSha256());
                if (!model) {
                    std::fprintf(stderr, "%s\n", qPrintable(model.error().message));
                    std::abort();
                }
                return *model;
            }
        }
        return std::shared_ptr<ModelPersonSegmenter>();
    }();
    return opened;
}

QImage cameraFrame(QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    std::mt19937 random(5);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qRgb((x / 4 + int(random() % 24)) & 0xff, (y / 3 + int(random() % 24)) & 0xff, 120);
        }
    }
    return frame;
}

void BM_PersonMask720p(benchmark::State& state)
{
    setImageThreadCount(1);
    if (!segmenter()) {
        state.SkipWithError("no person segmentation model installed (run scripts/setup)");
        return;
    }
    const QImage frame = cameraFrame(QSize(1280, 720));
    for (auto _ : state) {
        benchmark::DoNotOptimize(segmenter()->personMask(frame, SegmentationQuality::balanced));
    }
    setImageThreadCount(0);
}
BENCHMARK(BM_PersonMask720p)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace vorlen
