#include "Editor/Preview/PreviewActions.h"

#include "Editor/Model/EditorModel.h"

#include <QPointer>

namespace vorlen {

PreviewActions PreviewActions::standard(EditorModel& model)
{
    QPointer<EditorModel> target(&model);
    PreviewActions actions;
    actions.perform = [target](EditorCommand command) {
        if (target) {
            target->perform(command);
        }
    };
    const auto command = [perform = actions.perform](EditorCommand which) {
        return [perform, which] { perform(which); };
    };
    actions.addZoomAtPlayhead = command(EditorCommand::addKeyframe);
    actions.addMarker = command(EditorCommand::addMarker);
    actions.importMediaToTimeline = command(EditorCommand::importToTimeline);
    // The commands place text and blur; a highlight and camera scenes have no command of their own, so the window
    // routes them to the model's add operations.
    actions.addOverlay = [perform = actions.perform](Overlay::Kind kind) {
        if (kind == Overlay::Kind::text) {
            perform(EditorCommand::addText);
        } else if (kind == Overlay::Kind::blur) {
            perform(EditorCommand::addBlur);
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
