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
    // Serving agent calls for the open editors (the agent bridge): started once the application has started,
    // stopped when it ends; either may be empty. Start answers false when the bridge could not start.
    std::function<bool()> startAgentBridge;
    std::function<void()> stopAgentBridge;
};

// Who asked for an editor window: a person gets an alert when it cannot open; an agent's call is answered with
// the reason instead, and nothing waits on the person.
enum class EditorOpenedBy { person, agent };

// Reads the bundle and makes its window with the installed parts, not shown; returns at once and calls `done` with
// the window once the bundle is read, or with null when it cannot open: openFailed is told then, standard error
// gets a line, and a person gets a window-modal alert ("Could not open project" and the reason) that does not
// block the event loop.
void makeEditorWindow(const QString& bundle, EditorOpenedBy by, std::function<void(EditorWindowController*)> done);

// The one way to an editor window for code below the application shell (the agent's opener, a window's
// duplicate, rename and move): the installed opener, which is the application's router keeping one window per
// bundle. Without one (the editor's own tests), makes the window and shows it.
void openEditorWindow(const QString& bundle, EditorOpenedBy by = EditorOpenedBy::person);
void installEditorOpener(std::function<void(const QString& bundle, EditorOpenedBy by)> opener);
// The parts makeEditorWindow() makes windows of.
void installEditorApplicationParts(EditorApplicationParts parts);
const EditorApplicationParts& installedEditorApplicationParts();

// Gives the running QApplication the editor's look (dark, whatever the desktop's theme) and its accessible
// controls. Thread: main thread, once, before the first window.
void prepareEditorApplication();

} // namespace vorlen
