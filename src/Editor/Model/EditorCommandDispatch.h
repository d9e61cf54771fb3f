#pragma once

#include "Core/Input/EditorCommand.h"

#include <span>

namespace vorlen {

class EditorModel;

// What each editor command does to an editor model: one row per command, each a small function that acts through
// the model's public operations on the state of the moment it runs. EditorModel::perform() runs the row of its
// command.
// Thread: constant data; a row runs on the model's thread (the main thread).
namespace EditorCommandDispatch {

struct Row {
    EditorCommand::Case command;
    // Never fails: a command that cannot act shows why as a status message and changes nothing.
    void (*perform)(EditorModel& model);
};

// One row per command, in the commands' enumeration order.
std::span<const Row> rows();

} // namespace EditorCommandDispatch

} // namespace vorlen
