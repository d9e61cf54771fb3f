#pragma once

#include "Base/Result.h"
#include "Core/Input/EditorCommand.h"
#include "Editor/Window/EditorPanels.h"
#include "Editor/Window/MenuCommandTarget.h"

#include <QMainWindow>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QKeyEvent;

namespace vorlen {

class EditorDialogs;
class EditorMenuActions;
class EditorModel;
class EditorUndoBridge;
class EditorPlayer;
class EditorView;
class QtEditorDialogs;

// One editor window over one project bundle: it owns the bundle's EditorModel and shows an EditorView over it. Its
// menu bar is the application's (EditorPanels::installMenuBar); the window answers the bar's project items by
// selector as a MenuCommandTarget. The title is the bundle's folder name, followed by " — Edited" while there are
// unsaved changes. Key presses in the window run editor commands through the user's shortcuts (see handle()), except
// while a sheet or the command palette is open or a text field is being edited; Escape ends the editing and a click
// outside a text field does too. Closing ends a voice-over take running into the project (adding it), saves the
// project (asking before a close would lose changes that could not be saved), forgets the window's event hooks and
// calls onClose.
// Thread: main thread only.
class EditorWindowController : public QMainWindow, public MenuCommandTarget {
    Q_OBJECT
public:
    // Reads the bundle on a worker and makes the window, not yet shown; it deletes itself once closed. Fails with the
    // model's error, which names project.json, when the bundle cannot be opened; no window exists then. `player`
    // becomes the model's player.
    static QCoro::Task<Result<EditorWindowController*>> open(QString bundle, EditorPanels panels,
                                                             std::shared_ptr<EditorPlayer> player);

    // A window over a model already made; `dialogs` are the model's dialogs (Qt ones get this window as parent).
    // The stored workspace preset is applied and the stored frame restored (1600 × 1000, centred, without one).
    // A preview that cannot be built (missing media) shows its error as the status message; editing goes on.
    EditorWindowController(std::shared_ptr<EditorModel> model, std::shared_ptr<EditorDialogs> dialogs,
                           const EditorPanels& panels, QWidget* parent = nullptr);
    ~EditorWindowController() override;

    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1000;
    static constexpr int kMinimumWidth = 1100;
    static constexpr int kMinimumHeight = 700;

    // Called once, at the end of closing.
    std::function<void()> onClose;
    // Shows an editor on a bundle (after a duplicate, rename or move); set by the application.
    std::function<void(const QString& bundle)> openEditor;

    QString projectURL() const;
    EditorModel& model() const { return *model_; }
    const std::shared_ptr<EditorModel>& sharedModel() const { return model_; }
    EditorView* view() const { return view_; }

    void updateTitle();
    // Runs the command the key press selects; true when one ran (or Ctrl+Shift+= zoomed in).
    bool handle(const QKeyEvent& event);
    // The widget, or one of its ancestors, is a text field or text area the user can type in.
    static bool isTextInput(const QWidget* widget);

    // The menu actions' Trash (EditorMenuActions::moveProjectToTrash), from the top bar and the File menu.
    // Nothing while a sheet is open.
    void moveProjectToTrash();
    // The bundle in the file manager, from the top bar and the File menu; an alert says so when no file manager
    // could show it.
    void showInFileManager();

    // The window's own menu actions.
    void saveProject();
    void exportProject();
    void exportToNLE();
    void importToTimeline();
    // Typing in the focused text field first, then the project's history.
    void undoEdit();
    void redoEdit();
    void showCommandPalette();

    // The project items of the menu bar: the File, Edit and View items the window answers, and
    // "performEditorCommand:" with an editor command's name as data. Selectors are listed in menuSelectors().
    std::optional<EditorMenuItemState> menuItemState(const QString& selector, const QVariant& data) const override;
    bool performMenuCommand(const QString& selector, const QVariant& data) override;
    static QStringList menuSelectors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool belongsHere(QObject* watched) const;
    bool shortcutsBlocked() const;
    bool filterKey(QKeyEvent& event, bool isOverride);
    // Whether a press on `widget` lands outside the open command palette (and outside the button that toggles it).
    bool outsidePalette(const QWidget* widget) const;
    void endTextEditing();
    struct MenuCommand {
        std::function<void(const QVariant& data)> run;
        // Unset: always enabled, title and check mark as built.
        std::function<EditorMenuItemState(const QVariant& data)> state;
    };
    void buildMenuCommands();
    void restoreFrame();
    void saveFrame();
    void showBuildError();

    const std::shared_ptr<EditorModel> model_;
    const std::shared_ptr<EditorDialogs> dialogs_;
    std::unique_ptr<EditorMenuActions> menuActions_;
    std::unique_ptr<EditorUndoBridge> undoBridge_;
    std::map<QString, MenuCommand> menuCommands_;
    std::optional<QString> shownBuildError_;
    EditorView* view_ = nullptr;
    bool hooksInstalled_ = false;
    bool closed_ = false;
};

} // namespace vorlen
