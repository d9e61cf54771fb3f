#pragma once

#include "Core/Document/CameraSettings.h"
#include "Render/PersonMaskChain.h"
#include "Render/RenderState.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

class FaceDetector;
class MaskSmoother;
class PersonSegmenter;
class RoundedRectMaskCache;
class ShadowCache;

// The presenter's camera picture as a bubble on the output frame: cut to the bubble's aspect (optionally centred
// on the presenter's face), background optionally removed, optionally smoothed and mirrored, scaled into the
// bubble rectangle with rounded corners, a drop shadow, an optional border and an overall opacity.
// One per frame renderer: it keeps the renderer's smoothed face centre, which every frame drawn through that
// renderer shares (frames drawn out of order frame differently), keeps the camera picture as drawn in the bubble
// for the last few pictures and placements, and uses the renderer's shadow cache.
// Thread: any thread, locked inside; the locks guard the face fields and the kept pictures and are never held
// while detecting or drawing. Two overlapping detections each blend their result into the stored centre, one
// after the other.
class CameraBubble {
public:
    // `shadowCache` belongs to the frame renderer and must outlive the bubble. `faceDetector` and `segmenter`
    // default to the process-wide frontal-face cascade and to PersonSegmenter::standard() (the installed
    // segmentation model; without one every mask fails, so a removed background stays in place).
    explicit CameraBubble(ShadowCache& shadowCache, std::shared_ptr<const FaceDetector> faceDetector = nullptr,
                          std::shared_ptr<const PersonSegmenter> segmenter = nullptr);
    ~CameraBubble();
    CameraBubble(const CameraBubble&) = delete;
    CameraBubble& operator=(const CameraBubble&) = delete;

    // Draws the styled bubble of `camera` (any QImage format; converted when not premultiplied ARGB32) onto
    // `frame` (Format_ARGB32_Premultiplied) in place, with `state.project->camera` as its look. `rect` is the
    // bubble rectangle in frame pixels (top-left origin), `radius` its corner radius in pixels (0.5 or less:
    // square corners), `unit` the pixels per layout unit, `time` the source (recording) time in seconds, which
    // only paces face sampling. The border and shadow reach beyond `rect`; whatever falls outside the frame is
    // left out. Never fails: a rectangle without a positive finite size, a null camera picture or a null frame
    // draws nothing. Slow parts: face detection (at most every 0.5 s of source time once a face is known),
    // person segmentation (every frame with background removal on), the first drawing of each shadow shape.
    // With background removal on, the person mask is `personMask`'s when given (worked out once per camera frame
    // from that frame and those before it, whatever order frames are drawn in); otherwise each mask is smoothed
    // with the one drawn just before (see MaskSmoother), a history shared like the face centre, which gives steady
    // outlines only to frames drawn in order.
    void styledCamera(QImage& frame, const QImage& camera, const RenderState& state, const QRectF& rect, double radius,
                      double unit, double time, PersonMaskFrame* personMask = nullptr);

    // The bubble's segmenter at the quality of an export (`isExport`) or of the preview, for PersonMaskChain.
    PersonMaskFrame::Segment segmentation(bool isExport) const;

    // Corner radius in pixels of a bubble of `size` pixels: half the shorter side for a circle, otherwise
    // unit × roundness, at most half the shorter side (never negative).
    static double bubbleRadius(const CameraSettings& camera, QSizeF size, double unit);

    // The key of the bubble shadow drawn for these inputs in the renderer's shadow cache.
    static QString shadowKey(const CameraSettings& camera, const QRectF& rect, double radius, double unit);

    // The smoothed centre of the widest face in `camera`, as fractions 0…1 of its width and height from the
    // top-left corner. Within 0.5 s of source time of the last successful sample the stored centre comes back
    // without detecting; otherwise the face is detected (slow), and a found face moves the stored centre 30 %
    // of the way to it (the first one is taken as is). No face, or a failed detection, leaves the stored centre
    // (absent until a face has ever been found) and its time alone, so that the next call detects again.
    std::optional<QPointF> faceCenter(const QImage& camera, double time);

    // `camera` (any format) as a premultiplied ARGB32 picture of the same size in which everything but the
    // person is transparent, its outline softened; absent when segmentation fails or finds nothing. `isExport`
    // asks for the segmenter's better quality. Slow: runs the segmenter.
    std::optional<QImage> personMask(const QImage& camera, bool isExport) const;

private:
    // The camera picture as drawn inside the bubble (person cut out, smoothed, cropped, scaled, mirrored) is
    // kept for the last few camera pictures and placements: a camera slower than the output shows each of its
    // pictures on several frames.
    struct ScaledKey {
        qint64 camera = 0; // QImage::cacheKey() of the camera picture
        qint64 mask = 0;   // of the linked person mask; 0 with the background kept
        QRectF crop;
        QRectF rect;
        QRect drawn;
        bool mirror = false;
        bool skinSmoothing = false;
        bool isExport = false;
        bool operator==(const ScaledKey&) const = default;
    };
    struct ScaledCrop {
        ScaledKey key;
        QImage layer;
    };
    static constexpr std::size_t kKeptScaledCrops = 4;
    std::optional<QImage> keptScaledCrop(const ScaledKey& key);
    void keepScaledCrop(const ScaledKey& key, const QImage& layer);

    // personMask(), its mask smoothed over time when `time` is given, or `linked`'s mask when given.
    std::optional<QImage> personMaskAt(const QImage& camera, bool isExport, std::optional<double> time,
                                       PersonMaskFrame* linked = nullptr) const;

    ShadowCache& shadowCache_;
    std::shared_ptr<const FaceDetector> faceDetector_;
    std::shared_ptr<const PersonSegmenter> segmenter_;
    std::unique_ptr<RoundedRectMaskCache> masks_;
    std::unique_ptr<MaskSmoother> maskSmoother_; // locked inside

    std::mutex scaledMutex_;
    std::vector<ScaledCrop> scaledCrops_; // most recent first; guarded by scaledMutex_

    // Guards the two fields below.
    std::mutex faceMutex_;
    std::optional<QPointF> faceCenter_;
    double faceSampleTime_ = -1;
};

} // namespace vorlen
