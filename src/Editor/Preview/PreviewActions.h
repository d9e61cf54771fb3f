#pragma once

#include "Core/Document/CameraScene.h"
#include "Core/Document/Overlay.h"
#include "Core/Input/EditorCommand.h"

#include <functional>

namespace vorlen {

class EditorModel;

// The model operations the preview's buttons and menus run, as replaceable hooks so the window can route them
// (and tests can watch them). standard() runs them on the model: the editor commands through perform(), the adds
// through the commands that do the same or the model's own adds, the thumbnail through saveThumbnail(). A hook left
// empty does nothing. Thread: main thread only.
struct PreviewActions {
    std::function<void(EditorCommand)> perform;
    // "Zoom at Playhead": a zoom at the current time with the model's default scale.
    std::function<void()> addZoomAtPlayhead;
    std::function<void(Overlay::Kind)> addOverlay;
    // A marker at the current time, without a tag.
    std::function<void()> addMarker;
    std::function<void(CameraScene::Layout)> setSceneAtPlayhead;
    // The open dialog for movie, audio and image files; the model inserts the chosen ones at the playhead.
    std::function<void()> importMediaToTimeline;
    // Renders the cover frame and writes the bundle's thumbnails.
    std::function<void()> saveThumbnail;

    // The model must outlive the hooks.
    static PreviewActions standard(EditorModel& model);
};

} // namespace vorlen
