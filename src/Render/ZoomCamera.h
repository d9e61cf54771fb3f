#pragma once

#include "Core/Document/AutoZoomSettings.h"
#include "Render/CameraState.h"

#include <QSizeF>

namespace vorlen {

struct CanvasLayout;
struct Clip;
struct Project;
struct ZoomSegment;
class CursorTrack;

// The zoom camera: for a timeline time, how far the output is zoomed into the canvas and where it looks, from the
// project's zoom segments, its auto-zoom motion and edge snapping, and the cursor track's camera path. The camera
// has no memory between frames; its smoothness comes from the camera path and the easing of the segment weight.
// Thread: pure functions; call from any thread.
namespace ZoomCamera {

// A segment counts at t when start − kActiveMargin ≤ t ≤ end + kActiveMargin.
constexpr double kActiveMargin = 0.001;
// The strongest weight at or below this leaves the camera at rest.
constexpr double kRestingWeight = 0.0001;
// Segments with a scale below this, or not finite, are ignored: they cannot be turned into a view.
constexpr double kMinSegmentScale = 0.01;

bool isActive(const ZoomSegment& segment, double t);
// The eased weight of a segment at timeline time t, with no activity test: min(zoomIn of the progress into
// easeIn, zoomOut of the time left over easeOut), each 1 when its ease is 0 or less, and never below 0.
double weight(const ZoomSegment& segment, ZoomMotion motion, double t);

// The camera at timeline time `t`. `layout` is the layout of the camera scene in force (its canvas the full
// canvas); `src` the matching source time; `clip` the clip at t, or null (then counted as the recording);
// `sourceSize` the recording's size in pixels that the layout was built with. The strongest active segment
// wins, the earlier one on a tie; with none, or a weight of kRestingWeight or less, the camera rests. Its aim
// is the fixed focus point on screenRect, or the cursor's camera path mapped onto it (the canvas centre without
// a cursor sample, on an imported-media clip, or when the aim is not finite), pulled flush onto a screen edge
// within the auto-zoom snap margin. The centre is held so that the view stays on the canvas.
CameraState cameraState(const Project& project, const CursorTrack& cursor, const QSizeF& sourceSize,
                        const CanvasLayout& layout, double t, double src, const Clip* clip);

} // namespace ZoomCamera
} // namespace vorlen
