/*
 * Connects the library's hooks to the open editor windows through a lookup that each hook runs
 * anew when called. Saving goes through the window's model; closing first saves or discards, then
 * pauses the model and closes the window. A bundle without a window is no error: saveEditor
 * succeeds and closeEditor returns false.
 */
#include "Shell/Library/LibraryEditorHooks.h"

#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorWindowController.h"

#include <QPointer>

namespace vorlen {

namespace {

Result<void> saveOpenEditor(EditorModel& model)
{
    // A failed save still counts as success when the model has no unsaved edits left.
    if (model.save() || !model.isDirty()) {
        return {};
    }
    return Error::make(Error::Code::io,
                       model.statusMessage().value_or(QStringLiteral("The open project could not be saved.")));
}

} // namespace

void useEditorWindows(LibraryHooks& hooks, std::function<EditorWindowController*(const QString& bundle)> editorFor)
{
    hooks.saveEditor = [editorFor](const QString& bundle) -> Result<void> {
        EditorWindowController* window = editorFor ? editorFor(bundle) : nullptr;
        return window ? saveOpenEditor(window->model()) : Result<void>();
    };
    hooks.closeEditor = [editorFor](const QString& bundle, bool saving) -> Result<bool> {
        QPointer<EditorWindowController> window = editorFor ? editorFor(bundle) : nullptr;
        if (!window) {
            return false;
        }
        // Holding a share keeps the model alive for the steps after close(), whatever becomes of
        // the window.
        const std::shared_ptr<EditorModel> model = window->sharedModel();
        if (saving) {
            if (Result<void> saved = saveOpenEditor(*model); !saved) {
                return saved.error();
            }
        } else {
            model->isDiscarded = true;
        }
        model->pause();
        // Closing saves again (a voice-over take running into the project is added first); the user may still
        // keep the window when that save fails.
        if (!window->close()) {
            return Error::make(Error::Code::io, QStringLiteral("The project's editor stayed open."));
        }
        model->isDiscarded = true;
        model->pause();
        return true;
    };
}

} // namespace vorlen
