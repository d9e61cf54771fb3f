#include "Render/SceneLayout.h"

#include "Core/Document/Project.h"

namespace vorlen {

namespace {

// Share of the canvas width the screen gets beside the camera.
constexpr double kSideBySideScreenShare = 0.64;

} // namespace

CanvasLayout sceneLayout(const Project& project, const CanvasLayout& layout, const QSizeF& sourceSize,
                         CameraScene::Layout scene)
{
    if (scene != CameraScene::Layout::sideBySide) {
        return layout;
    }
    CanvasPlacement placement = CanvasPlacement::of(project);
    placement.position = GridPosition::left;
    CanvasLayout narrow(QSizeF(kSideBySideScreenShare * layout.canvas.width(), layout.canvas.height()), placement,
                        sourceSize);
    narrow.canvas = layout.canvas;
    return narrow;
}

} // namespace vorlen
