#include "Editor/Model/EditHistory.h"

#include <utility>

namespace vorlen {

void EditHistory::record(Project before, EditAuthor author, bool limited)
{
    if (limited && undo_.size() >= kLimit) {
        undo_.pop_front();
    }
    undo_.push_back(Step{std::move(before), author});
    redo_.clear();
}

std::optional<EditHistory::Step> EditHistory::undo(Project current)
{
    if (undo_.empty()) {
        return std::nullopt;
    }
    Step step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(Step{std::move(current), step.author});
    return step;
}

std::optional<EditHistory::Step> EditHistory::redo(Project current)
{
    if (redo_.empty()) {
        return std::nullopt;
    }
    Step step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(Step{std::move(current), step.author});
    return step;
}

std::optional<EditAuthor> EditHistory::nextUndoAuthor() const
{
    if (undo_.empty()) {
        return std::nullopt;
    }
    return undo_.back().author;
}

} // namespace vorlen
