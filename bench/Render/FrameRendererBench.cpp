#include "Render/FrameRenderer.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageThreads.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "Render/RenderState.h"
#include "Render/ZoomCamera.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace vorlen {
namespace {

const QSizeF kCanvas(1920, 1080);
const QSizeF kSource(2880, 1800);

// Text and painting need an application object; the benchmark main makes none.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_render_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
    }
}

// A desktop-like recording: a gradient wallpaper, two windows with lines of "text" and a title bar.
QImage screenPicture()
{
    QImage picture(kSource.toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QLinearGradient wallpaper(0, 0, kSource.width(), kSource.height());
    wallpaper.setColorAt(0, QColor(40, 60, 120));
    wallpaper.setColorAt(1, QColor(120, 40, 90));
    painter.fillRect(picture.rect(), wallpaper);
    for (const QRect window : {QRect(200, 150, 1500, 1100), QRect(1300, 500, 1400, 1150)}) {
        painter.fillRect(window, QColor(250, 250, 250));
        painter.fillRect(window.x(), window.y(), window.width(), 56, QColor(225, 225, 228));
        for (int line = 0; line < 30; ++line) {
            painter.fillRect(window.x() + 40, window.y() + 90 + line * 32, 300 + (line * 137) % 900, 14,
                             QColor(60, 60, 70));
        }
    }
    return picture;
}

QImage cameraPicture()
{
    QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QRadialGradient face(640, 330, 300);
    face.setColorAt(0, QColor(220, 180, 150));
    face.setColorAt(1, QColor(50, 60, 70));
    painter.fillRect(picture.rect(), face);
    return picture;
}

// The typical edit: a gradient background, rounded corners with a shadow and a border, a 2× zoom held at t = 5
// (moving while it eases in at t = 0.3), the cursor with a click ring, the camera bubble, a caption line and a
// keystroke label.
RenderState typicalEdit(bool isExport)
{
    Project project(QStringLiteral("Bench"));
    project.background.kind = BackgroundKind::gradient;
    project.screen.cornerStyle = CornerStyle::rounded;
    project.screen.radius = 12;
    project.screen.shadow = ShadowLevel::medium;
    project.screen.borderWidth = 2;
    project.zooms = {ZoomSegment(0, 10, 2, FixedFocus{0.4, 0.4})};
    project.camera.show = true;
    project.camera.borderHex = QStringLiteral("#FFFFFF");
    project.keystrokes.show = true;
    project.captions.show = true;
    project.captions.segments = {CaptionSegment(0, 10, QStringLiteral("Here is a typical caption line"), {})};
    project.clips = {Clip(0, 10, RecordingSource{})};

    RecordingEvents events;
    for (int i = 0; i <= 600; ++i) {
        events.cursor.push_back(CursorSample{i / 60.0, 0.3 + 0.0004 * i, 0.35 + 0.0002 * i, QStringLiteral("arrow")});
    }
    events.clicks = {ClickEvent{0.1, 0.3, 0.35, 0, true}, ClickEvent{4.8, 0.45, 0.45, 0, true}};

    RenderState state;
    state.project = std::make_shared<const Project>(project);
    state.events = std::make_shared<const RecordingEvents>(events);
    state.cursor = CursorTrack(events.cursor, project.cursor.smoothing, project.autoZoom.motion);
    state.sourceSize = kSource;
    state.layout = CanvasLayout(kCanvas, project, kSource);
    state.keyLabels = std::make_shared<const std::vector<RenderState::KeyLabel>>(
        std::vector<RenderState::KeyLabel>{{0.1, QStringLiteral("⌘C")}, {4.6, QStringLiteral("⌘S")}});
    state.placed = std::make_shared<const std::vector<PlacedClip>>(project.placedClips());
    state.isExport = isExport;
    return state;
}

struct Inputs {
    QImage screen = screenPicture();
    QImage camera = cameraPicture();
};

Inputs& inputs()
{
    static Inputs made;
    return made;
}

// A frame after the first: an export draws thousands with one renderer, so the one-off work of its first frame
// (the background, the shadows, the masks) is drawn before the timed loop; BM_TypicalFirstFrame times that.
// args: output height (1080 or 2160), export (1) or preview (0), still screen (1: the same screen number every
// frame, so the export base cache serves it), image threads (0: one per core; 1: the frame on one core, as when
// every core draws a frame of its own).
void BM_TypicalFrame(benchmark::State& bench)
{
    ensureApplication();
    const int height = int(bench.range(0));
    const bool isExport = bench.range(1) != 0;
    const bool isStill = bench.range(2) != 0;
    const int threads = imageThreadCount();
    setImageThreadCount(int(bench.range(3)));
    const QSize size(height * 16 / 9, height);
    const RenderState state = typicalEdit(isExport);
    FrameRenderer renderer;
    qint64 screenID = 0;
    renderer.render(state, &inputs().screen, &inputs().camera, 5, size,
                    isExport ? std::optional<qint64>(isStill ? 0 : ++screenID) : std::nullopt);
    for (auto _ : bench) {
        const std::optional<qint64> id = isExport ? std::optional<qint64>(isStill ? 0 : ++screenID) : std::nullopt;
        benchmark::DoNotOptimize(renderer.render(state, &inputs().screen, &inputs().camera, 5, size, id));
    }
    bench.counters["baseHits"] = double(renderer.baseCache().stats().hits);
    setImageThreadCount(threads);
}
BENCHMARK(BM_TypicalFrame)
    ->ArgNames({"height", "export", "still", "threads"})
    ->Args({1080, 1, 0, 0})
    ->Args({1080, 0, 0, 0})
    ->Args({1080, 1, 1, 0})
    ->Args({2160, 1, 0, 0})
    ->Args({2160, 1, 1, 0})
    ->Args({1080, 1, 0, 1})
    ->Args({1080, 0, 0, 1})
    ->Args({1080, 1, 1, 1})
    ->Args({2160, 1, 0, 1})
    ->Args({2160, 0, 0, 1})
    ->Args({2160, 1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first frame of a fresh renderer: the typical frame plus its one-off work (background, shadows, masks).
// args: output height, image threads (as above).
void BM_TypicalFirstFrame(benchmark::State& bench)
{
    ensureApplication();
    const int height = int(bench.range(0));
    const int threads = imageThreadCount();
    setImageThreadCount(int(bench.range(1)));
    const QSize size(height * 16 / 9, height);
    const RenderState state = typicalEdit(true);
    for (auto _ : bench) {
        FrameRenderer renderer;
        benchmark::DoNotOptimize(renderer.render(state, &inputs().screen, &inputs().camera, 5, size, 1));
    }
    setImageThreadCount(threads);
}
BENCHMARK(BM_TypicalFirstFrame)
    ->ArgNames({"height", "threads"})
    ->Args({1080, 1})
    ->Args({2160, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The base layer alone (background, shadow, styled and zoomed screen, cursor with its click ring) of the typical
// edit on export: the share of a frame this renderer draws itself, without the bubble and text layers on top.
// args: output height.
void BM_BaseLayer(benchmark::State& bench)
{
    ensureApplication();
    const int height = int(bench.range(0));
    const RenderState state = typicalEdit(true);
    const Project& project = *state.project;
    FrameRenderer renderer;
    BaseLayerInput input;
    input.state = &state;
    input.size = QSize(height * 16 / 9, height);
    input.layout = state.layout;
    input.k = input.size.width() / kCanvas.width();
    input.screen = &inputs().screen;
    input.src = 5;
    input.drawCursor = true;
    input.camera = ZoomCamera::cameraState(project, state.cursor, kSource, state.layout, 5, 5, &project.clips.front());
    for (auto _ : bench) {
        benchmark::DoNotOptimize(renderer.baseLayer().draw(input));
    }
}
BENCHMARK(BM_BaseLayer)->ArgName("height")->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same edit while the zoom eases in (t = 0.3): the camera moves, so the zoom motion blur runs.
void BM_ZoomingFrame(benchmark::State& bench)
{
    ensureApplication();
    const RenderState state = typicalEdit(true);
    FrameRenderer renderer;
    qint64 screenID = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(
            renderer.render(state, &inputs().screen, &inputs().camera, 0.3, QSize(1920, 1080), ++screenID));
    }
}
BENCHMARK(BM_ZoomingFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A corner-radius drag as the preview draws it: every frame a new radius, so every
// frame needs a new screen shadow. 1080p preview frames of the typical edit at t = 5.
void BM_NewCornerRadiusFrame(benchmark::State& bench)
{
    ensureApplication();
    const RenderState typical = typicalEdit(false);
    FrameRenderer renderer;
    int step = 0;
    for (auto _ : bench) {
        Project project = *typical.project;
        project.screen.radius = 4 + (step++ % 1000) * 0.01;
        RenderState state = typical;
        state.project = std::make_shared<const Project>(project);
        benchmark::DoNotOptimize(renderer.render(state, &inputs().screen, &inputs().camera, 5, QSize(1920, 1080)));
    }
}
BENCHMARK(BM_NewCornerRadiusFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen shadow of a 1080p frame at a new corner radius each time (the medium level, the typical edit's
// screen rectangle). Arg 0: one blur of the whole rounded rectangle, as it was drawn before; 1: screenShadow(),
// which blurs a narrowed copy and widens its straight stretches.
void BM_ScreenShadowNewRadius(benchmark::State& bench)
{
    ensureApplication();
    const RenderState state = typicalEdit(false);
    const QRectF screen(state.layout.screenRect.x(), state.layout.screenRect.y(), state.layout.screenRect.width(),
                        state.layout.screenRect.height());
    const double ku = state.layout.unit;
    const BaseLayer::ShadowShape shape = *BaseLayer::shadowShape(ShadowLevel::medium);
    FrameRenderer renderer;
    int step = 0;
    for (auto _ : bench) {
        const double radius = (4 + (step++ % 1000) * 0.01) * ku;
        if (bench.range(0) == 1) {
            benchmark::DoNotOptimize(
                renderer.baseLayer().screenShadow(screen, radius, ShadowLevel::medium, 1, ku, kCanvas.height()));
            continue;
        }
        const double blur = ku * shape.blur;
        const QRectF moved = screen.translated(0, ku * shape.offset);
        const QRect extent = moved.adjusted(-2 * blur, -2 * blur, 2 * blur, 2 * blur).toAlignedRect();
        QImage coverage = std::move(makeMask(extent.size())).value();
        const RoundedRectMask mask = roundedRectMask(moved.translated(-QPointF(extent.topLeft())), radius);
        for (int y = 0; y < mask.coverage.height(); ++y) {
            std::memcpy(coverage.scanLine(mask.origin.y() + y) + mask.origin.x(), mask.coverage.constScanLine(y),
                        size_t(mask.coverage.width()));
        }
        gaussianBlur(maskView(coverage), blur * 0.5);
        QImage shadow = std::move(makeFrame(extent.size())).value();
        fillOver(imageView(shadow), QColor(0, 0, 0), constMaskView(coverage), QPoint(), shape.alphaFactor);
        // Kept as screenShadow() keeps it, so both hold the same memory.
        renderer.shadowCache().store(BaseLayer::shadowKey(screen, radius, ShadowLevel::medium, 1, kCanvas.height()),
                                     shadow, true);
    }
}
BENCHMARK(BM_ScreenShadowNewRadius)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A preview frame drawn right after a timeline picture (240 × 136) by the same renderer, as after an edit: the
// small picture must not cost the frame its background and shadow.
void BM_PreviewFrameAfterStripPicture(benchmark::State& bench)
{
    ensureApplication();
    const RenderState state = typicalEdit(false);
    FrameRenderer renderer;
    renderer.render(state, &inputs().screen, &inputs().camera, 5, QSize(1920, 1080));
    for (auto _ : bench) {
        bench.PauseTiming();
        renderer.render(state, &inputs().screen, &inputs().camera, 5, QSize(240, 136));
        bench.ResumeTiming();
        benchmark::DoNotOptimize(renderer.render(state, &inputs().screen, &inputs().camera, 5, QSize(1920, 1080)));
    }
}
BENCHMARK(BM_PreviewFrameAfterStripPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vorlen
