#pragma once

#include "Core/Document/CameraScene.h"
#include "Core/Document/CameraSettings.h"
#include "Export/Handoff/NLEPlan.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace vorlen {

class FrameRenderer;

// What every stage of a hand-off's media build reads: the plan, the renderer that draws, the project bundle the
// stored paths are resolved in, the Media folder, and the build's cancellation test and progress callback.
// Thread: borrowed by the stages on the build's thread; the plan and renderer outlive the build.
struct NLEBuildContext {
    const NLEPlan& plan;
    FrameRenderer& renderer;
    QString bundlePath;
    QString folder;
    std::function<bool()> isCancelled;
    std::function<void(double, const QString&)> progress;
};

// The small rules the hand-off media follows for layer sizes and for which parts of the recording a layer draws.
// Thread: pure functions; any thread.
namespace HandoffLayout {

// The extension of `path`, or "mov" when it has none: copies in the Media folder keep their source's extension.
QString movieExtension(const QString& path);

// The smallest even whole number not below x (x ≥ 0): 0.5 → 2, 3.2 → 4, 4 → 4.
double even(double x);

// The camera bubble's pixel size inside the camera layer: the largest part of a `camera` picture with the
// bubble's `aspect` (width ÷ height), scaled down to at most 2160 pixels on its longer side, each side cut down
// to an even number of at least 2.
QSizeF bubbleSize(const QSizeF& camera, double aspect);

// The transparent margin around the bubble that holds its border and shadow, in pixels, even; `unit` is the
// layer's pixels per design unit.
double bubbleMargin(const CameraSettings& camera, double unit);

// A test on recording seconds: true within one second of the part of the recording a non-freeze segment of
// `segments` shows (both ends included). Copies what it needs; the test may outlive the segments.
std::function<bool(double)> used(const std::vector<NLESegment>& segments, const NLERate& fps);

// The segments of `plan` that play the recording and show the screen, the cursor, or the camera.
std::vector<NLESegment> recordingSegments(const NLEPlan& plan);
std::vector<NLESegment> cursorSegments(const std::vector<NLESegment>& recording);
std::vector<NLESegment> cameraSegments(const std::vector<NLESegment>& recording);

// The layouts that share one shadow and one corners still, by the layout they are drawn for: picture in picture
// (with screen only) and side by side. Groups without a used layout are left out. `used` are the scenes of the
// segments; camera only never counts.
std::vector<std::pair<CameraScene::Layout, std::set<CameraScene::Layout>>>
stillGroups(const std::set<CameraScene::Layout>& used);

} // namespace HandoffLayout

} // namespace vorlen
