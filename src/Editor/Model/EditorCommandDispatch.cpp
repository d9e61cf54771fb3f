#include "Editor/Model/EditorModel.h"

namespace vorlen {

void EditorModel::perform(EditorCommand command)
{
    switch (command) {
    case EditorCommand::playPause:
        togglePlay();
        return;
    case EditorCommand::stepBack:
        step(-1);
        return;
    case EditorCommand::stepForward:
        step(1);
        return;
    case EditorCommand::deleteSelection:
        deleteSelection(false);
        return;
    case EditorCommand::rippleDelete:
        deleteSelection(true);
        return;
    default:
        return;
    }
}

void EditorModel::applyLayout(int preset)
{
    if (preset < 1 || preset > 5) {
        return;
    }
    setLayoutPreset(preset);
}

} // namespace vorlen
