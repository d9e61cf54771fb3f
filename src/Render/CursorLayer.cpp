#include "Render/CursorLayer.h"

#include "Core/Document/Project.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageView.h"
#include "Platform/Image/Resample.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "Render/RenderArt.h"
#include "Render/RenderState.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlen::CursorLayer {

namespace {

constexpr double kMarkDiameter = 256;
constexpr double kSqueezeSeconds = 0.18;
constexpr double kRippleSeconds = 0.55;
// Placements further out than this are off any frame; skipping them keeps the pixel maths within int.
constexpr double kMaxOffset = 1 << 20;

// Frame pixels of a point of the recording (fractions, origin top-left).
QPointF framePoint(const QPointF& normalized, const RenderState& state, const CanvasLayout& layout, double k,
                   const QTransform& zoom)
{
    const QPointF canvas = layout.canvasPoint(normalized, state.sourceSize);
    return zoom.map(QPointF(k * canvas.x(), k * canvas.y()));
}

bool isPlaceable(const QPointF& point)
{
    return std::abs(point.x()) < kMaxOffset && std::abs(point.y()) < kMaxOffset;
}

// A 256-pixel mark scaled to `diameter` frame pixels and centred on `centre`, at `opacity`.
void drawMark(ImageView frame, const QImage& mark, const QPointF& centre, double diameter, double opacity)
{
    if (!(diameter > 0 && diameter < kMaxOffset) || !isPlaceable(centre) || !(opacity > 0)) {
        return;
    }
    const QRectF placed(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    const QRect covered = QRect(QPoint(int(std::floor(placed.left())), int(std::floor(placed.top()))),
                                QPoint(int(std::ceil(placed.right())) - 1, int(std::ceil(placed.bottom())) - 1))
                              .intersected(frame.rect());
    if (covered.isEmpty()) {
        return;
    }
    Result<QImage> scaled = makeFrame(covered.size());
    if (!scaled.has_value()) {
        return;
    }
    // The window of the mark that lands on the covered pixels, so the mark keeps its sub-pixel place.
    const double perPixel = mark.width() / diameter;
    const QRectF window((covered.left() - placed.left()) * perPixel, (covered.top() - placed.top()) * perPixel,
                        covered.width() * perPixel, covered.height() * perPixel);
    resample(constImageView(mark), window, imageView(scaled.value()), ResampleQuality::high);
    compositeOver(frame, constImageView(scaled.value()), covered.topLeft(), opacity);
}

double smootherstep(double q)
{
    return q * q * q * (q * (6 * q - 15) + 10);
}

} // namespace

void drawCursor(QImage& frame, const RenderState& state, const CanvasLayout& layout, double src, double k, bool smooth,
                const QTransform& zoom)
{
    if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    const CursorTrack& track = state.cursor;
    const std::optional<QPointF> position = track.position(src, smooth);
    if (!position) {
        return;
    }
    const Project& project = *state.project;
    const CursorSettings& settings = project.cursor;
    const std::optional<double> alpha = track.idleFade(src, settings);
    if (!alpha) {
        return;
    }
    const double scale = project.recording ? project.recording->scale : 2.0;
    const double zoomScale = std::sqrt(std::abs(zoom.determinant()));
    // The cursor's height in frame pixels, zoom included.
    const double height = settings.size * 24 * scale * layout.sourceToCanvasScale() * k * zoomScale;

    ImageView target = imageView(frame);
    double squeeze = 1;
    for (const ActiveClick& active : CursorTrack::activeClicks(state.events->clicks, src)) {
        const double dt = active.age;
        if (dt < kSqueezeSeconds) {
            squeeze = std::min(squeeze, 1 - 0.15 * std::sin(std::numbers::pi * dt / kSqueezeSeconds));
        }
        const QPointF centre = framePoint(QPointF(active.click.x, active.click.y), state, layout, k, zoom);
        if (settings.clickEffect == ClickEffect::ripple) {
            const double eased = smootherstep(std::clamp(dt / kRippleSeconds, 0.0, 1.0));
            if (const std::optional<QImage> ring = RenderArt::shared().ring(kMarkDiameter, settings.clickColorHex)) {
                drawMark(target, *ring, centre, height * (0.4 + 1.6 * eased), 0.9 * (1 - eased));
            }
        } else if (settings.clickEffect == ClickEffect::highlight) {
            if (const std::optional<QImage> disc = RenderArt::shared().disc(kMarkDiameter, settings.clickColorHex, 1)) {
                drawMark(target, *disc, centre, 1.4 * height, (1 - dt / CursorTrack::kClickSeconds) * 0.35);
            }
        }
    }

    const double spriteHeight = settings.clickEffect == ClickEffect::none ? height : height * squeeze;
    const std::optional<RenderArt::CursorImage> sprite =
        RenderArt::shared().cursor(track.shape(src), settings.kind, spriteHeight);
    if (!sprite) {
        return;
    }
    // Whole pixels keep the sprite sharp; the hot spot lands within half a pixel of the position.
    const QPointF topLeft = framePoint(*position, state, layout, k, zoom) - sprite->hotSpot;
    if (!isPlaceable(topLeft)) {
        return;
    }
    const double opacity = *alpha >= 0.999 ? 1.0 : *alpha;
    compositeOver(target, constImageView(sprite->image), QPoint(qRound(topLeft.x()), qRound(topLeft.y())), opacity);
}

std::optional<CursorKey> cursorKey(const RenderState& state, double src, bool smooth)
{
    const std::optional<QPointF> position = state.cursor.position(src, smooth);
    if (!position) {
        return std::nullopt;
    }
    const std::optional<double> alpha = state.cursor.idleFade(src, state.project->cursor);
    if (!alpha) {
        return std::nullopt;
    }
    CursorKey key;
    key.position = *position;
    key.alpha = *alpha;
    key.shape = state.cursor.shape(src);
    key.clickTime = CursorTrack::clickTime(state.events->clicks, src);
    return key;
}

} // namespace vorlen::CursorLayer
