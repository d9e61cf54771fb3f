#pragma once

#include "Base/Result.h"

#include <QString>

#include <functional>

namespace vorlen {

// How the library reaches the rest of the application. An unset hook is skipped: its button is disabled, a
// command that needs it does without it.
struct LibraryHooks {
    // Opens the bundle in an editor, or brings its editor forward.
    std::function<void(const QString& bundle)> openEditor;
    // Closes the editor that has `bundle` open. With `saving` its unsaved edits are written first; when they cannot
    // be, the editor stays open and the error says why. Without `saving` the edits are dropped. True when an editor
    // was open and is now closed, false when none had the bundle open.
    std::function<Result<bool>(const QString& bundle, bool saving)> closeEditor;
    // Writes the unsaved edits of the editor that has `bundle` open; succeeds when none has it open.
    std::function<Result<void>(const QString& bundle)> saveEditor;
    // Shows the recording toolbar ("New Recording").
    std::function<void()> newRecording;
    // Lets the user pick movies or projects to open ("Import…").
    std::function<void()> importFiles;
};

} // namespace vorlen
