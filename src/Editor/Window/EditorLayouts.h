#pragma once

#include "Core/Input/EditorCommand.h"

#include <array>

namespace vorlen {

// The five workspace presets as the Layout menus list them: the name, the preset number and the command whose
// shortcut switches to it.
struct EditorLayoutPreset {
    const char* title;
    int preset;
    EditorCommand command;
};

inline constexpr std::array<EditorLayoutPreset, 5> kEditorLayoutPresets{{
    {"Standard", 1, EditorCommand::layout1},
    {"Focus Timeline", 2, EditorCommand::layout2},
    {"Focus Preview", 3, EditorCommand::layout3},
    {"Focus Inspector", 4, EditorCommand::layout4},
    {"Compact", 5, EditorCommand::layout5},
}};

} // namespace vorlen
