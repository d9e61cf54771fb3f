/*
 * Binds the preview's hooks to a model, sending what has an editor command through perform() and
 * the rest straight to the model.
 */
#include "Editor/Preview/PreviewActions.h"

#include "Editor/Model/EditorModel.h"

#include <QPointer>

namespace vorlen {

PreviewActions PreviewActions::standard(EditorModel& model)
{
    // The guarded pointer turns null when the model is destroyed, and the hooks then do nothing.
    QPointer<EditorModel> target(&model);
    PreviewActions actions;
    actions.perform = [target](EditorCommand command) {
        if (target) {
            target->perform(command);
        }
    };
    // The hook is captured by copy, so replacing actions.perform later does not redirect the hooks
    // built here.
    const auto command = [perform = actions.perform](EditorCommand which) {
        return [perform, which] { perform(which); };
    };
    actions.addZoomAtPlayhead = command(EditorCommand::addKeyframe);
    actions.addMarker = command(EditorCommand::addMarker);
    actions.importMediaToTimeline = command(EditorCommand::importToTimeline);
    // Text and blur have commands of their own (with their shortcuts); a highlight goes to the model's add.
    actions.addOverlay = [target, perform = actions.perform](Overlay::Kind kind) {
        if (kind == Overlay::Kind::text) {
            perform(EditorCommand::addText);
        } else if (kind == Overlay::Kind::blur) {
            perform(EditorCommand::addBlur);
        } else if (target) {
            target->overlays().addOverlay(kind);
        }
    };
    actions.setSceneAtPlayhead = [target](CameraScene::Layout layout) {
        if (target) {
            target->camera().setSceneAtPlayhead(layout);
        }
    };
    actions.saveThumbnail = [target] {
        if (target) {
            target->saveThumbnail();
        }
    };
    return actions;
}

} // namespace vorlen
