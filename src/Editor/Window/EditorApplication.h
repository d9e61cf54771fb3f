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
// True when a command-line argument names a look file, as a file manager passes one: a path ending in
// ".vorlenpreset" or a file URL of one.
bool isLookFileArgument(const QString& argument);

// What became of one look file handed to the application: stored among the user's looks (replacing a look of its
// name) or not. `message` is one sentence for the user ("Added the look “Name” to your presets." or why not),
// `detail` the next step or the reason.
struct LookFileOutcome {
    bool isAdded = false;
    QString message;
    QString detail;
};
LookFileOutcome addLookFileToUserLooks(const QString& argument);

// What the editor application is made of besides its windows: the panels of every window and the player each
// window's model gets.
struct EditorApplicationParts {
    EditorPanels panels = EditorPanels::placeholders();
    // The stand-in player (time and state, no pictures or sound) unless set.
    std::function<std::shared_ptr<EditorPlayer>()> makePlayer;
    // Told of every window shown (its controller) and of every bundle that failed to open with the reason (one
    // sentence), e.g. so agent calls can reach the open editors and hear why one did not open.
    std::function<void(const QString& bundle, EditorWindowController& window)> windowShown;
    std::function<void(const QString& bundle, const QString& reason)> openFailed;
};

// Who asked for an editor window: a person gets an alert when it cannot open; an agent's call is answered with
// the reason instead, and nothing waits on the person.
enum class EditorOpenedBy { person, agent };

// Brings the bundle's window forward, or opens one; returns at once, the window follows when the bundle is read.
// When it cannot open, openFailed is told and a person gets a window-modal alert that does not block the event
// loop. Only while runEditorApplication() runs, or after installEditorApplicationParts().
void openEditorWindow(const QString& bundle, EditorOpenedBy by = EditorOpenedBy::person);
// The parts openEditorWindow() makes windows of; runEditorApplication() installs its own.
void installEditorApplicationParts(EditorApplicationParts parts);

// Runs the editor on the running QApplication for `files` (bundles and look files, as the desktop passes them):
// one window per bundle (with neither, the user picks a bundle folder), until the last window closes. A bundle
// that cannot be opened gets an alert naming the file and a line on standard error. Look files are stored among
// the user's looks and put on the project of the first window that opens; with no bundle to open, a message says
// the look was added (or why not) and nothing opens. Returns 0 when a window opened and was closed, or every look
// file was added; 1 when no window could open or a look file was refused; 0 when the user picked nothing.
// Thread: main thread; blocks in the event loop.
int runEditorApplication(const QStringList& files, EditorApplicationParts parts = {});

} // namespace vorlen
