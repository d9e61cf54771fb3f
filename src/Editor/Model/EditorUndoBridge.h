#pragma once

#include <QPointer>

#include <functional>
#include <optional>

namespace vorlen {

class EditorModel;

// The editable text field or text view that has the keyboard focus, seen through its own typing history.
struct EditorTypingTarget {
    std::function<bool()> isUndoAvailable;
    std::function<bool()> isRedoAvailable;
    std::function<void()> undo;
    std::function<void()> redo;
};

// Answers the Edit menu's Undo and Redo of one editor window: the typing history of the focused editable text
// comes first while it has something to take back, then the editor model's history. Each window owns one for its
// life; two windows never share one.
// Thread: main thread only. Holds the model weakly: once it is gone only typing can be undone.
class EditorUndoBridge {
public:
    // `focusedEditableText` gives the window's focused text when it is editable; none when the focus is elsewhere,
    // on text that is only selectable, or the window is gone.
    EditorUndoBridge(EditorModel* model, std::function<std::optional<EditorTypingTarget>()> focusedEditableText);

    bool canUndo() const;
    bool canRedo() const;
    // One step of typing, else one step of the model's history (which shows "Undo" / "Nothing to undo").
    void undo();
    void redo();

private:
    std::optional<EditorTypingTarget> typing() const;

    QPointer<EditorModel> model_;
    std::function<std::optional<EditorTypingTarget>()> focusedEditableText_;
};

} // namespace vorlen
