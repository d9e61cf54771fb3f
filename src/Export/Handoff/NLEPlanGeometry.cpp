/*
 * Places the screen and camera pictures in the sequence and turns the zoom camera's path into
 * keyframes. placeLayers() fills the layouts, camera rectangles and per-frame zoom samples once;
 * the const methods then only read them. A placement starts as the unzoomed base from
 * screenPlacement() or cameraPlacement(), zoomKeyframes() passes it through zoomed() for each
 * frame of a segment, and simplify() thins the result. Layouts are in canvas pixels and are
 * multiplied by `k` on the way out, while camera rectangles and zoom samples are already stored in
 * sequence pixels.
 */
#include "Export/Handoff/NLEPlan.h"

#include "Render/FrameRenderer.h"
#include "Render/RenderContext.h"
#include "Render/ZoomCamera.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Sampling, testing and applying the zoom share this threshold, so they agree on what counts as
// zoomed. At the limit a 1920 pixel wide picture grows by less than one pixel.
constexpr double kZoomedScale = 1.0005;

bool isZoomed(double scale)
{
    return scale > kZoomedScale; // NaN is not zoomed
}

QRectF scaledRect(const QRectF& rect, double k)
{
    return QRectF(rect.x() * k, rect.y() * k, rect.width() * k, rect.height() * k);
}

// The anchor slides the bubble between the margins, 0 being left or top and 1 right or bottom. In
// 1920x1080 with size 0.2, aspect 1, margin 0.05 and anchor (1, 1), the bubble is 384 wide, the
// margin 54 and the corner (1482, 642), which leaves 54 pixels on the right and below.
QRectF planBubbleRect(const CameraSettings& camera, const QSizeF& size)
{
    const double width = size.width();
    const double height = size.height();
    const double w = width * camera.size;
    const double h = w / camera.aspect();
    const double margin = camera.margin * std::min(width, height);
    const QPointF anchor = camera.effectiveAnchor();
    return QRectF(margin + (width - 2 * margin - w) * anchor.x(), margin + (height - 2 * margin - h) * anchor.y(), w,
                  h);
}

// Checks whether `key` can be dropped because a straight line from `anchor` to `end` already
// passes through it. With x going from 100 at frame 0 to 180 at frame 4, a key at frame 1 must lie
// within 0.25 of 120. The scale tolerance is relative from 1 upwards, so a scale of 2 may be off
// by 0.001.
bool keyFits(const NLEKeyframe& anchor, const NLEKeyframe& key, const NLEKeyframe& end)
{
    const double u = double(key.frame - anchor.frame) / double(std::max<std::int64_t>(end.frame - anchor.frame, 1));
    const auto predicted = [u](double a, double b) { return a + (b - a) * u; };
    const auto scaleFits = [&](double a, double value, double b) {
        const double tolerance = std::fabs(value) >= 1 ? 0.0005 * std::fabs(value) : 0.0005;
        return std::fabs(value - predicted(a, b)) <= tolerance;
    };
    const auto centerFits = [&](double a, double value, double b) {
        return std::fabs(value - predicted(a, b)) <= 0.25;
    };
    const NLEPlacement& p0 = anchor.placement;
    const NLEPlacement& p = key.placement;
    const NLEPlacement& p1 = end.placement;
    return centerFits(p0.center.x(), p.center.x(), p1.center.x()) &&
           centerFits(p0.center.y(), p.center.y(), p1.center.y()) &&
           scaleFits(p0.scale.width(), p.scale.width(), p1.scale.width()) &&
           scaleFits(p0.scale.height(), p.scale.height(), p1.scale.height());
}

} // namespace

void NLEPlan::placeLayers(const RecordingEvents& events)
{
    state = RenderContext::makeState(project, events, nullptr);
    state.isExport = true;
    const CanvasLayout& canvasLayout = state.layout;
    const double width = size.width();
    const double height = size.height();
    const double shorter = std::min(width, height);

    // Side by side lays the screen out in a canvas 64 % as wide, aligned left. A copy of the
    // project carries the changed position, so the plan's own project is untouched.
    Project leftProject = project;
    leftProject.canvas.position = GridPosition::left;
    CanvasLayout side(QSizeF(0.64 * canvasLayout.canvas.width(), canvasLayout.canvas.height()), leftProject,
                      state.sourceSize);
    // The full canvas is put back after the screen has been placed, so this layout reports the
    // same canvas as the others.
    side.canvas = canvasLayout.canvas;
    layouts = {{CameraScene::Layout::pictureInPicture, canvasLayout},
               {CameraScene::Layout::cameraOnly, canvasLayout},
               {CameraScene::Layout::screenOnly, canvasLayout},
               {CameraScene::Layout::sideBySide, side}};

    const double inset = shorter * project.background.padding;
    const QRectF bubble = planBubbleRect(project.camera, size);
    // The side-by-side camera starts right at the 64 % line and is inset on the other three sides.
    // In 1920x1080 with padding 0.05 it starts at x 1228.8 and is 637.2 wide and 972 high.
    cameraRects = {{CameraScene::Layout::pictureInPicture, bubble},
                   {CameraScene::Layout::cameraOnly, QRectF(inset, inset, width - 2 * inset, height - 2 * inset)},
                   {CameraScene::Layout::screenOnly, bubble},
                   {CameraScene::Layout::sideBySide,
                    QRectF(0.64 * width, inset, (width - 0.64 * width) - inset, height - 2 * inset)}};

    const QPointF middle(width / 2, height / 2);
    zoom.clear();
    zoom.reserve(size_t(durationFrames + 1));
    // The end frame is included because zoomKeyframes() also reads a segment's exclusive end. The
    // layouts must be filled before this loop, since `layouts.at()` throws for a missing scene.
    for (std::int64_t f = 0; f <= durationFrames; ++f) {
        const double t = double(f) / fps.value();
        const FrameRenderer::FrameTime at = FrameRenderer::frameTime(state, t);
        const CameraScene::Layout scene = CameraScene::layoutInForce(project.scenes, t);
        // Gaps have no clip to follow and the camera-only scene shows no screen, so both get the
        // neutral sample. The test also guards the use of `at.clip` below.
        if (!at.clip || scene == CameraScene::Layout::cameraOnly) {
            zoom.push_back({1, middle});
            continue;
        }
        const CameraState camera = ZoomCamera::cameraState(project, state.cursor, state.sourceSize, layouts.at(scene),
                                                           t, at.src, &at.clip->clip);
        if (isZoomed(camera.scale)) {
            zoom.push_back({camera.scale, QPointF(k * camera.center.x(), k * camera.center.y())});
        } else {
            zoom.push_back({1, middle});
        }
    }
}

QRectF NLEPlan::screenRect(CameraScene::Layout scene) const
{
    const auto found = layouts.find(scene);
    // A plan whose layers have not been placed falls back to its basic layout.
    const CanvasLayout& canvasLayout = found != layouts.end() ? found->second : layout;
    return scaledRect(canvasLayout.screenRect, k);
}

// The crop is taken as fractions, so `sourcePixels` may differ in size from the recording.
NLEPlacement NLEPlan::screenPlacement(CameraScene::Layout scene, const QSizeF& sourcePixels) const
{
    const QRectF rect = screenRect(scene);
    // The crop as the layout holds it inside the recording, in fractions of the source.
    const QRectF& pixels = layout.sourceCrop;
    const QRectF crop(pixels.x() / sourceSize.width(), pixels.y() / sourceSize.height(),
                      pixels.width() / sourceSize.width(), pixels.height() / sourceSize.height());
    // The lower bound of one pixel keeps an empty picture or crop from dividing by zero.
    const double sx = rect.width() / std::max(sourcePixels.width() * crop.width(), 1.0);
    const double sy = rect.height() / std::max(sourcePixels.height() * crop.height(), 1.0);
    NLEPlacement placement;
    placement.scale = QSizeF(sx, sy);
    // A placement centres the whole picture, so the centre moves by the crop's offset from the
    // picture's middle. If the left half of a 1920 pixel wide picture fills a rectangle from 0 to
    // 960 at scale 1, the centre is 480 + 0.25 * 1920 = 960.
    placement.center = QPointF(rect.center().x() - (crop.center().x() - 0.5) * sx * sourcePixels.width(),
                               rect.center().y() - (crop.center().y() - 0.5) * sy * sourcePixels.height());
    return placement;
}

NLEPlacement NLEPlan::cameraPlacement(CameraScene::Layout scene, const QSizeF& bubble) const
{
    auto found = cameraRects.find(scene);
    if (found == cameraRects.end()) {
        found = cameraRects.find(CameraScene::Layout::pictureInPicture);
    }
    const QRectF rect = found != cameraRects.end() ? found->second : QRectF();
    double s = rect.width() / std::max(bubble.width(), 1.0);
    // Outside picture in picture the smaller ratio wins, so the height fits too: a 400x300 picture
    // in a 600x900 rectangle is scaled by 1.5, not 3.
    if (scene != CameraScene::Layout::pictureInPicture) {
        s = std::min(s, rect.height() / std::max(bubble.height(), 1.0));
    }
    return NLEPlacement{QSizeF(s, s), rect.center()};
}

bool NLEPlan::zoomActive(std::int64_t a, std::int64_t b) const
{
    if (zoom.empty()) {
        return false;
    }
    const auto last = std::int64_t(zoom.size()) - 1;
    // Both ends are held inside the samples, and a `b` before `a` tests one sample only.
    const std::int64_t lo = std::min(last, std::max<std::int64_t>(a, 0));
    const std::int64_t hi = std::min(last, std::max(lo, b));
    for (std::int64_t i = lo; i <= hi; ++i) {
        if (isZoomed(zoom[size_t(i)].scale)) {
            return true;
        }
    }
    return false;
}

NLEPlacement NLEPlan::zoomed(const NLEPlacement& placement, std::int64_t frame) const
{
    if (zoom.empty()) {
        return placement;
    }
    const NLEZoomSample& z = zoom[size_t(std::min(std::int64_t(zoom.size()) - 1, std::max<std::int64_t>(frame, 0)))];
    if (!isZoomed(z.scale)) {
        return placement;
    }
    NLEPlacement out;
    out.scale = QSizeF(placement.scale.width() * z.scale, placement.scale.height() * z.scale);
    // The zoom centre maps to the middle of the frame and distances from it grow with the scale.
    // In a 1920 wide sequence at scale 2 around x 480, a picture centred at 960 moves to 1920.
    out.center = QPointF((placement.center.x() - z.center.x()) * z.scale + size.width() / 2,
                         (placement.center.y() - z.center.y()) * z.scale + size.height() / 2);
    return out;
}

std::vector<NLEKeyframe> NLEPlan::zoomKeyframes(const NLEPlacement& base, const NLESegment& segment) const
{
    if (!zoomActive(segment.start, segment.end)) {
        return {NLEKeyframe{0, base}};
    }
    std::vector<NLEKeyframe> keys;
    keys.reserve(size_t(std::max<std::int64_t>(segment.frames() + 1, 1)));
    // The key on the exclusive end gives the last frame something to interpolate towards, so the
    // movement does not stop one frame early.
    for (std::int64_t f = segment.start; f <= segment.end; ++f) {
        keys.push_back({f - segment.start, zoomed(base, f)});
    }
    return simplify(keys);
}

// Extends a straight run from the last kept key for as long as every key inside it fits. With x
// values 0, 10, 20, 20, 20 on frames 0 to 4, the run to frame 3 fails at frame 1, so frame 2 is
// kept and the result is frames 0, 2 and 4.
std::vector<NLEKeyframe> NLEPlan::simplify(const std::vector<NLEKeyframe>& keys)
{
    if (keys.size() < 3) {
        return keys;
    }
    std::vector<NLEKeyframe> out{keys.front()};
    size_t anchor = 0;
    for (size_t j = 2; j < keys.size(); ++j) {
        if (anchor == j - 1) {
            continue;
        }
        bool fits = true;
        // All keys inside the run are tested again for each new end, because moving the end tilts
        // the line under the earlier ones too.
        for (size_t i = anchor + 1; i < j && fits; ++i) {
            fits = keyFits(keys[anchor], keys[i], keys[j]);
        }
        if (!fits) {
            // The run up to the previous key did fit, so that key closes it and starts the next
            // one.
            out.push_back(keys[j - 1]);
            anchor = j - 1;
        }
    }
    // The loop keeps at most the second to last key, so the last one is not added twice.
    out.push_back(keys.back());
    return out;
}

} // namespace vorlen
