#include "Render/FrameRenderer.h"

#include "Core/Document/Project.h"
#include "Platform/Image/Frame.h"
#include "Render/CaptionLayer.h"
#include "Render/CursorLayer.h"
#include "Render/EndingCard.h"
#include "Render/Redactions.h"
#include "Render/SceneLayout.h"
#include "Render/ZoomCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vorlen {

FrameRenderer::FrameRenderer(std::optional<QString> bundle)
    : bundle_(std::move(bundle)), baseLayer_(bundle_, shadowCache_), bubble_(shadowCache_), overlays_(bundle_)
{
}

QSize FrameRenderer::clampedOutputSize(QSize requested)
{
    int width = std::clamp(requested.width(), 1, kMaxFrameSide);
    int height = std::clamp(requested.height(), 1, kMaxFrameSide);
    if (qint64(width) * height > kMaxFramePixels) {
        const double factor = std::sqrt(double(kMaxFramePixels) / (double(width) * height));
        width = std::max(int(std::floor(width * factor)), 1);
        height = std::max(int(std::floor(height * factor)), 1);
    }
    return QSize(width, height);
}

FrameRenderer::FrameTime FrameRenderer::frameTime(const RenderState& state, double time)
{
    const std::vector<PlacedClip>& placed = *state.placed;
    if (placed.empty()) {
        return FrameTime{std::nullopt, time, true};
    }
    const auto holding = std::find_if(placed.begin(), placed.end(),
                                      [&](const PlacedClip& p) { return p.start <= time && time < p.end; });
    const PlacedClip& chosen = holding != placed.end() ? *holding : placed.back();
    const Clip& clip = chosen.clip;
    double src = clip.freezeDuration ? clip.sourceStart
                                     : std::min(clip.sourceStart + (time - chosen.start) * clip.speed, clip.sourceEnd);
    if (!std::isfinite(src)) {
        // A clip with a speed or bounds that are not numbers: hold its first frame.
        src = std::isfinite(clip.sourceStart) ? clip.sourceStart : 0;
    }
    return FrameTime{chosen, src, isRecording(clip.source)};
}

std::optional<FrameRenderer::BubblePlacement> FrameRenderer::bubblePlacement(const Project& project,
                                                                             CameraScene::Layout scene,
                                                                             const std::optional<CameraState>& camera,
                                                                             QSize size, double unit)
{
    const double width = size.width();
    const double height = size.height();
    const double padding = std::min(width, height) * project.background.padding;
    switch (scene) {
    case CameraScene::Layout::screenOnly:
        return std::nullopt;
    case CameraScene::Layout::sideBySide: {
        const QRectF rect(0.64 * width, padding, width - 0.64 * width - padding, height - 2 * padding);
        return BubblePlacement{rect, BaseLayer::cornerRadius(project.screen, rect, unit)};
    }
    case CameraScene::Layout::cameraOnly: {
        const QRectF rect(padding, padding, width - 2 * padding, height - 2 * padding);
        return BubblePlacement{rect, BaseLayer::cornerRadius(project.screen, rect, unit)};
    }
    case CameraScene::Layout::pictureInPicture:
        break;
    }
    const CameraSettings& settings = project.camera;
    const double amount = camera && std::isfinite(camera->amount) ? std::clamp(camera->amount, 0.0, 1.0) : 0.0;
    const double w = width * settings.size * (1 + amount * (project.autoZoom.cameraScale - 1));
    const double h = w / settings.aspect();
    const double margin = std::min(width, height) * settings.margin;
    const QPointF anchor = settings.effectiveAnchor();
    const QRectF rect(margin + (width - 2 * margin - w) * anchor.x(), margin + (height - 2 * margin - h) * anchor.y(),
                      w, h);
    return BubblePlacement{rect, CameraBubble::bubbleRadius(settings, QSizeF(w, h), unit)};
}

namespace {

double finiteTime(double time)
{
    return std::isfinite(time) && time > 0 ? time : 0;
}

// The base layer's input for timeline second `t` on a `size` frame as far as the layout decides it: no pictures,
// no cursor, no zoom.
BaseLayerInput placedInput(const RenderState& state, double t, QSize size)
{
    const Project& project = *state.project;
    BaseLayerInput input;
    input.state = &state;
    input.size = size;
    input.k = size.width() / std::max(state.layout.canvas.width(), 1.0);
    input.scene = CameraScene::layoutInForce(project.scenes, t);
    input.layout = sceneLayout(project, state.layout, state.sourceSize, input.scene);
    return input;
}

} // namespace

std::optional<QRectF> FrameRenderer::outputRect(const RenderState& state, double time, QSize outputSize,
                                                const QRectF& recordingRect)
{
    const QSize size = clampedOutputSize(outputSize);
    const double t = finiteTime(time);
    const BaseLayerInput input = placedInput(state, t, size);
    const FrameTime frame = frameTime(state, t);
    if (recordingRect.isNull() || !frame.isRecordingFrame || input.scene == CameraScene::Layout::cameraOnly) {
        return std::nullopt;
    }
    const Clip* clip = frame.clip ? &frame.clip->clip : nullptr;
    const CameraState camera =
        ZoomCamera::cameraState(*state.project, state.cursor, state.sourceSize, input.layout, t, frame.src, clip);
    const QTransform zoom = BaseLayer::zoomTransform(camera, input.layout.canvas, input.k).value_or(QTransform());
    const QRectF& screenRect = input.layout.screenRect;
    const double k = input.k;
    const QRectF target =
        zoom.mapRect(QRectF(screenRect.x() * k, screenRect.y() * k, screenRect.width() * k, screenRect.height() * k));
    // The same crop planScreen() takes of a picture of the recording's size.
    const QSize pictureSize(static_cast<int>(std::lround(state.sourceSize.width())),
                            static_cast<int>(std::lround(state.sourceSize.height())));
    const QRectF crop = BaseLayer::sourceCrop(state.project->screen.crop, pictureSize);
    const auto map = [&](QPointF fraction) {
        const double u = (fraction.x() * pictureSize.width() - crop.x()) / crop.width();
        const double v = (fraction.y() * pictureSize.height() - crop.y()) / crop.height();
        return QPointF(target.x() + u * target.width(), target.y() + v * target.height());
    };
    return QRectF(map(recordingRect.topLeft()), map(recordingRect.bottomRight()));
}

void FrameRenderer::warmUp(const RenderState& state, double time, QSize outputSize, bool withScreen)
{
    const BaseLayerInput input = placedInput(state, finiteTime(time), clampedOutputSize(outputSize));
    baseLayer_.backdrop(input, withScreen && input.scene != CameraScene::Layout::cameraOnly);
}

QImage FrameRenderer::render(const RenderState& state, const QImage* screen, const QImage* camera, double time,
                             QSize outputSize, std::optional<qint64> screenID, RenderWarnings* warnings,
                             bool isScreenOpaque, PersonMaskFrame* cameraMask)
{
    const QSize size = clampedOutputSize(outputSize);
    const double t = finiteTime(time);
    const Project& project = *state.project;
    BaseLayerInput input = placedInput(state, t, size);
    const double k = input.k;
    const CameraScene::Layout scene = input.scene;
    const CanvasLayout& layout = input.layout;

    const FrameTime frame = frameTime(state, t);
    const Clip* clip = frame.clip ? &frame.clip->clip : nullptr;
    std::optional<CameraState> zoomCamera;
    if (scene != CameraScene::Layout::cameraOnly) {
        zoomCamera = ZoomCamera::cameraState(project, state.cursor, state.sourceSize, layout, t, frame.src, clip);
    }
    const bool showsScreen = screen != nullptr && !screen->isNull() && scene != CameraScene::Layout::cameraOnly;
    const bool showsCursor = showsScreen && frame.isRecordingFrame && project.cursor.show &&
                             !(clip != nullptr && clip->hideCursor) && !state.cursor.isEmpty();
    const bool smooth = !(clip != nullptr && clip->disableSmoothCursor);

    input.screen = showsScreen ? screen : nullptr;
    input.isRecordingFrame = frame.isRecordingFrame;
    input.src = frame.src;
    input.drawCursor = showsCursor;
    input.smooth = smooth;
    input.camera = zoomCamera;
    input.isScreenOpaque = isScreenOpaque;

    QImage picture;
    if (screenID && state.isExport) {
        forgetBaseOfOtherProject(state);
        BaseKey key;
        key.screen = showsScreen ? *screenID : -1;
        key.size = QSizeF(size);
        key.clip = clip != nullptr ? std::optional<QUuid>(clip->id) : std::nullopt;
        key.scene = scene;
        key.camera = zoomCamera;
        key.cursor = showsCursor ? CursorLayer::cursorKey(state, frame.src, smooth) : std::nullopt;
        if (frame.isRecordingFrame && showsScreen) {
            key.masks = Redactions::maskRects(project, frame.src);
        }
        // A base served from the cache skips the background painter; its warnings still belong to this frame.
        baseLayer_.background(project.background, size, warnings);
        picture = baseCache_.base(key, [&] { return baseLayer_.draw(input); });
    } else {
        picture = baseLayer_.draw(input, warnings);
    }
    if (picture.isNull() || picture.size() != size) {
        Result<QImage> blank = makeFrame(size);
        if (!blank) {
            return QImage();
        }
        picture = std::move(blank).value();
    }

    const double unit = k * layout.unit;
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.isMask() && overlay.start <= t && t < overlay.end) {
            overlays_.applyOverlay(picture, overlay, size, unit, warnings);
        }
    }
    if (project.camera.show && camera != nullptr && !camera->isNull() && frame.isRecordingFrame) {
        if (const std::optional<BubblePlacement> bubble = bubblePlacement(project, scene, zoomCamera, size, unit)) {
            bubble_.styledCamera(picture, *camera, state, bubble->rect, bubble->radius, unit, frame.src, cameraMask);
        }
    }
    if (project.keystrokes.show && frame.isRecordingFrame) {
        CaptionLayer::keystrokeOverlay(picture, state, frame.src, size, unit, RenderArt::shared(), &pills_);
    }
    if (project.captions.show && frame.isRecordingFrame) {
        CaptionLayer::captionOverlay(picture, state, frame.src, size, unit);
    }
    drawFinishingLayers(state, t, unit, picture);
    return picture;
}

void FrameRenderer::forgetBaseOfOtherProject(const RenderState& state)
{
    {
        const std::scoped_lock lock(mutex_);
        const bool sameProject =
            baseProject_ != nullptr && (baseProject_ == state.project || *baseProject_ == *state.project);
        if (sameProject && baseEvents_ == state.events) {
            return;
        }
        baseProject_ = state.project;
        baseEvents_ = state.events;
    }
    // The cache keys on what changes within one export; a new document can repeat those keys, so make the
    // cache forget its kept base by asking once for a key no frame ever has.
    BaseKey unused;
    unused.screen = std::numeric_limits<qint64>::min();
    unused.size = QSizeF(-1, -1);
    baseCache_.base(unused, [] { return QImage(); });
}

} // namespace vorlen
