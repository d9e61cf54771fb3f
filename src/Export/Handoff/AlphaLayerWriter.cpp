/*
 * Renders a recording's cursor and camera as separate movies with transparency and notes the
 * resulting assets in the media record. For each frame a producer answers with a new image, a
 * repeat or a blank, and writeAlphaMovie() turns that answer into one writer call. Producers
 * remember the frame before, so they have to be asked for frames in rising order, once each.
 * Layers cover the recording's whole length, with unused stretches left blank instead of cut out,
 * so a layer's time stays the recording's time.
 */
#include "Export/Handoff/AlphaLayerWriter.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Export/Handoff/CameraFeed.h"
#include "Export/Handoff/NLEMediaBuilder.h"
#include "Platform/Media/AlphaMovieWriter.h"
#include "Platform/Media/MediaProbe.h"
#include "Render/CameraBubble.h"
#include "Render/CursorLayer.h"
#include "Render/FrameRenderer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen::AlphaLayerWriter {

namespace {

// A QImage made from a size starts with undefined pixels, so the fill is needed before anything is
// drawn over it.
QImage layerPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Progress of one layer pass inside the build: passes share 0.1 to 0.95 by their weights.
std::function<void(double)> layerProgress(const NLEBuildContext& context, double done, double weight, double total,
                                          const QString& label)
{
    // Holds `context` by reference, so the returned function must not outlive it. With both layers
    // the total is 2.6: the camera pass (done 1, weight 1.6) at half its share gives 0.1 + 0.85 ×
    // 1.8 ÷ 2.6, about 0.69.
    return [&context, done, weight, total, label](double share) {
        context.progress(0.1 + 0.85 * (done + weight * share) / std::max(total, 1.0), label);
    };
}

// Builds the frame source for one cursor movie. The returned function refers to the plan's render
// state without copying it, so the plan has to outlive it.
FrameProducer cursorProducer(const NLEPlan& plan, QSize size, double margin, const NLERate& rate,
                             std::function<bool(double)> isUsed, bool smooth)
{
    const RenderState& state = plan.state;
    CanvasLayout layout;
    layout.canvas = QSizeF(size);
    // The screen sits `margin` pixels in from the top left at its source size, which leaves room
    // for a cursor that reaches past the recording's edge.
    layout.screenRect = QRectF(QPointF(margin, margin), state.sourceSize);
    layout.sourceCrop = QRectF(QPointF(0, 0), state.sourceSize);
    layout.unit = state.layout.unit;
    // Equal cursor keys draw equal pixels, so a resting cursor is drawn and encoded once.
    auto previous = std::make_shared<std::optional<CursorKey>>();
    // The last key is held through a shared pointer: the lambda can change it without being
    // mutable, and copies of the function go on sharing one memory.
    return [&state, layout, size, rate, isUsed = std::move(isUsed), smooth, previous](std::int64_t index) {
        const double t = NLETime::frames(index, rate).seconds();
        if (!isUsed(t)) {
            // Forgetting the key makes the first frame after a gap a full image. A repeat there
            // would repeat the blank frame written in between.
            previous->reset();
            return LayerFrame{};
        }
        const std::optional<CursorKey> key = CursorLayer::cursorKey(state, t, smooth);
        if (!key) {
            previous->reset();
            return LayerFrame{};
        }
        if (*previous && **previous == *key) {
            return LayerFrame{LayerFrame::Kind::same, {}};
        }
        *previous = key;
        QImage frame = layerPicture(size);
        CursorLayer::drawCursor(frame, state, layout, t, 1, smooth);
        return LayerFrame{LayerFrame::Kind::image, std::move(frame)};
    };
}

} // namespace

// Fits the timeline's rate into low to high by whole factors only, so that layer frames and
// timeline frames keep falling on common times. For 24 to 120, 240 fps is halved to 120, and
// 24000/1001 (about 23.98) is doubled to 48000/1001.
NLERate layerRate(const NLERate& timeline, int low, int high)
{
    if (timeline.num < 1 || timeline.den < 1) {
        return {std::int64_t(std::max(low, 1)), 1};
    }
    NLERate rate = timeline;
    for (std::int64_t k = 2; rate.value() > double(high) && k <= timeline.num; ++k) {
        rate = {timeline.num, timeline.den * k};
    }
    // Starts again from the timeline's rate, not from the divided one. That holds while `high` is
    // at least twice `low`, as in the ranges used below (24 to 120, 15 to 60): the smallest
    // divisor that fits never drops the rate under `low`, so at most one of the loops changes it.
    for (std::int64_t k = 2; rate.value() < double(low) && k <= std::int64_t(low) * timeline.den; ++k) {
        rate = {timeline.num * k, timeline.den};
    }
    const std::int64_t divisor = NLETime::gcd(rate.num, rate.den);
    return {rate.num / divisor, rate.den / divisor};
}

std::int64_t layerFrames(double seconds, const NLERate& rate)
{
    // The small allowance keeps rounding noise from adding a frame: 60.0001 frames give 60, while
    // 60.5 still give 61.
    const double frames = std::ceil(std::max(seconds, 0.0) * rate.value() - 1e-3);
    return std::max<std::int64_t>(std::int64_t(frames), 1);
}

// Appends exactly one frame for each index, whatever the producer answers, so the movie's length
// depends on `frames` and the rate alone. Both callbacks may be empty; `produce` may not.
Result<void> writeAlphaMovie(const QString& path, QSize size, const NLERate& rate, std::int64_t frames,
                             const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
                             const FrameProducer& produce)
{
    AlphaMovieWriter writer;
    // The rate's parts are 64-bit while the writer's settings take int, so the range is checked
    // before the casts below.
    if (rate.num < 1 || rate.den < 1 || rate.num > std::numeric_limits<int>::max() ||
        rate.den > std::numeric_limits<int>::max()) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("Could not write %1: %2/%3 frames per second is out of range.")
                               .arg(QFileInfo(path).fileName())
                               .arg(rate.num)
                               .arg(rate.den));
    }
    const AlphaMovieWriter::Settings settings{
        .width = size.width(), .height = size.height(), .fps = int(rate.num), .fpsBase = int(rate.den), .threads = 0};
    if (Result<void> opened = writer.open(path, settings); !opened) {
        return opened;
    }
    bool hasFrame = false;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (isCancelled && isCancelled()) {
            writer.cancel();
            return ExportError::cancelled();
        }
        LayerFrame frame = produce(i);
        Result<void> appended;
        if (frame.kind == LayerFrame::Kind::image && !frame.image.isNull()) {
            if (frame.image.size() != size) {
                // Crops or pads at the right and bottom without scaling; QImage::copy() fills the
                // area outside the source with transparent pixels.
                frame.image = frame.image.copy(0, 0, size.width(), size.height());
            }
            appended = writer.append(std::move(frame.image));
        } else if (frame.kind == LayerFrame::Kind::same && hasFrame) {
            appended = writer.appendRepeat();
        } else {
            // Also takes a null image, and a repeat asked for before there is a frame to repeat.
            appended = writer.appendBlank();
        }
        if (!appended) {
            return appended;
        }
        // A blank counts as a frame too, so a repeat after it stays blank.
        hasFrame = true;
        if (progress && i % 15 == 0) {
            progress(double(i) / double(frames));
        }
    }
    if (Result<void> finished = writer.finish(); !finished) {
        return finished;
    }
    // The loop's reports stay below 1; the full share is reported only once the file is finished.
    if (progress) {
        progress(1);
    }
    return {};
}

// Writes the cursor movies first, then the camera. An empty optional is a success without a styled
// camera layer; a filled one carries the geometry that camera.mov was drawn with.
Result<std::optional<HandoffStills::CameraLayerSource>> writeLayers(const NLEBuildContext& context,
                                                                    const NLEOptions& options, NLEMedia& media)
{
    const NLEPlan& plan = context.plan;
    const Project& project = plan.project;
    const RenderState& state = plan.state;
    if (!project.recording) {
        return std::optional<HandoffStills::CameraLayerSource>();
    }
    const RecordingInfo& recording = *project.recording;
    const QDir folder(context.folder);
    // Takes the screen asset's length when there is one, so `media.screen` has to be filled in
    // before this call for the layers to match it.
    const double duration = media.screen ? media.screen->duration.seconds() : recording.duration;
    const NLERate cursorRate = layerRate(plan.fps, 24, 120);
    // Room around the screen for the cursor, growing with the recording's scale and the cursor
    // size: scale 2 and size 1 give 55.2 pixels before evening. It is stored even when no cursor
    // movie follows.
    const double margin = HandoffLayout::even(recording.scale * 24 * project.cursor.size * 1.15);
    media.cursorMargin = margin;
    const QSize cursorSize(int(HandoffLayout::even(state.sourceSize.width() + 2 * margin)),
                           int(HandoffLayout::even(state.sourceSize.height() + 2 * margin)));

    const std::vector<NLESegment> segments = HandoffLayout::recordingSegments(plan);
    const std::vector<NLESegment> cursorSegments = HandoffLayout::cursorSegments(segments);
    const bool showsCursor = std::any_of(segments.begin(), segments.end(),
                                         [](const NLESegment& segment) { return !segment.clip.hideCursor; });
    const bool makesCursor = options.cursorLayer && project.cursor.show && !state.cursor.isEmpty() && showsCursor;

    std::optional<QString> cameraSource;
    if (options.cameraLayer && project.camera.show && recording.cameraFile) {
        // A camera file that cannot be resolved or is not there drops the camera layer without an
        // error.
        if (const Result<QString> resolved = ProjectBundle::resolve(context.bundlePath, *recording.cameraFile);
            resolved && QFileInfo(*resolved).isFile()) {
            cameraSource = *resolved;
        }
    }
    const bool makesCamera =
        cameraSource && std::any_of(segments.begin(), segments.end(), [](const NLESegment& segment) {
            return segment.scene != CameraScene::Layout::screenOnly;
        });
    const double total = (makesCursor ? 1 : 0) + (makesCamera ? 1.6 : 0);

    if (makesCursor) {
        // The unsmoothed movie is made only when a segment that shows its cursor has smoothing
        // turned off. The smoothed one is made in either case.
        const bool wantsRaw = std::any_of(segments.begin(), segments.end(), [](const NLESegment& segment) {
            return segment.clip.disableSmoothCursor && !segment.clip.hideCursor;
        });
        for (const bool smooth : {true, false}) {
            if (!smooth && !wantsRaw) {
                continue;
            }
            const QString path =
                folder.filePath(smooth ? QStringLiteral("cursor.mov") : QStringLiteral("cursor-raw.mov"));
            Result<void> written = writeAlphaMovie(
                path, cursorSize, cursorRate, layerFrames(duration, cursorRate), context.isCancelled,
                layerProgress(context, 0, smooth ? 1 : 0.3, total, QStringLiteral("Rendering the cursor layer")),
                cursorProducer(plan, cursorSize, margin, cursorRate, HandoffLayout::used(cursorSegments, plan.fps),
                               smooth));
            if (!written) {
                return written.error();
            }
            Result<NLEAsset> asset = NLEMediaBuilder::describeVideo(path);
            if (!asset) {
                return asset.error();
            }
            asset->id = smooth ? QStringLiteral("cursor") : QStringLiteral("cursor-raw");
            asset->name = smooth ? QStringLiteral("Cursor") : QStringLiteral("Cursor (unsmoothed)");
            (smooth ? media.cursor : media.cursorRaw) = *asset;
        }
    }
    if (!makesCamera) {
        return std::optional<HandoffStills::CameraLayerSource>();
    }

    Result<NLEAsset> original =
        NLEMediaBuilder::copyVideo(*cameraSource, folder.filePath(QStringLiteral("camera-original.") +
                                                                  HandoffLayout::movieExtension(*cameraSource)));
    if (!original) {
        return original.error();
    }
    original->id = QStringLiteral("camera-original");
    original->name = QStringLiteral("Camera (as recorded)");
    // Marks the copy as having no sound, whatever the camera file holds.
    original->hasAudio = false;
    media.cameraOriginal = *original;

    const Result<MediaInfo> info = probeMedia(*cameraSource);
    if (!info) {
        return info.error();
    }
    // Without a picture track there is nothing to style, yet the copy noted above stays in
    // `media`.
    if (info->videoTracks.empty()) {
        return std::optional<HandoffStills::CameraLayerSource>();
    }
    const VideoTrackInfo& track = info->videoTracks.front();
    HandoffStills::CameraLayerSource source;
    source.path = *cameraSource;
    source.bubble = HandoffLayout::bubbleSize(QSizeF(track.naturalWidth, track.naturalHeight), project.camera.aspect());
    const auto pip = plan.cameraRects.find(CameraScene::Layout::pictureInPicture);
    // A plan without a picture-in-picture rectangle falls back to a 100 × 100 one, so the unit
    // below still has a width to divide by.
    const QRectF rect = pip != plan.cameraRects.end() ? pip->second : QRectF(0, 0, 100, 100);
    // Scales the styling unit from the canvas to the layer. On a 1920 × 1080 canvas the middle
    // factor is 1, so a 720 pixel bubble shown 240 wide gets a unit of 3. Margin and corner radius
    // are worked out from this unit, so they keep their proportion when the layer is shrunk into
    // place.
    source.unit = source.bubble.width() * (std::min(plan.size.width(), plan.size.height()) / 1080.0) /
                  std::max(rect.width(), 1.0);
    source.margin = HandoffLayout::bubbleMargin(project.camera, source.unit);
    const double radius = CameraBubble::bubbleRadius(project.camera, source.bubble, source.unit);
    // The margin is added on both sides, and the bubble is drawn inset by it, so styling that
    // reaches past the bubble has room.
    const QSize cameraSize(int(source.bubble.width() + 2 * source.margin),
                           int(source.bubble.height() + 2 * source.margin));
    const NLERate cameraRate = layerRate(plan.fps, 15, 60);
    Result<CameraFeed> feed = CameraFeed::open(*cameraSource, recording.cameraOffset, cameraRate.value());
    if (!feed) {
        return feed.error();
    }
    const std::function<bool(double)> isUsed = HandoffLayout::used(HandoffLayout::cameraSegments(segments), plan.fps);
    const QRectF bubbleRect(QPointF(source.margin, source.margin), source.bubble);
    FrameRenderer& renderer = context.renderer;
    bool drewLast = false;
    const FrameProducer produce = [&](std::int64_t index) {
        const double t = NLETime::frames(index, cameraRate).seconds();
        if (!isUsed(t)) {
            drewLast = false;
            return LayerFrame{};
        }
        bool isNew = true;
        const std::optional<QImage> picture = feed->frame(t, &isNew);
        if (!picture) {
            drewLast = false;
            return LayerFrame{};
        }
        // An unchanged camera picture is repeated only if the frame before was drawn. After a
        // blank stretch the same picture has to be drawn again, or the repeat would show the
        // blank.
        if (!isNew && drewLast) {
            return LayerFrame{LayerFrame::Kind::same, {}};
        }
        drewLast = true;
        QImage frame = layerPicture(cameraSize);
        renderer.cameraBubble().styledCamera(frame, *picture, state, bubbleRect, radius, source.unit, t);
        return LayerFrame{LayerFrame::Kind::image, std::move(frame)};
    };
    const QString path = folder.filePath(QStringLiteral("camera.mov"));
    Result<void> written = writeAlphaMovie(
        path, cameraSize, cameraRate, layerFrames(duration, cameraRate), context.isCancelled,
        layerProgress(context, makesCursor ? 1 : 0, 1.6, total, QStringLiteral("Rendering the camera layer")), produce);
    if (!written) {
        return written.error();
    }
    Result<NLEAsset> asset = NLEMediaBuilder::describeVideo(path);
    if (!asset) {
        return asset.error();
    }
    asset->id = QStringLiteral("camera");
    asset->name = QStringLiteral("Camera");
    media.camera = *asset;
    media.cameraBubble = source.bubble;
    return std::optional<HandoffStills::CameraLayerSource>(source);
}

} // namespace vorlen::AlphaLayerWriter
