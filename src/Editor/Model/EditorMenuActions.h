#pragma once

#include "Base/Result.h"
#include "Core/Document/StylePreset.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class EditorDialogs;
class EditorModel;

// What an editor window lends its menu actions.
struct EditorWindowHooks {
    // Closes this window at once. It may destroy the model and the actions that called it.
    std::function<void()> closeWindow;
    // Shows an editor on `bundle`: brings an open one to the front or opens a new window.
    std::function<void(const QString& bundle)> openEditor;
    // The user's saved looks, and storing one (replacing a saved look of the same name).
    std::function<std::vector<StylePreset>()> userLooks;
    std::function<Result<void>(const StylePreset& look)> addUserLook;
};

// How a menu item shows right now: validate each time its menu opens, nothing is cached.
struct EditorMenuItemState {
    bool enabled = true;
    std::optional<QString> title;  // none: the title the menu was built with
    std::optional<bool> isChecked; // none: no check mark
    bool operator==(const EditorMenuItemState&) const = default;
};

// The editor window's File and View menu actions over one model: panels and layouts, exports started from the
// menu, looks, captions and frames written to files, the project cover, and the project bundle's duplicate,
// rename, move, Trash and revert. The window's menu bar calls one function per item and asks the matching
// state function when the menu opens. Changes to the document are undo steps of the model; outcomes show as the
// model's status message, failures of file work as alerts beginning with "Couldn't".
// Thread: main thread only. Holds the model weakly: once it is gone every action does nothing.
class EditorMenuActions {
public:
    // `dialogs` may be null (questions then count as cancelled, alerts become status messages).
    EditorMenuActions(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, EditorWindowHooks hooks);

    // ---- View: panels and layouts. While the layout is Focus Preview (3) the assets and inspector panels count
    // as hidden whatever their flags say.

    // Shows or hides the assets panel; in Focus Preview it switches to Standard with the panel shown.
    void toggleAssetsPanel();
    EditorMenuItemState toggleAssetsPanelState() const; // "Hide Assets" / "Show Assets"
    void toggleInspectorPanel();
    EditorMenuItemState toggleInspectorPanelState() const; // "Hide Inspector" / "Show Inspector"
    void toggleAIAgentPanel();
    EditorMenuItemState toggleAIAgentPanelState() const; // "Hide AI Agent" / "Show AI Agent"
    // Toggles between Focus Preview and Standard.
    void maximizeFocusedPanel();
    EditorMenuItemState maximizeFocusedPanelState() const; // "Restore Panels" / "Maximize Preview"
    // Applies layout `tag` (1 … 5) and shows the inspector.
    void applyLayoutFromMenu(int tag);
    EditorMenuItemState applyLayoutFromMenuState(int tag) const; // checked on the current layout
    void resetLayoutFromMenu();

    // ---- Exports, looks and files

    // Opens the export sheet on the share-link upload ("s3") or the system share ("share") destination.
    void exportAndShareLink();
    void exportAndShare();
    // Asks for a name (prefilled with the project's name and " look") and saves the project's look under it.
    void saveStylePreset();
    // Applies the built-in look named `item`, or the saved look named after kUserLookPrefix, as one undo step.
    // An unknown name does nothing.
    void applyStylePreset(const QString& item);
    static inline const QString kUserLookPrefix = QStringLiteral("user:");
    // Writes the captions to a file chosen by the user: WebVTT for ".vtt", plain text for ".txt", else SubRip.
    void exportCaptions();
    EditorMenuItemState exportCaptionsState() const; // enabled only with caption segments
    // Renders the frame at the playhead into a PNG chosen by the user. Nothing before the first build.
    void exportCurrentFrame();
    // The proposed name of a frame export: "<name> <m>.<ss>.png" of the whole seconds of max(seconds, 0).
    static QString frameFileName(const QString& projectName, double seconds);
    // Sets the project cover to the playhead (one undo step unless already there) and writes the cover image.
    void editProjectCover();

    // ---- The project bundle

    // The first of "<base>.vorlen", "<base> 2.vorlen", "<base> 3.vorlen" … in `folder` at which nothing exists.
    // Creates nothing.
    static QString uniqueURL(const QString& folder, const QString& base);
    // Copies the bundle folder `source` with everything in it to `destination`, which must not exist, through a hidden
    // folder beside it renamed into place once complete: a failure (Error::Code::io, naming the file) leaves no
    // partial copy. Blocks while it copies.
    [[nodiscard]] static Result<void> copyBundle(const QString& source, const QString& destination);
    // Saves, copies the bundle to "<base> copy.vorlen" (numbered when taken) beside it with a new document id and
    // name, and opens the copy. A failure is an alert and leaves no partial copy.
    void duplicateProject();
    // Asks for a new name, then moves the bundle to it in the same folder and reopens it there.
    void renameProject();
    // Asks for a folder, then moves the bundle there (numbered when the name is taken) and reopens it.
    void moveProject();
    // After confirmation ("Delete “<bundle name>”?"), saves unsaved edits, moves the bundle to the desktop's Trash
    // and closes the window; closing then writes nothing back. When the project cannot be saved or moved, an alert
    // "Couldn't move the project to the Trash" says why and the window stays open on the project as it was; the
    // bundle is never deleted instead.
    void moveProjectToTrash();
    // Replaces the document with project.json as last written, as one undo step. Nothing when unreadable.
    void revertToSaved();
    // Replaces the document with the version opened, as one undo step.
    void revertToOpened();
    EditorMenuItemState revertToOpenedState() const; // enabled while the document differs from it

private:
    // Closes the window and moves the bundle to `destination`, writing `name` into the document when given, then
    // opens it from there (from the old place when the move failed).
    void relocate(const QString& destination, const std::optional<QString>& name);
    void report(const QString& message, const QString& informative) const;
    void toggleSidePanel(bool assets);

    QPointer<EditorModel> model_;
    std::shared_ptr<EditorDialogs> dialogs_;
    EditorWindowHooks hooks_;
};

} // namespace vorlen
