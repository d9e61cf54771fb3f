/*
 * Runs one editor window: it owns the view, the menu actions and the undo bridge, and shares the
 * model and the dialogs with the code around it. Key and mouse events are caught by a filter on
 * the whole application, narrowed to this window, and turned into model commands unless a sheet, a
 * modal dialog, the palette or a text field has first claim. Menu items come in by selector name
 * through a table that is filled once in the constructor, and most end in the model or the menu
 * actions. Closing finishes the running work, saves, asks before losing changes, and only then
 * stores the frame and takes the filter down. The callbacks handed out hold a guarded pointer to
 * the window, because the model can outlive it.
 */
#include "Editor/Window/EditorWindowController.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/UserPresets.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Model/EditorMenuActions.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/EditorUndoBridge.h"
#include "Editor/Window/EditorShortcuts.h"
#include "Editor/Window/EditorTopBar.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Platform/Files/FileManagerReveal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <map>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// The window's frame as saveGeometry() gives it, base64.
const Prefs::Key<QString> kEditorWindowFrame{QStringLiteral("editor.windowFrame.VorlenEditor"), QString()};

// Tests the widget itself and not its parents; isTextInput() does the walk upwards. Read-only
// fields answer false, so keys pressed in them still act as editor shortcuts. Null answers false,
// as each cast of null gives null.
bool isEditableTextWidget(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    // A spin box keeps the focus itself and hands the keys to its line edit.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return !spin->isReadOnly();
    }
    // A combo box that only offers a list takes no typing, so it does not count.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return false;
}

// The typing history of a line edit or a text document (they name its calls alike).
template <class TypedIn> EditorTypingTarget typingTargetOf(TypedIn* typedIn)
{
    // The closures can be called after the field or document is gone. The guarded pointer then
    // reads null: both queries answer false, and undo and redo do nothing.
    QPointer<TypedIn> held(typedIn);
    return EditorTypingTarget{[held] { return held && held->isUndoAvailable(); },
                              [held] { return held && held->isRedoAvailable(); },
                              [held] {
                                  if (held) {
                                      held->undo();
                                  }
                              },
                              [held] {
                                  if (held) {
                                      held->redo();
                                  }
                              }};
}

// The focused text of `window` as the undo bridge sees it, when the user can type in it.
std::optional<EditorTypingTarget> windowTypingTarget(const QWidget* window)
{
    // The focus widget belongs to the whole application, so its window has to be compared;
    // otherwise an undo here could change text in another window.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != window || !isEditableTextWidget(focus)) {
        return std::nullopt;
    }
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        return typingTargetOf(line);
    }
    // The undo history of a text edit lives in its document, so the target holds on to the
    // document and not to the widget.
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        return typingTargetOf(text->document());
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        return typingTargetOf(plain->document());
    }
    // A spin box or an editable combo box: the typing is in its own line edit.
    if (auto* inner = focus->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
        return typingTargetOf(inner);
    }
    return std::nullopt;
}

QString quotedName(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

} // namespace

// Loads the model first and builds the window only when that worked, so a failure leaves no window
// behind. The parameters are taken by value because the coroutine can be suspended while its
// caller's variables go away. The window comes back unshown and deletes itself once a close is
// accepted, so a caller should not keep the bare pointer beyond that.
QCoro::Task<Result<EditorWindowController*>> EditorWindowController::open(QString bundle, EditorPanels panels,
                                                                          std::shared_ptr<EditorPlayer> player)
{
    std::shared_ptr<EditorDialogs> dialogs = std::make_shared<QtEditorDialogs>();
    Result<std::shared_ptr<EditorModel>> model =
        co_await EditorModel::open(bundle, EditorEnvironment::standard(std::move(player), dialogs));
    if (!model) {
        co_return model.error();
    }
    // The same dialogs object went into the model's environment above, so model and window ask the
    // person through one object. It can be moved from only here, after that use.
    auto* window = new EditorWindowController(std::move(model).value(), std::move(dialogs), panels);
    window->setAttribute(Qt::WA_DeleteOnClose);
    co_return window;
}

EditorWindowController::EditorWindowController(std::shared_ptr<EditorModel> model,
                                               std::shared_ptr<EditorDialogs> dialogs, const EditorPanels& panels,
                                               QWidget* parent)
    : QMainWindow(parent), model_(std::move(model)), dialogs_(std::move(dialogs))
{
    Q_ASSERT(model_ && dialogs_);
    setObjectName(QStringLiteral("editorWindow"));
    // Another implementation of the dialogs may be passed in, and it is left as it is. The
    // destructor undoes this call, so the shared object does not keep a pointer to a dead window.
    if (auto* qtDialogs = dynamic_cast<QtEditorDialogs*>(dialogs_.get())) {
        qtDialogs->setWindow(this);
    }
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    // The hooks and callbacks below capture this guarded pointer instead of the bare one. Once the
    // window is deleted it reads null and they do nothing.
    QPointer<EditorWindowController> self(this);
    EditorWindowHooks hooks;
    hooks.closeWindow = [self] {
        if (self) {
            self->close();
        }
    };
    hooks.openEditor = [self](const QString& bundle) {
        if (self && self->openEditor) {
            self->openEditor(bundle);
        }
    };
    // Reads the stored looks anew on each call, so one added through the next hook is found the
    // next time. Only the presets are passed on, without their keys.
    hooks.userLooks = [] {
        std::vector<StylePreset> looks;
        for (auto& entry : UserPresets::all()) {
            looks.push_back(std::move(entry.second));
        }
        return looks;
    };
    // Passes on an error from the store; on success the outcome is dropped and only the fact of
    // success is returned.
    hooks.addUserLook = [](const StylePreset& look) -> Result<void> {
        if (Result<UserPresets::Outcome> stored = UserPresets::add(look); !stored) {
            return stored.error();
        }
        return {};
    };
    // Must exist before buildMenuCommands(), whose closures keep the bare pointer to it.
    menuActions_ = std::make_unique<EditorMenuActions>(*model_, dialogs_, std::move(hooks));
    // The typing target is looked up at the moment the bridge asks, so it follows the focus
    // without being told of changes.
    undoBridge_ = std::make_unique<EditorUndoBridge>(model_.get(), [self]() -> std::optional<EditorTypingTarget> {
        return self ? windowTypingTarget(self) : std::nullopt;
    });

    view_ = new EditorView(*model_, panels, this);
    setCentralWidget(view_);
    connect(view_->topBar(), &EditorTopBar::revealRequested, this, &EditorWindowController::showInFileManager);
    buildMenuCommands();
    // Comes after buildMenuCommands(), so an installer that asks for the state of an item finds
    // the table filled.
    if (panels.installMenuBar) {
        panels.installMenuBar(*this);
    }
    restoreFrame();
    updateTitle();
    connect(model_.get(), &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::isDirty) {
            updateTitle();
        } else if (field == EditorModel::Field::buildError) {
            showBuildError();
        }
    });
    // An error set while the model was being opened came before the connection above and sent no
    // signal here, so it is picked up once by hand.
    showBuildError();

    // Installed on the application, this sees the events of every object in it, which is why
    // eventFilter() asks belongsHere() before acting. The flag tells closeEvent() and the
    // destructor whether the filter is still there to remove.
    qApp->installEventFilter(this);
    hooksInstalled_ = true;
    model_->applyLayout(int(Prefs::value(Prefs::layoutPreset)));
    model_->requestMoveToTrash = [self] {
        if (self) {
            self->moveProjectToTrash();
        }
    };
}

// After an accepted close the filter is already gone and the flag is false. The model and the
// dialogs are shared and may live on, so what points back at this window is cleared in both.
EditorWindowController::~EditorWindowController()
{
    if (hooksInstalled_) {
        qApp->removeEventFilter(this);
    }
    model_->requestMoveToTrash = nullptr;
    if (auto* qtDialogs = dynamic_cast<QtEditorDialogs*>(dialogs_.get())) {
        qtDialogs->setWindow(nullptr);
    }
}

// Keeps the exact text it put in the status line, so it later withdraws only its own message. An
// error "no video" shows as "Preview unavailable: no video". When the error clears, the opening
// note takes its place if that text is still showing; if another message has replaced it, that
// message stays.
void EditorWindowController::showBuildError()
{
    const std::optional<QString>& error = model_->buildError();
    if (error) {
        shownBuildError_ = QStringLiteral("Preview unavailable: ") + *error;
        model_->setStatusMessage(shownBuildError_);
    } else if (shownBuildError_) {
        if (model_->statusMessage() == shownBuildError_) {
            model_->setStatusMessage(model_->openingNote());
        }
        shownBuildError_.reset();
    }
}

QString EditorWindowController::projectURL() const
{
    return model_->bundleURL();
}

void EditorWindowController::updateTitle()
{
    // Cleaning the path drops a trailing slash, without which the file name would be empty:
    // "/films/Demo/" gives "Demo", and "Demo — Edited" while there are unsaved changes.
    QString title = QFileInfo(QDir::cleanPath(model_->bundleURL())).fileName();
    if (model_->isDirty()) {
        title += QStringLiteral(" \u2014 Edited");
    }
    setWindowTitle(title);
}

// Climbs the parents because a click lands on the innermost widget, such as the viewport of a text
// edit or the line edit within a spin box, while the editable widget is further up.
bool EditorWindowController::isTextInput(const QWidget* widget)
{
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (isEditableTextWidget(current)) {
            return true;
        }
    }
    return false;
}

// ---- Keys and clicks

bool EditorWindowController::belongsHere(QObject* watched) const
{
    // Objects that are not widgets fail the cast and are passed over. That also makes the casts to
    // QWidget in eventFilter() valid. A dialog or popup is its own window, so its events are left
    // alone even when this window is its parent.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget != nullptr && widget->window() == this;
}

// The palette is included, so while it is open no key runs an editor command; eventFilter() deals
// with Escape before asking here.
bool EditorWindowController::shortcutsBlocked() const
{
    return view_->hasOpenSheet() || QApplication::activeModalWidget() != nullptr || model_->showCommandPalette();
}

// Returns whether the key was used. A key without a command gives false and goes on to the widget.
// What a key means depends on two facts of the moment: whether a marker start is pending and
// whether the select tool is active.
bool EditorWindowController::handle(const QKeyEvent& event)
{
    const KeyCombo pressed = EditorShortcuts::comboForEvent(event);
    const std::optional<EditorShortcuts::Dispatch> dispatch = EditorShortcuts::resolve(
        pressed, {model_->pendingMarkerStart().has_value(), model_->tool() == TimelineTool::select});
    if (!dispatch) {
        return false;
    }
    // Done before the command, so the command already finds the selection empty.
    if (dispatch->clearsSelection) {
        model_->setSelection(EditorSelection{});
    }
    model_->perform(dispatch->command);
    return true;
}

// Qt offers a key twice: first as a shortcut override, asking whether anyone claims it, then as
// the key press. The result is the filter's own: true stops the event, false lets it reach its
// widget.
bool EditorWindowController::filterKey(QKeyEvent& event, bool isOverride)
{
    if (shortcutsBlocked()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == this && isEditableTextWidget(focus)) {
        // Not claimed here, so the text field can decide for itself which keys it wants as typing
        // or editing.
        if (isOverride) {
            return false;
        }
        if (event.key() == Qt::Key_Escape) {
            endTextEditing();
            return true;
        }
        // Only a plain line edit gives up the focus on Return; in a multi-line text the key is a
        // line break. The event still goes to the field, as false is returned below.
        if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(focus)) {
            // After the field has taken the Return, so it commits first.
            QPointer<QWidget> field(focus);
            // The field is guarded because committing may delete it, and naming the window as
            // context drops the call if the window goes first.
            QTimer::singleShot(0, this, [field] {
                if (field) {
                    field->clearFocus();
                }
            });
        }
        return false;
    }
    if (isOverride) {
        // Claim keys that run a command, so no widget's or action's shortcut takes them first.
        const std::optional<EditorShortcuts::Dispatch> dispatch =
            EditorShortcuts::resolve(EditorShortcuts::comboForEvent(event), {model_->pendingMarkerStart().has_value(),
                                                                             model_->tool() == TimelineTool::select});
        if (dispatch) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which comes
            // back through this filter and reaches handle(). Running the command here as well
            // would run it twice.
            event.accept();
            return true;
        }
        return false;
    }
    return handle(event);
}

// Takes the focus from the field and gives it to the window itself, so the next key is read as a
// shortcut and not as typing.
void EditorWindowController::endTextEditing()
{
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == this) {
        focus->clearFocus();
    }
    setFocus(Qt::OtherFocusReason);
}

// With no palette on screen nothing counts as outside. The top bar's palette button counts as
// inside, with its children: eventFilter() swallows presses that are outside, and the button would
// never receive its click.
bool EditorWindowController::outsidePalette(const QWidget* widget) const
{
    const QWidget* palette = view_->commandPalette();
    if (palette == nullptr || widget == nullptr || widget == palette || palette->isAncestorOf(widget)) {
        return false;
    }
    const QWidget* toggle = view_->topBar() != nullptr ? view_->topBar()->paletteButton() : nullptr;
    return toggle == nullptr || (widget != toggle && !toggle->isAncestorOf(widget));
}

bool EditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (belongsHere(watched)) {
            // The palette blocks every other key while it is open, so Escape must reach it wherever the focus went.
            if (model_->showCommandPalette() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // The override comes before the press. Closing the palette on the override would
                // let the press that follows run as an ordinary Escape with the palette already
                // gone.
                if (event->type() == QEvent::KeyPress) {
                    model_->setShowCommandPalette(false);
                }
                event->accept();
                return true;
            }
            return filterKey(*static_cast<QKeyEvent*>(event), event->type() == QEvent::ShortcutOverride);
        }
        break;
    case QEvent::MouseButtonPress:
        if (belongsHere(watched) && model_->showCommandPalette() && outsidePalette(static_cast<QWidget*>(watched))) {
            // The click only closes the palette: what lies under it is not pressed.
            model_->setShowCommandPalette(false);
            event->accept();
            return true;
        }
        // Pressing anything but a text field ends the typing, and the press is not swallowed: the
        // widget under it receives it afterwards, with the focus already moved.
        if (belongsHere(watched)) {
            QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr && focus->window() == this && isEditableTextWidget(focus) &&
                !isTextInput(static_cast<QWidget*>(watched))) {
                endTextEditing();
            }
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Trash and closing

void EditorWindowController::moveProjectToTrash()
{
    // An open palette does not stop the move, although shortcutsBlocked() counts it, so the
    // command also works when started from there.
    if (shortcutsBlocked() && !model_->showCommandPalette()) {
        return;
    }
    menuActions_->moveProjectToTrash();
}

void EditorWindowController::showInFileManager()
{
    const QString bundle = QDir::cleanPath(model_->bundleURL());
    const QString name = model_->project().name;
    // The callback works on copies of the path, the name and the dialogs and never touches the
    // window, so it still works if the window has closed by the time the failure is reported.
    const std::shared_ptr<EditorDialogs> dialogs = dialogs_;
    revealInFileManager(bundle, this, [dialogs, bundle, name](const QString& reason) {
        dialogs->alert(QStringLiteral("Couldn't show %1 in the file manager").arg(quotedName(name)),
                       reason + QStringLiteral("\n\nThe project is at %1").arg(bundle));
    });
}

void EditorWindowController::closeEvent(QCloseEvent* event)
{
    // A further close event after an accepted one goes straight to the base class, so the project
    // is not saved again and onClose does not run twice.
    if (closed_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The take is finished and playback paused before save(), so whatever they still change in the
    // project is part of what is saved.
    if (model_->finishRunningTake) {
        model_->finishRunningTake();
    }
    model_->pause();
    // A scan that ends after the window is gone must not change the project behind the person's back.
    model_->secretScan().cancel();
    // Read from left to right: a discarded project is never written again; otherwise a save is
    // tried, and the question comes only if it failed and changes are still pending. A failed save
    // with nothing pending closes without asking.
    if (!model_->isDiscarded && !model_->save() && model_->isDirty()) {
        const QString reason = model_->statusMessage().value_or(QString());
        if (!dialogs_->confirm(
                QStringLiteral("Couldn't save %1").arg(quotedName(model_->project().name)),
                reason + QStringLiteral("\n\nClose the window anyway and lose the changes since the last save?"),
                QStringLiteral("Close Anyway"))) {
            // The window stays fully usable: the event filter is still installed and closed_ is
            // still false, so the next close goes through every step again.
            event->ignore();
            return;
        }
    }
    closed_ = true;
    saveFrame();
    if (hooksInstalled_) {
        qApp->removeEventFilter(this);
        hooksInstalled_ = false;
    }
    QMainWindow::closeEvent(event);
    // Comes last, when the frame is stored and the filter removed; nothing after it uses the
    // window.
    if (onClose) {
        onClose();
    }
}

// ---- Menu actions

void EditorWindowController::saveProject()
{
    if (model_->save()) {
        model_->flash(QStringLiteral("Saved"));
    }
}

void EditorWindowController::exportProject()
{
    model_->perform(EditorCommand::export_);
}

void EditorWindowController::exportToNLE()
{
    model_->perform(EditorCommand::exportNLE);
}

void EditorWindowController::importToTimeline()
{
    model_->perform(EditorCommand::importToTimeline);
}

void EditorWindowController::undoEdit()
{
    // Goes through the bridge and not straight to the model, because the bridge knows the text
    // being typed in through windowTypingTarget().
    undoBridge_->undo();
}

void EditorWindowController::redoEdit()
{
    undoBridge_->redo();
}

void EditorWindowController::showCommandPalette()
{
    model_->setShowCommandPalette(true);
}

// ---- Menu items

void EditorWindowController::buildMenuCommands()
{
    // The bare pointer is good for as long as the closures are, since the window owns both the
    // table and the actions.
    EditorMenuActions* actions = menuActions_.get();
    // Registers one selector. A command without a state function gets the default state in
    // menuItemState(). A name registered twice keeps its first entry, as emplace does not
    // overwrite.
    const auto add = [this](const char* selector, std::function<void(const QVariant&)> run,
                            std::function<EditorMenuItemState(const QVariant&)> state = {}) {
        menuCommands_.emplace(QString::fromLatin1(selector), MenuCommand{std::move(run), std::move(state)});
    };
    // Wraps an action that needs no argument so that it fits the table, ignoring the item's data.
    const auto plain = [](std::function<void()> run) { return [run = std::move(run)](const QVariant&) { run(); }; };

    add("saveProject:", plain([this] { saveProject(); }));
    add("duplicateProject:", plain([actions] { actions->duplicateProject(); }));
    add("renameProject:", plain([actions] { actions->renameProject(); }));
    add("moveProject:", plain([actions] { actions->moveProject(); }));
    add("revertToOpened:", plain([actions] { actions->revertToOpened(); }),
        [actions](const QVariant&) { return actions->revertToOpenedState(); });
    add("exportAndShareLink:", plain([actions] { actions->exportAndShareLink(); }));
    add("exportAndShare:", plain([actions] { actions->exportAndShare(); }));
    add("importToTimeline:", plain([this] { importToTimeline(); }));
    add("saveStylePreset:", plain([actions] { actions->saveStylePreset(); }));
    add("applyStylePreset:", [actions](const QVariant& data) { actions->applyStylePreset(data.toString()); });
    add("exportProject:", plain([this] { exportProject(); }));
    add("exportToNLE:", plain([this] { exportToNLE(); }));
    add("exportCaptions:", plain([actions] { actions->exportCaptions(); }),
        [actions](const QVariant&) { return actions->exportCaptionsState(); });
    add("exportCurrentFrame:", plain([actions] { actions->exportCurrentFrame(); }));
    add("editProjectCover:", plain([actions] { actions->editProjectCover(); }));
    add("showInFileManager:", plain([this] { showInFileManager(); }));
    add("moveProjectToTrash:", plain([this] { moveProjectToTrash(); }));
    add("toggleAssetsPanel:", plain([actions] { actions->toggleAssetsPanel(); }),
        [actions](const QVariant&) { return actions->toggleAssetsPanelState(); });
    add("toggleAIAgentPanel:", plain([actions] { actions->toggleAIAgentPanel(); }),
        [actions](const QVariant&) { return actions->toggleAIAgentPanelState(); });
    add("toggleInspectorPanel:", plain([actions] { actions->toggleInspectorPanel(); }),
        [actions](const QVariant&) { return actions->toggleInspectorPanelState(); });
    add("maximizeFocusedPanel:", plain([actions] { actions->maximizeFocusedPanel(); }),
        [actions](const QVariant&) { return actions->maximizeFocusedPanelState(); });
    // The item's data carries the preset number for both the action and its state. Data that
    // cannot be read as a number arrives as 0.
    add(
        "applyLayoutFromMenu:", [actions](const QVariant& data) { actions->applyLayoutFromMenu(data.toInt()); },
        [actions](const QVariant& data) { return actions->applyLayoutFromMenuState(data.toInt()); });
    add("resetLayoutFromMenu:", plain([actions] { actions->resetLayoutFromMenu(); }));
    add("showCommandPalette:", plain([this] { showCommandPalette(); }));
    add("undo:", plain([this] { undoEdit(); }),
        [this](const QVariant&) { return EditorMenuItemState{undoBridge_->canUndo()}; });
    add("redo:", plain([this] { redoEdit(); }),
        [this](const QVariant&) { return EditorMenuItemState{undoBridge_->canRedo()}; });
    // With no text field in charge, Select All and Delete work on the timeline's clips.
    add("selectAll:", plain([this] { model_->perform(EditorCommand::selectAll); }));
    add("delete:", plain([this] { model_->perform(EditorCommand::deleteSelection); }));
    // One selector serves many commands, with the item's data naming the one to run. An unknown
    // name does nothing here, and menuItemState() already turns it away.
    add("performEditorCommand:", [this](const QVariant& data) {
        if (const std::optional<EditorCommand> command = EditorCommand::fromRawValue(data.toString())) {
            model_->perform(*command);
        }
    });
}

// Repeats by hand the names registered in buildMenuCommands(); a selector added or renamed there
// has to be changed here too.
QStringList EditorWindowController::menuSelectors()
{
    return {QStringLiteral("saveProject:"),
            QStringLiteral("duplicateProject:"),
            QStringLiteral("renameProject:"),
            QStringLiteral("moveProject:"),
            QStringLiteral("revertToOpened:"),
            QStringLiteral("exportAndShareLink:"),
            QStringLiteral("exportAndShare:"),
            QStringLiteral("importToTimeline:"),
            QStringLiteral("saveStylePreset:"),
            QStringLiteral("applyStylePreset:"),
            QStringLiteral("exportProject:"),
            QStringLiteral("exportToNLE:"),
            QStringLiteral("exportCaptions:"),
            QStringLiteral("exportCurrentFrame:"),
            QStringLiteral("editProjectCover:"),
            QStringLiteral("showInFileManager:"),
            QStringLiteral("moveProjectToTrash:"),
            QStringLiteral("toggleAssetsPanel:"),
            QStringLiteral("toggleAIAgentPanel:"),
            QStringLiteral("toggleInspectorPanel:"),
            QStringLiteral("maximizeFocusedPanel:"),
            QStringLiteral("applyLayoutFromMenu:"),
            QStringLiteral("resetLayoutFromMenu:"),
            QStringLiteral("showCommandPalette:"),
            QStringLiteral("undo:"),
            QStringLiteral("redo:"),
            QStringLiteral("selectAll:"),
            QStringLiteral("delete:"),
            QStringLiteral("performEditorCommand:")};
}

// An empty result means that no such command exists, which differs from a command that exists but
// is disabled for now. For performEditorCommand: the data must name a known command as well.
std::optional<EditorMenuItemState> EditorWindowController::menuItemState(const QString& selector,
                                                                         const QVariant& data) const
{
    const auto found = menuCommands_.find(selector);
    if (found == menuCommands_.end()) {
        return std::nullopt;
    }
    if (selector == QLatin1String("performEditorCommand:") && !EditorCommand::fromRawValue(data.toString())) {
        return std::nullopt;
    }
    return found->second.state ? found->second.state(data) : EditorMenuItemState{};
}

bool EditorWindowController::performMenuCommand(const QString& selector, const QVariant& data)
{
    // Asks for the state afresh, so an item that was enabled when its menu was drawn is still
    // refused if it no longer applies. True means that the command was run, not that it succeeded.
    const std::optional<EditorMenuItemState> state = menuItemState(selector, data);
    if (!state || !state->enabled) {
        return false;
    }
    // The run may close and delete this window.
    const std::function<void(const QVariant&)> run = menuCommands_.at(selector).run;
    run(data);
    return true;
}

// ---- Frame

void EditorWindowController::restoreFrame()
{
    // With nothing stored this is empty and the default size below is used; the same happens when
    // restoreGeometry() rejects the data.
    const QByteArray stored = QByteArray::fromBase64(Prefs::value(kEditorWindowFrame).toLatin1());
    if (!stored.isEmpty() && restoreGeometry(stored)) {
        return;
    }
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Shrinks the preferred size to the screen but never below the minimum. With a preferred
        // width of 1400 and a minimum of 1000, for example, a screen 1200 wide gives 1200 and one
        // 800 wide gives 1000.
        resize(std::min(kWidth, std::max(kMinimumWidth, available.width())),
               std::min(kHeight, std::max(kMinimumHeight, available.height())));
        // Has to follow the resize, as it uses the final size. A 1400 by 900 window on a free area
        // of 1920 by 1040 starting at 0, 0 goes to 959 − 699 = 260 and 519 − 449 = 70.
        move(available.center() - rect().center());
    }
}

void EditorWindowController::saveFrame()
{
    // A frame that cannot be stored is only a convenience lost.
    (void)Prefs::set(kEditorWindowFrame, QString::fromLatin1(saveGeometry().toBase64()));
}

} // namespace vorlen
