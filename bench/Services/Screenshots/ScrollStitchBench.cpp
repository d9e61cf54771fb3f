#include "Services/Screenshots/ScrollStitcher.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace vorlen {
namespace {

// A long page of text lines with blank space between paragraphs, as a browser shows one.
QImage scrollBenchPage(QSize size)
{
    QImage page(size, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font;
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    int line = 0;
    for (int y = 30; y < size.height() - 10; y += 28, ++line) {
        if (line % 7 == 6) {
            y += 22;
            continue;
        }
        painter.drawText(40, y,
                         QStringLiteral("Line %1 of the long page: the quick brown fox jumps over the lazy dog %2")
                             .arg(line)
                             .arg(line * 7919 % 1000));
    }
    return page;
}

// Twenty captures of a 1800 × 1000 pixel area scrolled by 250 rows each, joined and turned into one image.
void BM_StitchTwentyScreens(benchmark::State& state)
{
    const QSize area(1800, 1000);
    const int step = 250;
    const QImage page = scrollBenchPage(QSize(area.width(), area.height() + 19 * step));
    std::vector<QImage> frames;
    for (int i = 0; i < 20; ++i)
        frames.push_back(page.copy(0, i * step, area.width(), area.height()));
    for (auto _ : state) {
        ScrollStitcher stitcher(20000);
        for (const QImage& frame : frames)
            stitcher.add(frame);
        const std::optional<QImage> joined = stitcher.makeImage();
        if (!joined || joined->height() != page.height())
            state.SkipWithError("the page was not rebuilt");
        benchmark::DoNotOptimize(joined);
    }
}
BENCHMARK(BM_StitchTwentyScreens)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace vorlen

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
