#pragma once

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Services/Waveform.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// Who made one undo step of an editor.
enum class EditAuthor { user, agent };

// What the agent tools need of one open editor window's document controller. The application's editor model
// implements it; tests use stand-ins. Everything runs on the main thread.
class LiveEditor {
public:
    virtual ~LiveEditor() = default;

    virtual QString bundleURL() const = 0;
    virtual const Project& project() const = 0;
    // The recorded events; they stay the same as long as the editor is open.
    virtual const RecordingEvents& events() const = 0;
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    // Who made the step the next undo takes back; none when there is nothing to undo.
    virtual std::optional<EditAuthor> nextUndoAuthor() const = 0;
    // An agent's change, when `edited` differs from the current document: the current one becomes an undo step
    // of the agent's own (never merged with a neighbour; the oldest of more than 200 goes), the redo steps go,
    // the copy is installed and saved at once, and "Agent: <label>" is shown. Nothing happens for an equal copy.
    virtual void applyAgentEdit(const QString& label, Project edited) = 0;
    // Writes project.json now; the editor reports its own failures. True when the document is on disk.
    virtual bool save() = 0;
    // Shows a short status message.
    virtual void flash(const QString& message) = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds, bool precise) = 0;
    virtual void rebuild(bool preservingTime) = 0;
    // The editor's own undo and redo (they show their own status message).
    virtual void undo() = 0;
    virtual void redo() = 0;
    // The waveform the editor has already computed, if any.
    virtual std::optional<Waveform> waveform() const = 0;
    // Asks the window to present its export sheet.
    virtual void setShowExport(bool show) = 0;
};

// What the agent host needs of the running application: its editor windows, their order and the key window.
// Everything runs on the main thread.
class LiveEditorWindows {
public:
    // One editor as the application's router holds it.
    struct Editor {
        QString key;        // the bundle URL under which the editor was opened
        QString projectURL; // the bundle folder it shows
        std::shared_ptr<LiveEditor> model;
        int window = 0; // the window's identity in windowOrder() and keyWindow()
    };

    virtual ~LiveEditorWindows() = default;

    virtual std::vector<Editor> editors() const = 0;
    // The application's windows, front to back.
    virtual std::vector<int> windowOrder() const = 0;
    // The window receiving keyboard input, if any (it need not be an editor).
    virtual std::optional<int> keyWindow() const = 0;
    // Brings the bundle's editor forward or opens a new editor window for it. Completes once an editor shows the
    // bundle, or with the reason the application gave up (none when it gave no reason). Never runs a nested event
    // loop or waits on a dialog, so other calls go on meanwhile.
    virtual QCoro::Task<std::optional<QString>> openEditor(QString projectURL) = 0;
    // Shows the window, makes it key and brings the application to the front.
    virtual void bringForward(int window) = 0;
};

} // namespace vorlen
