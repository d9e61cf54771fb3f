#pragma once

#include "Editor/Window/EditorApplication.h"

namespace vorlen {

// The editor application as users run it: the real preview player, the preview panel with its canvas overlay, the
// presets menu, the add-audio panel in the inspector's place, and agent calls for an open project served by its
// window (the bridge starts when the application calls startAgentBridge; when another instance already serves it,
// the application goes on without).
// Thread: main thread, with the QApplication made.
EditorApplicationParts standardEditorParts();

} // namespace vorlen
