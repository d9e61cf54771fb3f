/*
 * Sends Undo and Redo to the focused text or to the editor model. The focused text is asked for
 * again on each call, so nothing has to be updated when the focus moves. The can and do methods
 * test in the same order, so the menu state matches the history that will act.
 */
#include "Editor/Model/EditorUndoBridge.h"

#include "Editor/Model/EditorModel.h"

namespace vorlen {

EditorUndoBridge::EditorUndoBridge(EditorModel* model,
                                   std::function<std::optional<EditorTypingTarget>()> focusedEditableText)
    : model_(model), focusedEditableText_(std::move(focusedEditableText))
{
}

std::optional<EditorTypingTarget> EditorUndoBridge::typing() const
{
    // An empty callback counts as no focused text.
    return focusedEditableText_ ? focusedEditableText_() : std::nullopt;
}

bool EditorUndoBridge::canUndo() const
{
    if (const std::optional<EditorTypingTarget> text = typing(); text && text->isUndoAvailable()) {
        return true;
    }
    return model_ && model_->canUndo();
}

bool EditorUndoBridge::canRedo() const
{
    if (const std::optional<EditorTypingTarget> text = typing(); text && text->isRedoAvailable()) {
        return true;
    }
    return model_ && model_->canRedo();
}

void EditorUndoBridge::undo()
{
    if (const std::optional<EditorTypingTarget> text = typing(); text && text->isUndoAvailable()) {
        text->undo();
    } else if (model_) {
        model_->undo();
    }
}

void EditorUndoBridge::redo()
{
    // Redo is tested on its own: text that has only undo steps left passes Redo on to the model.
    if (const std::optional<EditorTypingTarget> text = typing(); text && text->isRedoAvailable()) {
        text->redo();
    } else if (model_) {
        model_->redo();
    }
}

} // namespace vorlen
