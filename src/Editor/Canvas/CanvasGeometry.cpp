/*
 * Converts between the canvas's coordinate systems for drawing, hit testing and dragging, keeping
 * no state between calls. A mask goes from timeline second to source second, then through
 * recording fraction, crop, screen rectangle and zoom camera to overlay points; hit testing takes
 * the same path, so a click matches what is drawn. The drag functions compute their result afresh
 * from a start geometry and a translation. Layout and source size come from the project, whereas
 * the zoom camera works on the state's document.
 */
#include "Editor/Canvas/CanvasGeometry.h"

#include "Render/ZoomCamera.h"

#include <algorithm>
#include <cmath>

namespace vorlen::CanvasGeometry {

namespace {

constexpr double kMaskHitMargin = 4;
constexpr double kZoomedScale = 1.0005;
constexpr double kSmallestCrop = 0.05;
constexpr double kSmallestOverlaySide = 0.03;
constexpr double kSmallestKeySide = 0.005;
constexpr double kSmallestPointsPerRecording = 0.000001;

// Contains with the minimum edges in and the maximum edges out (QRectF::contains takes both edges).
bool holdsPoint(const QRectF& rect, const QPointF& point)
{
    // Normalizing first lets a rectangle with a negative width or height be hit too; with the
    // half-open test, a point on an edge shared by two rectangles belongs to just one of them.
    const QRectF r = rect.normalized();
    return r.left() <= point.x() && point.x() < r.right() && r.top() <= point.y() && point.y() < r.bottom();
}

// Where a key carried wholly off the frame on one axis stays: a sliver on the edge it left by.
void keepSliverOnFrame(double& origin, double length)
{
    // Without this the clip to the unit square in movedTrack() would leave nothing. A key 0.2 wide
    // moved to x = -0.3 ends at -0.1, so it is put at -0.195 and 0.005 of it stays on the frame.
    if (origin + length <= 0) {
        origin = kSmallestKeySide - length;
    } else if (origin >= 1) {
        origin = 1 - kSmallestKeySide;
    }
}

} // namespace

QSizeF sourceSize(const Project& project)
{
    if (project.recording) {
        return QSizeF(double(project.recording->pixelWidth), double(project.recording->pixelHeight));
    }
    return QSizeF(1920, 1080);
}

CanvasLayout layout(const Project& project)
{
    const QSizeF source = sourceSize(project);
    return CanvasLayout(project.canvas.size(source), project, source);
}

QRectF scaled(const QRectF& rect, double scale)
{
    return QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale);
}

CameraState zoomCamera(const RenderState& state, const Project& project, double t)
{
    // The project's clips decide which source second plays at `t`; the clip pointer taken below
    // stays valid because `shown` lives until the call returns.
    const std::optional<ClipSourceTime> shown = project.sourceTime(t);
    const double src = shown ? shown->time : t;
    const Clip* clip = shown ? &shown->clip : nullptr;
    return ZoomCamera::cameraState(*state.project, state.cursor, state.sourceSize, state.layout, t, src, clip);
}

std::optional<QRectF> viewRect(const Redaction& redaction, const Project& project, const RenderState& state, double t,
                               double scale)
{
    const std::optional<ClipSourceTime> shown = project.sourceTime(t);
    if (!shown || !isRecording(shown->clip.source)) {
        return std::nullopt;
    }
    const std::optional<QRectF> fraction = redaction.rect(shown->time);
    if (!fraction) {
        return std::nullopt;
    }
    const QSizeF source = sourceSize(project);
    const CanvasLayout canvasLayout = layout(project);
    const QRectF& crop = canvasLayout.sourceCrop;
    const QRectF& screen = canvasLayout.screenRect;
    // Recording fraction to source pixels, then to a share of the crop, then to canvas pixels.
    // With a source 1920 wide, a crop from 480 of width 960 and a screen from 100 of width 800, fx
    // = 0.5 gives 960, a share of 0.5 and x = 500.
    const auto toCanvas = [&](double fx, double fy) {
        return QPointF(screen.left() + ((source.width() * fx - crop.left()) / crop.width()) * screen.width(),
                       screen.top() + ((source.height() * fy - crop.top()) / crop.height()) * screen.height());
    };
    const QRectF r = fraction->normalized();
    QPointF topLeft = toCanvas(r.left(), r.top());
    QPointF bottomRight = toCanvas(r.right(), r.bottom());

    const CameraState camera = zoomCamera(state, project, t);
    const double k = camera.scale;
    if (k > kZoomedScale) {
        // The zoomed view covers canvas ÷ k around the camera's centre, and `origin` is its
        // top-left corner; subtracting it before multiplying by k puts that corner at (0, 0). At k
        // = 2 on a canvas 1920 wide centred on 960, origin is 480 and a point at 720 lands on 480.
        const QPointF origin(camera.center.x() - canvasLayout.canvas.width() / (2 * k),
                             camera.center.y() - canvasLayout.canvas.height() / (2 * k));
        topLeft = k * (topLeft - origin);
        bottomRight = k * (bottomRight - origin);
    }
    return scaled(QRectF(topLeft, bottomRight), scale);
}

std::optional<QUuid> hitOverlay(const Project& project, const RenderState& state, double t, double scale,
                                const QSizeF& size, const QPointF& point)
{
    for (auto it = project.overlays.rbegin(); it != project.overlays.rend(); ++it) {
        const Overlay& overlay = *it;
        if (overlay.redaction) {
            const std::optional<QRectF> drawn = viewRect(*overlay.redaction, project, state, t, scale);
            if (drawn &&
                holdsPoint(drawn->adjusted(-kMaskHitMargin, -kMaskHitMargin, kMaskHitMargin, kMaskHitMargin), point)) {
                return overlay.id;
            }
            // A mask that was missed must not fall through to the test below, which would use the
            // overlay's own rect and times instead of where the mask is drawn.
            continue;
        }
        // The size checks stand before the division in the same condition, so an empty canvas hits
        // nothing here.
        if (overlay.start <= t && t < overlay.end && size.width() > 0 && size.height() > 0 &&
            holdsPoint(overlay.rect.rect(), QPointF(point.x() / size.width(), point.y() / size.height()))) {
            return overlay.id;
        }
    }
    return std::nullopt;
}

QPointF cameraAnchor(const CameraSettings& camera)
{
    return camera.anchor ? *camera.anchor : anchor(camera.position);
}

std::optional<QRectF> cameraRect(const RenderState& state, const Project& project, const QSizeF& canvas, double t)
{
    const auto scene = std::find_if(project.scenes.begin(), project.scenes.end(),
                                    [t](const CameraScene& s) { return s.start <= t && t < s.end; });
    if (scene != project.scenes.end() && scene->layout != CameraScene::Layout::pictureInPicture) {
        return std::nullopt;
    }
    const CameraState zoom = zoomCamera(state, project, t);
    const CameraSettings& camera = state.project->camera;
    // Keeps the growth between none and full: with a cameraScale of 0.5, amount 1 makes the bubble
    // half as wide and amount 0.5 three quarters as wide.
    const double amount = std::isfinite(zoom.amount) ? std::clamp(zoom.amount, 0.0, 1.0) : 0.0;
    const double w = canvas.width() * camera.size * (1 + amount * (state.project->autoZoom.cameraScale - 1));
    const double h = w / camera.aspect();
    const double m = std::min(canvas.width(), canvas.height()) * camera.margin;
    const QPointF a = cameraAnchor(camera);
    // The anchor divides the travel left over by both margins and the bubble itself: a canvas 1000
    // wide with m = 20 and w = 160 leaves 800, so a.x() = 0.5 gives x = 420, which is centred.
    return QRectF(m + (canvas.width() - 2 * m - w) * a.x(), m + (canvas.height() - 2 * m - h) * a.y(), w, h);
}

std::optional<ZoomTarget> zoomTarget(const RenderState& state, const Project& project, double t, const QSizeF& size,
                                     double scale)
{
    // Checked first because zoomCamera() returns a camera for any time, zoomed or not. The end
    // second counts here, unlike for overlays and scenes.
    const bool inZoom = std::any_of(project.zooms.begin(), project.zooms.end(),
                                    [t](const ZoomSegment& zoom) { return zoom.start <= t && t <= zoom.end; });
    if (!inZoom) {
        return std::nullopt;
    }
    const CameraState camera = zoomCamera(state, project, t);
    const double k = camera.scale > 0 && std::isfinite(camera.scale) ? camera.scale : 1;
    const QPointF center = camera.center * scale;
    const QSizeF shown(size.width() / k, size.height() / k);
    return ZoomTarget{
        QRectF(center.x() - shown.width() / 2, center.y() - shown.height() / 2, shown.width(), shown.height()), center};
}

QPointF focusPoint(const QRectF& screen, double x, double y)
{
    return QPointF(screen.left() + x * screen.width(), screen.top() + y * screen.height());
}

QPointF focusAt(const QRectF& screen, const QPointF& point)
{
    const auto fraction = [](double offset, double length) {
        const double value = offset / length;
        return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
    };
    return QPointF(fraction(point.x() - screen.left(), screen.width()),
                   fraction(point.y() - screen.top(), screen.height()));
}

std::optional<QRectF> croppedRect(const QRectF& start, int corner, const QSizeF& translation, const QRectF& frame)
{
    // Points on `frame` become recording fractions through the current crop: 100 points on a frame
    // 1000 wide with a crop 0.5 wide move the edge by 0.05.
    const double dx = translation.width() / frame.width() * start.width();
    const double dy = translation.height() / frame.height() * start.height();
    QRectF candidate;
    switch (corner) {
    case 0:
        candidate = QRectF(start.x() + dx, start.y() + dy, start.width() - dx, start.height() - dy);
        break;
    case 1:
        candidate = QRectF(start.x(), start.y() + dy, start.width() + dx, start.height() - dy);
        break;
    case 2:
        candidate = QRectF(start.x() + dx, start.y(), start.width() - dx, start.height() + dy);
        break;
    default:
        candidate = QRectF(start.x(), start.y(), start.width() + dx, start.height() + dy);
        break;
    }
    // Dragging a corner past its opposite gives a negative side, which normalized() flips before
    // the clip to the recording.
    const QRectF clipped = candidate.normalized().intersected(QRectF(0, 0, 1, 1));
    if (!(clipped.width() > kSmallestCrop && clipped.height() > kSmallestCrop)) {
        return std::nullopt;
    }
    return clipped;
}

QRectF movedOverlayRect(const QRectF& start, const QSizeF& translation, const QSizeF& size, bool resize)
{
    const double dx = translation.width() / size.width();
    const double dy = translation.height() / size.height();
    if (resize) {
        return QRectF(start.x(), start.y(), std::max(start.width() + dx, kSmallestOverlaySide),
                      std::max(start.height() + dy, kSmallestOverlaySide));
    }
    return QRectF(start.x() + dx, start.y() + dy, start.width(), start.height());
}

QSizeF recordingFractionPoints(const Project& project, const RenderState& state, double t, double scale)
{
    const double z = zoomCamera(state, project, t).scale;
    const QSizeF source = sourceSize(project);
    const CanvasLayout canvasLayout = layout(project);
    const QRectF& screen = canvasLayout.screenRect;
    const QRectF& crop = canvasLayout.sourceCrop;
    // The same chain as viewRect() applied to a length, so offsets drop out: source 1920, crop
    // 960, screen 800, scale 0.5 and zoom 2 give 1600 points.
    const double ux = source.width() * scale * z * screen.width() / crop.width();
    const double uy = source.height() * scale * z * screen.height() / crop.height();
    const auto atLeast = [](double value) {
        // Makes the result usable as a divisor: zero, negative, infinite and NaN values all become
        // the floor.
        return std::isfinite(value) ? std::max(value, kSmallestPointsPerRecording) : kSmallestPointsPerRecording;
    };
    return QSizeF(atLeast(ux), atLeast(uy));
}

std::vector<RedactionKey> movedTrack(const std::vector<RedactionKey>& start, const QSizeF& delta, bool resize)
{
    std::vector<RedactionKey> moved;
    moved.reserve(start.size());
    for (const RedactionKey& key : start) {
        const QRectF k = key.rect.rect();
        double x = k.x();
        double y = k.y();
        double width = k.width();
        double height = k.height();
        if (resize) {
            width = std::max(width + delta.width(), kSmallestKeySide);
            height = std::max(height + delta.height(), kSmallestKeySide);
        } else {
            x += delta.width();
            y += delta.height();
        }
        // Needed after a resize as well: a key starting at x = -0.1 and shrunk to 0.005 would
        // otherwise lie wholly left of the frame.
        keepSliverOnFrame(x, width);
        keepSliverOnFrame(y, height);
        moved.push_back(
            RedactionKey{key.t, CGRectCodable(QRectF(x, y, width, height).intersected(QRectF(0, 0, 1, 1)))});
    }
    return moved;
}

} // namespace vorlen::CanvasGeometry
