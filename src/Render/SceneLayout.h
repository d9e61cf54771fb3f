#pragma once

#include "Core/Document/CameraScene.h"
#include "Render/CanvasLayout.h"

#include <QSizeF>

namespace vorlen {

struct Project;

// The canvas layout while a camera scene is in force. `layout` is the project's own layout (the render state's)
// and `sourceSize` the recording size it was built with. Side by side fits the screen, by the project's fitting,
// into the left 64 % of the canvas inside that part's padding, left-aligned and vertically centred, with the
// unit of that narrower part; `canvas` stays the full canvas. Every other scene keeps `layout` unchanged.
// Thread: a pure function; call from any thread.
CanvasLayout sceneLayout(const Project& project, const CanvasLayout& layout, const QSizeF& sourceSize,
                         CameraScene::Layout scene);

} // namespace vorlen
