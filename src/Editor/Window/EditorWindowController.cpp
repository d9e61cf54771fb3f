#include "Editor/Window/EditorWindowController.h"

#include "Core/Input/ShortcutStore.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Core/Settings/UserPresets.h"
#include "Editor/Model/EditorMenuActions.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/EditorUndoBridge.h"
#include "Editor/Window/EditorLayouts.h"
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
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// The window's frame as saveGeometry() gives it, base64.
const Prefs::Key<QString> kEditorWindowFrame{QStringLiteral("editor.windowFrame.VorlenEditor"), QString()};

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
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return false;
}

// The typing history of a line edit or a text document (they name its calls alike).
template <class TypedIn> EditorTypingTarget typingTargetOf(TypedIn* typedIn)
{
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
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != window || !isEditableTextWidget(focus)) {
        return std::nullopt;
    }
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        return typingTargetOf(line);
    }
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

using ValidatedMenuItems = std::vector<std::pair<QAction*, std::function<EditorMenuItemState()>>>;

// Sets the enabled state, title and check mark of `menu`'s validated items each time it opens.
void validateOnShow(QMenu* menu, const ValidatedMenuItems& items)
{
    ValidatedMenuItems mine;
    for (const auto& item : items) {
        if (menu->actions().contains(item.first)) {
            mine.push_back(item);
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [mine] {
        for (const auto& [action, state] : mine) {
            const EditorMenuItemState now = state();
            action->setEnabled(now.enabled);
            if (now.title) {
                action->setText(*now.title);
            }
            action->setCheckable(now.isChecked.has_value());
            action->setChecked(now.isChecked.value_or(false));
        }
    });
}

// The "Apply Style Preset" submenu: the built-in looks in their order, then, when the user saved any, a separator
// and the saved looks by name. Each item carries what applyStylePreset() takes: the name, or the user-look prefix
// and the name.
void fillStylePresetMenu(QMenu& menu, EditorMenuActions& actions)
{
    menu.clear();
    const auto addLook = [&menu, &actions](const QString& title, const QString& item) {
        QAction* action = menu.addAction(title);
        action->setData(item);
        QObject::connect(action, &QAction::triggered, &menu, [&actions, item] { actions.applyStylePreset(item); });
    };
    for (const StylePreset& look : StylePreset::builtIn()) {
        addLook(look.name, look.name);
    }
    const std::map<QString, StylePreset> saved = UserPresets::all();
    if (saved.empty()) {
        return;
    }
    menu.addSeparator();
    for (const auto& entry : saved) {
        addLook(entry.first, EditorMenuActions::kUserLookPrefix + entry.first);
    }
}

QString quotedName(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

} // namespace

QCoro::Task<Result<EditorWindowController*>> EditorWindowController::open(QString bundle, EditorPanels panels,
                                                                          std::shared_ptr<EditorPlayer> player)
{
    std::shared_ptr<EditorDialogs> dialogs = std::make_shared<QtEditorDialogs>();
    Result<std::shared_ptr<EditorModel>> model =
        co_await EditorModel::open(bundle, EditorEnvironment::standard(std::move(player), dialogs));
    if (!model) {
        co_return model.error();
    }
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
    if (auto* qtDialogs = dynamic_cast<QtEditorDialogs*>(dialogs_.get())) {
        qtDialogs->setWindow(this);
    }
    setMinimumSize(kMinimumWidth, kMinimumHeight);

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
    hooks.userLooks = [] {
        std::vector<StylePreset> looks;
        for (auto& entry : UserPresets::all()) {
            looks.push_back(std::move(entry.second));
        }
        return looks;
    };
    hooks.addUserLook = [](const StylePreset& look) -> Result<void> {
        if (Result<UserPresets::Outcome> stored = UserPresets::add(look); !stored) {
            return stored.error();
        }
        return {};
    };
    menuActions_ = std::make_unique<EditorMenuActions>(*model_, dialogs_, std::move(hooks));
    undoBridge_ = std::make_unique<EditorUndoBridge>(model_.get(), [self]() -> std::optional<EditorTypingTarget> {
        return self ? windowTypingTarget(self) : std::nullopt;
    });

    view_ = new EditorView(*model_, panels, this);
    setCentralWidget(view_);
    connect(view_->topBar(), &EditorTopBar::revealRequested, this, &EditorWindowController::showInFileManager);
    buildMenuBar();
    restoreFrame();
    updateTitle();
    connect(model_.get(), &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::isDirty) {
            updateTitle();
        } else if (field == EditorModel::Field::buildError) {
            showBuildError();
        }
    });
    showBuildError();

    qApp->installEventFilter(this);
    hooksInstalled_ = true;
    model_->applyLayout(int(Prefs::value(Prefs::layoutPreset)));
    model_->requestMoveToTrash = [self] {
        if (self) {
            self->moveProjectToTrash();
        }
    };
}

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

void EditorWindowController::showBuildError()
{
    const std::optional<QString>& error = model_->buildError();
    if (error) {
        shownBuildError_ = QStringLiteral("Preview unavailable: ") + *error;
        model_->setStatusMessage(shownBuildError_);
    } else if (shownBuildError_) {
        if (model_->statusMessage() == shownBuildError_) {
            model_->setStatusMessage(std::nullopt);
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
    QString title = QFileInfo(QDir::cleanPath(model_->bundleURL())).fileName();
    if (model_->isDirty()) {
        title += QStringLiteral(" \u2014 Edited");
    }
    setWindowTitle(title);
}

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
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget != nullptr && widget->window() == this;
}

bool EditorWindowController::shortcutsBlocked() const
{
    return view_->hasOpenSheet() || QApplication::activeModalWidget() != nullptr || model_->showCommandPalette();
}

bool EditorWindowController::handle(const QKeyEvent& event)
{
    const KeyCombo pressed = EditorShortcuts::comboForEvent(event);
    const std::optional<EditorShortcuts::Dispatch> dispatch = EditorShortcuts::resolve(
        pressed, {model_->pendingMarkerStart().has_value(), model_->tool() == TimelineTool::select});
    if (!dispatch) {
        return false;
    }
    if (dispatch->clearsSelection) {
        model_->setSelection(EditorSelection{});
    }
    model_->perform(dispatch->command);
    return true;
}

bool EditorWindowController::filterKey(QKeyEvent& event, bool isOverride)
{
    if (shortcutsBlocked()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == this && isEditableTextWidget(focus)) {
        if (isOverride) {
            return false;
        }
        if (event.key() == Qt::Key_Escape) {
            endTextEditing();
            return true;
        }
        if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(focus)) {
            // After the field has taken the Return, so it commits first.
            QPointer<QWidget> field(focus);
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
            event.accept();
            return true;
        }
        return false;
    }
    return handle(event);
}

void EditorWindowController::endTextEditing()
{
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == this) {
        focus->clearFocus();
    }
    setFocus(Qt::OtherFocusReason);
}

bool EditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (belongsHere(watched)) {
            return filterKey(*static_cast<QKeyEvent*>(event), event->type() == QEvent::ShortcutOverride);
        }
        break;
    case QEvent::MouseButtonPress:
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
    if (shortcutsBlocked() && !model_->showCommandPalette()) {
        return;
    }
    menuActions_->moveProjectToTrash();
}

void EditorWindowController::showInFileManager()
{
    const QString bundle = QDir::cleanPath(model_->bundleURL());
    const QString name = model_->name();
    const std::shared_ptr<EditorDialogs> dialogs = dialogs_;
    revealInFileManager(bundle, this, [dialogs, bundle, name](const QString& reason) {
        dialogs->alert(QStringLiteral("Couldn't show %1 in the file manager").arg(quotedName(name)),
                       reason + QStringLiteral("\n\nThe project is at %1").arg(bundle));
    });
}

void EditorWindowController::closeEvent(QCloseEvent* event)
{
    if (closed_) {
        QMainWindow::closeEvent(event);
        return;
    }
    if (model_->finishRunningTake) {
        model_->finishRunningTake();
    }
    model_->pause();
    if (!model_->isDiscarded && !model_->save() && model_->isDirty()) {
        const QString reason = model_->statusMessage().value_or(QString());
        if (!dialogs_->confirm(
                QStringLiteral("Couldn't save %1").arg(quotedName(model_->name())),
                reason + QStringLiteral("\n\nClose the window anyway and lose the changes since the last save?"),
                QStringLiteral("Close Anyway"))) {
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

// ---- Menu bar

void EditorWindowController::addCommandItem(QMenu& menu, EditorCommand command)
{
    QAction* action = menu.addAction(command.title());
    action->setObjectName(command.rawValue());
    action->setData(command.rawValue());
    connect(action, &QAction::triggered, this, [this, command] { model_->perform(command); });
}

void EditorWindowController::buildMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->setAccessibleName(QStringLiteral("Menu Bar"));
    // Titles carry the shortcut after a tab, so menus show it without registering it a second time: the window's
    // key handling runs the commands.
    const auto showShortcuts = [](QMenu* menu) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            for (QAction* action : menu->actions()) {
                const std::optional<EditorCommand> command = EditorCommand::fromRawValue(action->data().toString());
                if (!command) {
                    continue;
                }
                QString title = action->text().section(QLatin1Char('\t'), 0, 0);
                if (const std::optional<KeyCombo> combo = ShortcutStore::combo(*command)) {
                    title += QLatin1Char('\t') + combo->display();
                }
                action->setText(title);
            }
        });
    };
    const auto addItem = [this](QMenu* menu, const QString& title, void (EditorWindowController::*slot)(),
                                std::optional<EditorCommand> shownShortcut = std::nullopt) {
        QAction* action = menu->addAction(title);
        if (shownShortcut) {
            action->setData(shownShortcut->rawValue());
        }
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    EditorMenuActions* actions = menuActions_.get();
    // Each item asks its state when the menu opens.
    ValidatedMenuItems validated;
    const auto addValidated = [this, &validated](QMenu* menu, const QString& title, std::function<void()> run,
                                                 std::function<EditorMenuItemState()> state = {}) {
        QAction* action = menu->addAction(title);
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        if (state) {
            validated.emplace_back(action, std::move(state));
        }
        return action;
    };
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    QAction* save = addItem(file, QStringLiteral("Save"), &EditorWindowController::saveProject);
    save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    addItem(file, QStringLiteral("Import to Timeline\u2026"), &EditorWindowController::importToTimeline,
            EditorCommand::importToTimeline);
    addItem(file, QStringLiteral("Export\u2026"), &EditorWindowController::exportProject, EditorCommand::export_);
    addItem(file, EditorCommand(EditorCommand::exportNLE).title(), &EditorWindowController::exportToNLE,
            EditorCommand::exportNLE);
    addValidated(file, QStringLiteral("Export and Share Link\u2026"), [actions] { actions->exportAndShareLink(); });
    addValidated(file, QStringLiteral("Export and Share\u2026"), [actions] { actions->exportAndShare(); });
    addValidated(
        file, QStringLiteral("Export Captions\u2026"), [actions] { actions->exportCaptions(); },
        [actions] { return actions->exportCaptionsState(); });
    addValidated(file, QStringLiteral("Export Current Frame\u2026"), [actions] { actions->exportCurrentFrame(); });
    file->addSeparator();
    addValidated(file, QStringLiteral("Save Style Preset\u2026"), [actions] { actions->saveStylePreset(); });
    QMenu* looks = file->addMenu(QStringLiteral("Apply Style Preset"));
    looks->setObjectName(QStringLiteral("applyStylePreset"));
    fillStylePresetMenu(*looks, *actions);
    // Refilled as it opens (another process may have saved a look) and when a window of this one saves a look;
    // queued, so no item is replaced while its own action runs.
    connect(looks, &QMenu::aboutToShow, looks, [looks, actions] { fillStylePresetMenu(*looks, *actions); });
    connect(
        &PrefsStore::standard(), &PrefsStore::changed, looks,
        [looks, actions](const QStringList& keys) {
            if (keys.contains(UserPresets::key.key)) {
                fillStylePresetMenu(*looks, *actions);
            }
        },
        Qt::QueuedConnection);
    addValidated(file, QStringLiteral("Set Project Cover to Playhead"), [actions] { actions->editProjectCover(); });
    file->addSeparator();
    addValidated(file, QStringLiteral("Duplicate"), [actions] { actions->duplicateProject(); });
    addValidated(file, QStringLiteral("Rename\u2026"), [actions] { actions->renameProject(); });
    addValidated(file, QStringLiteral("Move To\u2026"), [actions] { actions->moveProject(); });
    QMenu* revert = file->addMenu(QStringLiteral("Revert To"));
    addValidated(
        revert, QStringLiteral("Version When Opened"), [actions] { actions->revertToOpened(); },
        [actions] { return actions->revertToOpenedState(); });
    validateOnShow(file, validated);
    validateOnShow(revert, validated);
    file->addSeparator();
    connect(file->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this,
            &EditorWindowController::showInFileManager);
    addItem(file, QStringLiteral("Move to Trash\u2026"), &EditorWindowController::moveProjectToTrash);
    file->addSeparator();
    QAction* closeWindow = file->addAction(QStringLiteral("Close Window"));
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    showShortcuts(file);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    QAction* undo = addItem(edit, QStringLiteral("Undo"), &EditorWindowController::undoEdit, EditorCommand::undo);
    QAction* redo = addItem(edit, QStringLiteral("Redo"), &EditorWindowController::redoEdit, EditorCommand::redo);
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
        undo->setEnabled(undoBridge_->canUndo());
        redo->setEnabled(undoBridge_->canRedo());
    });
    edit->addSeparator();
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (command.section() == QLatin1String("Selection")) {
            addCommandItem(*edit, command);
        }
    }
    showShortcuts(edit);

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    addItem(view, QStringLiteral("Command Palette"), &EditorWindowController::showCommandPalette,
            EditorCommand::commandPalette);
    view->addSeparator();
    addValidated(
        view, QStringLiteral("Show Assets"), [actions] { actions->toggleAssetsPanel(); },
        [actions] { return actions->toggleAssetsPanelState(); });
    addValidated(
        view, QStringLiteral("Show AI Agent"), [actions] { actions->toggleAIAgentPanel(); },
        [actions] { return actions->toggleAIAgentPanelState(); });
    addValidated(
        view, QStringLiteral("Show Inspector"), [actions] { actions->toggleInspectorPanel(); },
        [actions] { return actions->toggleInspectorPanelState(); });
    addValidated(
        view, QStringLiteral("Maximize Preview"), [actions] { actions->maximizeFocusedPanel(); },
        [actions] { return actions->maximizeFocusedPanelState(); });
    QMenu* layouts = view->addMenu(QStringLiteral("Layout"));
    for (const EditorLayoutPreset& item : kEditorLayoutPresets) {
        const int preset = item.preset;
        addValidated(
            layouts, QString::fromLatin1(item.title), [actions, preset] { actions->applyLayoutFromMenu(preset); },
            [actions, preset] { return actions->applyLayoutFromMenuState(preset); });
    }
    addValidated(view, QStringLiteral("Reset Layout"), [actions] { actions->resetLayoutFromMenu(); });
    validateOnShow(view, validated);
    validateOnShow(layouts, validated);
    view->addSeparator();
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (command.section() == QLatin1String("View") && command != EditorCommand::resetLayout &&
            command != EditorCommand::maximizePanel) {
            addCommandItem(*view, command);
        }
    }
    showShortcuts(view);

    // The rest of the commands, one menu per group of sections.
    const std::array<std::pair<const char*, QStringList>, 3> groups{{
        {"Playback", {QStringLiteral("Playback")}},
        {"Timeline", {QStringLiteral("Timeline Editing"), QStringLiteral("Tools"), QStringLiteral("Overlays")}},
        {"Markers", {QStringLiteral("Markers & In/Out")}},
    }};
    for (const auto& [title, sections] : groups) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(title));
        QString lastSection;
        for (const EditorCommand command : EditorCommand::allCases()) {
            if (!sections.contains(command.section()) || command == EditorCommand::commandPalette) {
                continue;
            }
            if (!lastSection.isEmpty() && command.section() != lastSection) {
                menu->addSeparator();
            }
            lastSection = command.section();
            addCommandItem(*menu, command);
        }
        showShortcuts(menu);
    }
}

// ---- Frame

void EditorWindowController::restoreFrame()
{
    const QByteArray stored = QByteArray::fromBase64(Prefs::value(kEditorWindowFrame).toLatin1());
    if (!stored.isEmpty() && restoreGeometry(stored)) {
        return;
    }
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(std::min(kWidth, std::max(kMinimumWidth, available.width())),
               std::min(kHeight, std::max(kMinimumHeight, available.height())));
        move(available.center() - rect().center());
    }
}

void EditorWindowController::saveFrame()
{
    // A frame that cannot be stored is only a convenience lost.
    (void)Prefs::set(kEditorWindowFrame, QString::fromLatin1(saveGeometry().toBase64()));
}

} // namespace vorlen
