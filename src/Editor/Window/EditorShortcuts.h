#pragma once

#include "Core/Input/EditorCommand.h"
#include "Core/Input/KeyCombo.h"

#include <QKeyEvent>

#include <optional>

namespace vorlen {

// Which editor command a key press runs, with the user's shortcuts as they are stored at the moment of the press.
// Thread: main thread only (reads the preferences).
namespace EditorShortcuts {

// The combination of a key press: the key named from its position (the X11 key code) or its Qt key and text, and
// of the modifiers only Ctrl, Alt, Shift and Super, as stored bits. Delete, the keypad's too, is forwardDelete.
KeyCombo comboForEvent(const QKeyEvent& event);

// What the window needs to know to settle a key shared by several commands.
struct DispatchState {
    bool markerPending = false;
    bool selectTool = true;
};

struct Dispatch {
    EditorCommand command;
    // Escape in the select tool with no marker pending also clears the selection, before the command runs.
    bool clearsSelection = false;
};

// The command `pressed` runs: the one command whose combination (the stored one, else the default; a stored text
// that does not parse means none) equals it exactly. When several match, Escape's pair settles on cancelMarker
// while a marker is pending, else cancelBlade; otherwise deleteSelection wins when it is among them; otherwise
// the first in command order. Delete (forwardDelete) that no command names runs what Backspace (delete) with the
// same modifiers runs. When none matches, Ctrl+Shift+= zooms in. Nothing for any other key.
std::optional<Dispatch> resolve(const KeyCombo& pressed, const DispatchState& state);

} // namespace EditorShortcuts

} // namespace vorlen
