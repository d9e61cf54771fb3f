#pragma once

#include "Agent/Context/LiveEditor.h"
#include "Core/Document/Project.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace vorlen {

// The undo and redo steps of one editor: whole documents to return to, each with who made the change it takes
// back. Undo moves a step to the redo side with the current document, redo the reverse; the author stays with
// the step.
// Thread: a plain value; the editor model uses it on the main thread.
class EditHistory {
public:
    // Most undo steps an edit leaves; reloads and redo may go beyond it.
    static constexpr std::size_t kLimit = 200;

    struct Step {
        Project project;
        EditAuthor author = EditAuthor::user;
    };

    // A new change: `before` becomes the newest undo step and the redo steps go. With `limited`, the oldest undo
    // step goes first when kLimit or more are held.
    void record(Project before, EditAuthor author, bool limited);

    // A change merged into the newest undo step: only the redo steps go.
    void clearRedo() { redo_.clear(); }

    // Takes back the newest undo step: `current` joins the redo side under the step's author, and the step's
    // document is returned. None when there is nothing to undo (nothing changes then).
    std::optional<Step> undo(Project current);
    // The same from the redo side.
    std::optional<Step> redo(Project current);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::optional<EditAuthor> nextUndoAuthor() const;
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }
    // Oldest first.
    const std::deque<Step>& undoSteps() const { return undo_; }

private:
    std::deque<Step> undo_;
    std::deque<Step> redo_;
};

} // namespace vorlen
