#pragma once

#include "Core/Document/Project.h"
#include "Editor/Model/EditorTypes.h"

#include <QUuid>

namespace vorlen {

class EditorModel;

// The changes to the camera lane's scenes. Each change of the document is one unlabelled undo step; refusals are
// status messages.
// Thread: main thread only, like the model that owns it.
class CameraOperations final {
public:
    explicit CameraOperations(EditorModel& model) : model_(model) {}
    CameraOperations(const CameraOperations&) = delete;
    CameraOperations& operator=(const CameraOperations&) = delete;

    // Selects the scene playing at `at` (clamped to [0, duration − 0.3]), or adds one of up to 3 s there and
    // selects it; both show the camera tab. Refused when less than 0.3 s is free.
    void addScene(double at, CameraScene::Layout layout);
    // Gives the scene under the playhead `layout`, or adds one of up to 5 s there, ending by the next scene.
    void setSceneAtPlayhead(CameraScene::Layout layout);
    // Ends a drag of the scene `id` that travelled `delta` seconds: one unlabelled edit that places the scene as
    // moved() does, from the scene as the document holds it when the drag ends; with snapping on, an edge less
    // than 0.15 s from the playhead lands on it when the neighbours allow. The scene is then held to
    // [0, duration] and the scenes kept in order of start. A travel of 0.005 s or less, or a scene that is gone,
    // changes nothing.
    void commitDrag(const QUuid& id, LaneDrag mode, double delta);

    // Where a drag of `delta` seconds puts `scene`: held between its neighbours in `project` (the end of the
    // timeline, `duration`, when none follows) and at least 0.3 s long.
    static TimeSpan moved(const CameraScene& scene, const Project& project, double duration, LaneDrag mode,
                          double delta);

private:
    EditorModel& model_;
};

} // namespace vorlen
