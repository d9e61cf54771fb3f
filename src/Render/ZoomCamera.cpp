/*
 * Works out each frame's zoom and view centre afresh from the arguments, so frames can be computed
 * in any order. cameraState picks the strongest active segment, finds the point it aims at, snaps
 * that point towards the screen edges and only then blends from the resting view by the eased
 * weight. The centre is held inside the canvas last, because snapping and blending both move it.
 */
#include "Render/ZoomCamera.h"

#include "Core/Document/Project.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "Render/Easing.h"

#include <algorithm>
#include <cmath>

namespace vorlen::ZoomCamera {

namespace {

// The velocity compares the weight now with the weight one 60 Hz frame later.
constexpr double kVelocityStep = 1.0 / 60;

bool isUsableScale(double scale)
{
    return std::isfinite(scale) && scale >= kMinSegmentScale;
}

bool isFinitePoint(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// The result is in canvas units. A fixed focus is a fraction of the screen rectangle: x = 0.25 on
// a screen starting at 100 and 800 wide gives 300. The canvas centre stays the aim wherever no
// branch finds a point.
QPointF aimPoint(const ZoomSegment& segment, const CursorTrack& cursor, const QSizeF& sourceSize,
                 const CanvasLayout& layout, double src, const Clip* clip, const QPointF& canvasCenter)
{
    const QRectF& screen = layout.screenRect;
    QPointF aim = canvasCenter;
    if (const auto* fixed = std::get_if<FixedFocus>(&segment.focus)) {
        aim = QPointF(screen.x() + fixed->x * screen.width(), screen.y() + fixed->y * screen.height());
    } else if (clip == nullptr || isRecording(clip->source)) {
        if (const std::optional<QPointF> cursorPoint = cursor.cameraPosition(src)) {
            aim = layout.canvasPoint(*cursorPoint, sourceSize);
        }
    }
    return isFinitePoint(aim) ? aim : canvasCenter;
}

// Pulls one coordinate of the aim so that a view of `view` units ending within `margin` of the screen's edge
// [low, high] lies flush against it, and between one and two margins away closes the gap linearly.
double snapped(double aim, double view, double margin, double low, double high)
{
    // Asking for room for four margins keeps the two pull zones, each two margins deep, from
    // overlapping, so testing the low edge first does not favour it. The negated test also hands
    // back the aim when a value is NaN.
    if (!(view + 4 * margin < high - low)) {
        return aim;
    }
    const double gapBefore = (aim - view / 2) - low;
    // On a screen from 0 to 1000 with view 400 and margin 50, an aim of 230 leaves a gap of 30 and
    // becomes 200; 275 becomes 250; 300 stays 300, so nothing jumps where the pull ends.
    if (gapBefore < 2 * margin) {
        return low + view / 2 + (gapBefore <= margin ? 0 : 2 * (gapBefore - margin));
    }
    const double gapAfter = high - (aim + view / 2);
    if (gapAfter < 2 * margin) {
        return high - view / 2 - (gapAfter <= margin ? 0 : 2 * (gapAfter - margin));
    }
    return aim;
}

double heldInside(double center, double canvasSide, double scale)
{
    const double half = canvasSide / scale * 0.5;
    return std::min(std::max(center, half), canvasSide - half);
}

} // namespace

bool isActive(const ZoomSegment& segment, double t)
{
    return segment.start - kActiveMargin <= t && t <= segment.end + kActiveMargin;
}

double weight(const ZoomSegment& segment, ZoomMotion motion, double t)
{
    // In a segment shorter than its two eases both curves run at once, and the lower one decides.
    // No upper limit is applied here.
    const double in = segment.easeIn > 0 ? Easing::zoomIn((t - segment.start) / segment.easeIn, motion) : 1.0;
    const double out = segment.easeOut > 0 ? Easing::zoomOut((segment.end - t) / segment.easeOut, motion) : 1.0;
    return std::max(std::min(in, out), 0.0);
}

CameraState cameraState(const Project& project, const CursorTrack& cursor, const QSizeF& sourceSize,
                        const CanvasLayout& layout, double t, double src, const Clip* clip)
{
    const ZoomMotion motion = project.autoZoom.motion;
    const ZoomSegment* strongest = nullptr;
    double amount = 0;
    for (const ZoomSegment& segment : project.zooms) {
        if (!isUsableScale(segment.scale) || !isActive(segment, t)) {
            continue;
        }
        const double segmentWeight = weight(segment, motion, t);
        if (strongest == nullptr || segmentWeight > amount) {
            strongest = &segment;
            amount = segmentWeight;
        }
    }
    if (strongest == nullptr || amount <= kRestingWeight) {
        return CameraState::resting(layout.canvas);
    }

    const double width = layout.canvas.width();
    const double height = layout.canvas.height();
    const QPointF canvasCenter(width / 2, height / 2);
    const double segmentScale = strongest->scale;
    QPointF aim = aimPoint(*strongest, cursor, sourceSize, layout, src, clip, canvasCenter);

    const double snap = project.autoZoom.snapToEdge;
    if (snap > 0) {
        // The view at the segment's full scale, not the eased one, so the snapped aim holds through the ease.
        const double viewWidth = width / segmentScale;
        const double viewHeight = height / segmentScale;
        const QRectF& screen = layout.screenRect;
        aim.setX(snapped(aim.x(), viewWidth, viewWidth * snap * 0.5, screen.left(), screen.right()));
        aim.setY(snapped(aim.y(), viewHeight, viewHeight * snap * 0.5, screen.top(), screen.bottom()));
    }

    const double scale = 1 + amount * (segmentScale - 1);
    const QPointF center = canvasCenter + (aim - canvasCenter) * amount;
    // The velocity is the change of scale over one frame, not per second: weights 0.50 and 0.53 at
    // segment scale 2 give 0.03. Panning is not counted.
    const double nextAmount = weight(*strongest, motion, t + kVelocityStep);
    return CameraState{scale, QPointF(heldInside(center.x(), width, scale), heldInside(center.y(), height, scale)),
                       (segmentScale - 1) * std::abs(nextAmount - amount), amount};
}

} // namespace vorlen::ZoomCamera
