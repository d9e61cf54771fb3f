#pragma once

#include "Shell/Library/LibraryHooks.h"

#include <functional>

namespace vorlen {

class EditorWindowController;

// Fills the library's editor hooks (closeEditor, saveEditor) from a lookup of the editor window that has a bundle
// open, as the application's router keeps them. Closing with saving writes the edits first and leaves the window
// open, failing with the save's reason, when they cannot be written; either way the closed editor writes nothing
// to the bundle afterwards.
// Thread: main thread only.
void useEditorWindows(LibraryHooks& hooks, std::function<EditorWindowController*(const QString& bundle)> editorFor);

} // namespace vorlen
