#pragma once

#include "Core/Document/Project.h"
#include "Render/CameraState.h"
#include "Render/CanvasLayout.h"
#include "Render/RenderState.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>
#include <vector>

// Where things are on the editor's canvas and how a drag on it changes them. Six coordinate systems meet here, all
// with the origin at the top left and y downward: overlay points (the displayed canvas; canvas pixels × scale),
// canvas pixels, canvas fractions (Overlay::rect), screen fractions (a zoom's fixed focus, of the layout's
// screenRect), recording fractions (mask keys and the screen crop) and camera anchors (CameraDrag).
// `state` is a copy of the render context's state, taken under its lock by the caller; `project` the editor's
// current document (the two hold the same document outside the instant of an edit).
// Thread: pure functions; any thread.
namespace vorlen::CanvasGeometry {

// The recording's pixel size, 1920 × 1080 without a recording.
QSizeF sourceSize(const Project& project);
// The canvas layout of the project at its own canvas size for its source size.
CanvasLayout layout(const Project& project);
// Every coordinate multiplied by `scale`.
QRectF scaled(const QRectF& rect, double scale);

// The zoom camera at timeline second `t`, for the clip and source second the project shows there (t itself
// without a clip), with the state's layout.
CameraState zoomCamera(const RenderState& state, const Project& project, double t);

// Where a mask is drawn at `t`, in overlay points for `scale` points per canvas pixel: its rectangle at the
// source second under the playhead, through the crop onto the screen rectangle and, above a zoom of 1.0005,
// through the zoom camera. None when no recording clip is under the playhead or the mask has no rectangle there.
std::optional<QRectF> viewRect(const Redaction& redaction, const Project& project, const RenderState& state, double t,
                               double scale);

// The overlay a click at `point` (overlay points) selects: the last one in the list that is hit. A mask is hit
// within 4 points around its viewRect() whatever its own start and end; another overlay while start ≤ t < end
// and its rect (canvas fractions of `size`) holds the point (minimum edges in, maximum edges out).
std::optional<QUuid> hitOverlay(const Project& project, const RenderState& state, double t, double scale,
                                const QSizeF& size, const QPointF& point);

// The picture-in-picture camera bubble at `t` in canvas pixels of a `canvas`-sized canvas, grown with the zoom's
// amount by the auto-zoom camera scale; none during a scene of another layout. The camera settings come from the
// state's document.
std::optional<QRectF> cameraRect(const RenderState& state, const Project& project, const QSizeF& canvas, double t);
// The camera's anchor: its free anchor, else its grid cell's.
QPointF cameraAnchor(const CameraSettings& camera);

// The zoom target at `t`: the part of the canvas the zoom camera shows (overlay points, it may reach beyond the
// canvas) and the camera's centre, while a zoom has start ≤ t ≤ end; none otherwise.
struct ZoomTarget {
    QRectF rect;
    QPointF center;
};
std::optional<ZoomTarget> zoomTarget(const RenderState& state, const Project& project, double t, const QSizeF& size,
                                     double scale);
// A fixed focus on the screen rectangle `screen` (overlay points).
QPointF focusPoint(const QRectF& screen, double x, double y);
// A click at `point` as a fixed focus on `screen`, each coordinate held to 0…1. A screen without area gives 0.5.
QPointF focusAt(const QRectF& screen, const QPointF& point);

// Crop corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
// The crop after dragging `corner` of the crop `start` by `translation` points while the screen shows on
// `frame` (points): the moved rectangle standardised and held inside the recording; none when that is 0.05 wide
// or high or less.
std::optional<QRectF> croppedRect(const QRectF& start, int corner, const QSizeF& translation, const QRectF& frame);

// An overlay rect (canvas fractions) moved, or resized from its top-left corner, by `translation` points on a
// canvas shown `size` points large. A resized side keeps at least 0.03; nothing holds it on the canvas.
QRectF movedOverlayRect(const QRectF& start, const QSizeF& translation, const QSizeF& size, bool resize);

// Points per whole recording width and height at `t` under the zoom in force there (each at least 0.000001).
QSizeF recordingFractionPoints(const Project& project, const RenderState& state, double t, double scale);
// Every key moved, or resized from its own top-left corner, by `delta` (recording fractions), sides at least
// 0.005, then clipped to the recording frame. A key carried wholly off the frame keeps a 0.005 sliver on the
// edge it left by, so no key ever becomes empty. Times, count and order stay.
std::vector<RedactionKey> movedTrack(const std::vector<RedactionKey>& start, const QSizeF& delta, bool resize);

} // namespace vorlen::CanvasGeometry
