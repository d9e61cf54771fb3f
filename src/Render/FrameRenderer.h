#pragma once

#include "Core/Document/CameraScene.h"
#include "Core/Document/PlacedClip.h"
#include "Render/BaseCache.h"
#include "Render/BaseLayer.h"
#include "Render/CameraBubble.h"
#include "Render/CameraState.h"
#include "Render/OverlayLayer.h"
#include "Render/PillCache.h"
#include "Render/RenderState.h"
#include "Render/RenderWarnings.h"
#include "Render/ShadowCache.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

// Turns one snapshot of the render state plus the source pictures of one instant into one finished output
// frame. Layers, bottom to top: the base layer (background, screen shadow and bezel, styled screen, cursor, all
// under the zoom camera), the overlays, the camera bubble, the keystroke pill, the caption line, the watermark
// badge, the ending card. One renderer belongs to one render context and keeps the caches its frames share: the
// last background, the rasterised shadows, the rounded-rectangle masks, the overlay pictures, the bubble's face
// centre, the camera pictures as drawn in the bubble, the keystroke pills and, on export, the last base
// layer.
// Thread: any thread, several at once; every cache locks itself and no lock is held while drawing. The export base
// cache serves one request at a time (its lock is held while it draws).
class FrameRenderer {
public:
    // Which clip a timeline time shows and the source second it shows there.
    struct FrameTime {
        std::optional<PlacedClip> clip; // none without clips
        double src = 0;                 // source seconds
        bool isRecordingFrame = true;   // no clip, or a clip of the recording
        bool operator==(const FrameTime&) const = default;
    };

    // Where the camera bubble goes and how round it is, in output pixels.
    struct BubblePlacement {
        QRectF rect;
        double radius = 0;
        bool operator==(const BubblePlacement&) const = default;
    };

    // `bundle` is the project bundle folder relative picture paths (background, overlays) are resolved inside;
    // none for a project without a folder.
    explicit FrameRenderer(std::optional<QString> bundle = std::nullopt);
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    const std::optional<QString>& bundle() const { return bundle_; }

    // The output frame at timeline second `time`. `screen` is the picture of the screen track at this instant
    // (the recording or an imported clip's media; null for none), `camera` the camera picture (null for none),
    // both in any QImage format. `screenID` numbers the screen picture's content (equal numbers, equal pixels);
    // only exports pass it, and with it an unchanged base layer comes from baseCache(). `isScreenOpaque`: every
    // pixel of `screen` is opaque (the backdrop under it is then left out); false when unsure.
    // Never fails: always a Format_ARGB32_Premultiplied picture of exactly outputSize, its sides clamped to
    // 1…kMaxFrameSide and its pixel count to kMaxFramePixels (both sides shrunk by one factor). A time that is not
    // finite, or before 0, is taken as 0. What was left out or replaced (a missing wallpaper, background or
    // overlay picture) is added to `warnings` when given. `cameraMask`, when given, is the camera picture's person
    // mask (see CameraBubble::styledCamera). Blocks; splits across the image threads.
    QImage render(const RenderState& state, const QImage* screen, const QImage* camera, double time, QSize outputSize,
                  std::optional<qint64> screenID = std::nullopt, RenderWarnings* warnings = nullptr,
                  bool isScreenOpaque = false, PersonMaskFrame* cameraMask = nullptr);

    // Paints and keeps what the frame at timeline second `time` paints first and the frames after it reuse: the
    // background and, when `withScreen` (a screen picture will show), the screen's shadow on it. An export calls
    // it while its sources open, so the first frame comes sooner. Blocks; splits across the image threads.
    void warmUp(const RenderState& state, double time, QSize outputSize, bool withScreen);

    BaseCache& baseCache() { return baseCache_; }
    ShadowCache& shadowCache() { return shadowCache_; }
    BaseLayer& baseLayer() { return baseLayer_; }
    CameraBubble& cameraBubble() { return bubble_; }

    // The output size render() draws for a requested size (the clamping rule above).
    static QSize clampedOutputSize(QSize requested);

    // Where a rectangle of the recording (fractions of the recording frame, origin top-left) lands in the output
    // frame render() draws at timeline second `time` on an `outputSize` output, in output pixels: through the
    // camera scene, crop, padding, fitting and zoom camera in force. Nothing when the frame shows no recording
    // there (an imported clip, the camera-only scene) or the rectangle is null.
    static std::optional<QRectF> outputRect(const RenderState& state, double time, QSize outputSize,
                                            const QRectF& recordingRect);

    // The first placed clip with start ≤ t < end, else the last one; src = t without clips, the clip's
    // sourceStart for a freeze clip, else min(sourceStart + (t − start) × speed, sourceEnd).
    static FrameTime frameTime(const RenderState& state, double time);

    // The camera bubble for `scene` on a `size` output, or none for the screen-only scene. `camera` is the zoom
    // camera (its amount grows the picture-in-picture bubble towards the auto-zoom camera scale); `unit` output
    // pixels per layout unit.
    static std::optional<BubblePlacement> bubblePlacement(const Project& project, CameraScene::Layout scene,
                                                          const std::optional<CameraState>& camera, QSize size,
                                                          double unit);

private:
    // Empties the export base cache when `state` holds another document or other events than the last export
    // frame did.
    void forgetBaseOfOtherProject(const RenderState& state);

    const std::optional<QString> bundle_;
    ShadowCache shadowCache_;
    BaseCache baseCache_;
    BaseLayer baseLayer_;
    CameraBubble bubble_;
    OverlayLayer overlays_;
    PillCache pills_;

    // Guards the two fields below: what the export base cache's kept picture was drawn from.
    std::mutex mutex_;
    std::shared_ptr<const Project> baseProject_;
    std::shared_ptr<const RecordingEvents> baseEvents_;
};

} // namespace vorlen
