#pragma once

#include "Editor/Window/EditorPanels.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vorlen {

class EditorPlayer;
class EditorWindowController;

// True when a command-line argument names a project bundle, as a file manager passes one: a path ending in
// ".vorlen" (a final "/" allowed) or a file URL of one.
bool isBundleArgument(const QString& argument);
// The bundle's absolute, cleaned path.
QString bundlePathFromArgument(const QString& argument);

// What the editor application is made of besides its windows: the panels of every window and the player each
// window's model gets.
struct EditorApplicationParts {
    EditorPanels panels = EditorPanels::placeholders();
    // The stand-in player (time and state, no pictures or sound) unless set.
    std::function<std::shared_ptr<EditorPlayer>()> makePlayer;
    // Told of every window shown (its controller) and of every bundle that failed to open, e.g. so agent calls
    // can reach the open editors.
    std::function<void(const QString& bundle, EditorWindowController& window)> windowShown;
    std::function<void(const QString& bundle)> openFailed;
};

// Brings the bundle's window forward, or opens one (an alert when it cannot). Only while runEditorApplication()
// runs.
void openEditorWindow(const QString& bundle);

// Runs the editor on the running QApplication: one window per bundle (with none, the user picks a bundle folder),
// until the last window closes. A bundle that cannot be opened gets an alert naming the file and a line on
// standard error. Returns 0 when a window opened and was closed, 1 when no window could open, 0 when the user
// picked nothing.
// Thread: main thread; blocks in the event loop.
int runEditorApplication(const QStringList& bundles, EditorApplicationParts parts = {});

} // namespace vorlen
