#include "Shell/Menus/CommandRouter.h"

#include "Core/Input/ShortcutStore.h"
#include "Editor/Window/MenuCommandTarget.h"
#include "Shell/Menus/AppCommands.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

namespace vorlen {

namespace {

const char* const kSelectorProperty = "vorlenSelector";
const char* const kShownCommandProperty = "vorlenShownCommand";

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

// Whether the focused text field answers `selector`, and with which state.
std::optional<bool> textFieldAnswer(const QWidget* focus, const QString& selector)
{
    const auto is = [&selector](const char* name) { return selector == QLatin1String(name); };
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
        const bool editable = !line->isReadOnly();
        const bool shows = line->echoMode() == QLineEdit::Normal;
        if (is("cut:")) {
            return editable && shows && line->hasSelectedText();
        }
        if (is("copy:")) {
            return shows && line->hasSelectedText();
        }
        if (is("paste:")) {
            return editable && clipboardHasText();
        }
        if (is("delete:")) {
            return editable && line->hasSelectedText();
        }
        if (is("selectAll:")) {
            return !line->text().isEmpty();
        }
        if (is("undo:") && editable && line->isUndoAvailable()) {
            return true;
        }
        if (is("redo:") && editable && line->isRedoAvailable()) {
            return true;
        }
        if (is("pasteAsPlainText:")) {
            return false;
        }
        return std::nullopt;
    }
    const auto* rich = qobject_cast<const QTextEdit*>(focus);
    const auto* plain = qobject_cast<const QPlainTextEdit*>(focus);
    if (rich == nullptr && plain == nullptr) {
        return std::nullopt;
    }
    const bool editable = rich != nullptr ? !rich->isReadOnly() : !plain->isReadOnly();
    const bool selected = rich != nullptr ? rich->textCursor().hasSelection() : plain->textCursor().hasSelection();
    const QTextDocument* document = rich != nullptr ? rich->document() : plain->document();
    if (is("cut:") || is("delete:")) {
        return editable && selected;
    }
    if (is("copy:")) {
        return selected;
    }
    if (is("paste:")) {
        return editable && (rich != nullptr ? rich->canPaste() : plain->canPaste());
    }
    if (is("pasteAsPlainText:")) {
        // Only a field that keeps formatting has anything to match.
        return editable && rich != nullptr && rich->acceptRichText() && clipboardHasText();
    }
    if (is("selectAll:")) {
        return !document->isEmpty();
    }
    if (is("undo:") && editable && document->isUndoAvailable()) {
        return true;
    }
    if (is("redo:") && editable && document->isRedoAvailable()) {
        return true;
    }
    return std::nullopt;
}

void runInTextField(QWidget* focus, const QString& selector)
{
    const auto is = [&selector](const char* name) { return selector == QLatin1String(name); };
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (is("cut:")) {
            line->cut();
        } else if (is("copy:")) {
            line->copy();
        } else if (is("paste:")) {
            line->paste();
        } else if (is("delete:")) {
            line->del();
        } else if (is("selectAll:")) {
            line->selectAll();
        } else if (is("undo:")) {
            line->undo();
        } else if (is("redo:")) {
            line->redo();
        }
        return;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        if (is("cut:")) {
            rich->cut();
        } else if (is("copy:")) {
            rich->copy();
        } else if (is("paste:")) {
            rich->paste();
        } else if (is("pasteAsPlainText:")) {
            rich->insertPlainText(QGuiApplication::clipboard()->text());
        } else if (is("delete:")) {
            rich->textCursor().removeSelectedText();
        } else if (is("selectAll:")) {
            rich->selectAll();
        } else if (is("undo:")) {
            rich->undo();
        } else if (is("redo:")) {
            rich->redo();
        }
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (is("cut:")) {
            plain->cut();
        } else if (is("copy:")) {
            plain->copy();
        } else if (is("paste:")) {
            plain->paste();
        } else if (is("delete:")) {
            plain->textCursor().removeSelectedText();
        } else if (is("selectAll:")) {
            plain->selectAll();
        } else if (is("undo:")) {
            plain->undo();
        } else if (is("redo:")) {
            plain->redo();
        }
    }
}

QWidget* windowOf(QWidget* owner)
{
    return owner != nullptr ? owner->window() : QApplication::activeWindow();
}

QWidget* focusIn(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || window == nullptr || focus->window() != window) {
        return nullptr;
    }
    // A spin box and an editable combo box keep the focus themselves; the text is in their line edit.
    if (qobject_cast<QAbstractSpinBox*>(focus) != nullptr || qobject_cast<QComboBox*>(focus) != nullptr) {
        if (auto* inner = focus->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
            return inner;
        }
    }
    return focus;
}

std::optional<EditorMenuItemState> windowItselfState(QWidget* window, const QString& selector)
{
    if (window == nullptr || !CommandRouter::windowSelectors().contains(selector)) {
        return std::nullopt;
    }
    if (selector == QLatin1String("toggleFullScreen:")) {
        return EditorMenuItemState{true, window->isFullScreen() ? QStringLiteral("Exit Full Screen")
                                                                : QStringLiteral("Enter Full Screen")};
    }
    return EditorMenuItemState{};
}

void runOnWindow(QWidget* window, const QString& selector)
{
    if (selector == QLatin1String("performClose:")) {
        window->close();
    } else if (selector == QLatin1String("performMiniaturize:")) {
        window->showMinimized();
    } else if (selector == QLatin1String("performZoom:")) {
        window->isMaximized() ? window->showNormal() : window->showMaximized();
    } else if (selector == QLatin1String("toggleFullScreen:")) {
        window->isFullScreen() ? window->showNormal() : window->showFullScreen();
    }
}

} // namespace

CommandRouter::CommandRouter(AppCommands* app, QObject* parent) : QObject(parent), app_(app)
{
    // Only keyed items can be used without their menu opening, which validates the rest.
    connect(qApp, &QApplication::focusChanged, this, [this] { refreshAll(true); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { refreshAll(true); });
}

const QStringList& CommandRouter::editSelectors()
{
    static const QStringList all{QStringLiteral("undo:"),   QStringLiteral("redo:"),
                                 QStringLiteral("cut:"),    QStringLiteral("copy:"),
                                 QStringLiteral("paste:"),  QStringLiteral("pasteAsPlainText:"),
                                 QStringLiteral("delete:"), QStringLiteral("selectAll:")};
    return all;
}

const QStringList& CommandRouter::windowSelectors()
{
    static const QStringList all{QStringLiteral("performClose:"), QStringLiteral("performMiniaturize:"),
                                 QStringLiteral("performZoom:"), QStringLiteral("toggleFullScreen:")};
    return all;
}

QString CommandRouter::selectorOf(const QAction& action)
{
    return action.property(kSelectorProperty).toString();
}

QMenu* CommandRouter::newMenu(const QString& title, QWidget* owner, QWidget* parent)
{
    auto* menu = new QMenu(title, parent);
    watch(*menu, owner);
    return menu;
}

void CommandRouter::watch(QMenu& menu, QWidget* owner)
{
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                  [&menu](const Watched& entry) { return !entry.menu || entry.menu == &menu; }),
                   watched_.end());
    watched_.push_back(Watched{&menu, owner, owner != nullptr});
    QPointer<QMenu> held(&menu);
    connect(&menu, &QMenu::aboutToShow, this, [this, held] {
        if (held) {
            refresh(*held);
        }
    });
}

const CommandRouter::Watched* CommandRouter::watchedOf(const QMenu& menu) const
{
    for (const Watched& entry : watched_) {
        if (entry.menu == &menu) {
            return &entry;
        }
    }
    return nullptr;
}

QWidget* CommandRouter::ownerOf(const QMenu& menu) const
{
    const Watched* entry = watchedOf(menu);
    return entry != nullptr ? entry->owner.data() : nullptr;
}

QAction* CommandRouter::addItem(QMenu& menu, const QString& title, const QString& selector, const QVariant& data,
                                const QKeySequence& key, std::optional<EditorCommand> shownCommand)
{
    QAction* action = menu.addAction(title);
    action->setProperty(kSelectorProperty, selector);
    action->setData(data);
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    if (shownCommand) {
        action->setProperty(kShownCommandProperty, shownCommand->rawValue());
    }
    QPointer<QMenu> held(&menu);
    const bool ownerless = watchedOf(menu) != nullptr && !watchedOf(menu)->hasOwner;
    connect(action, &QAction::triggered, this, [this, action, held, ownerless] {
        if (!held) {
            return;
        }
        QWidget* owner = ownerOf(*held);
        // A bar whose window is gone has nobody to ask.
        if (owner == nullptr && !ownerless) {
            return;
        }
        perform(selectorOf(*action), action->data(), owner);
    });
    return action;
}

CommandRouter::Responder CommandRouter::responderFor(const QString& selector, const QVariant& data,
                                                     QWidget* owner) const
{
    QWidget* window = windowOf(owner);
    if (editSelectors().contains(selector) && textFieldAnswer(focusIn(window), selector)) {
        return Responder::focusWidget;
    }
    if (auto* target = dynamic_cast<MenuCommandTarget*>(window); target && target->menuItemState(selector, data)) {
        return Responder::window;
    }
    if (windowItselfState(window, selector)) {
        return Responder::windowItself;
    }
    if (app_ != nullptr && AppCommands::selectors().contains(selector)) {
        return Responder::application;
    }
    return Responder::none;
}

std::optional<EditorMenuItemState> CommandRouter::stateFor(const QString& selector, const QVariant& data,
                                                           QWidget* owner) const
{
    QWidget* window = windowOf(owner);
    switch (responderFor(selector, data, owner)) {
    case Responder::focusWidget:
        return EditorMenuItemState{*textFieldAnswer(focusIn(window), selector)};
    case Responder::window:
        return dynamic_cast<MenuCommandTarget*>(window)->menuItemState(selector, data);
    case Responder::windowItself:
        return windowItselfState(window, selector);
    case Responder::application:
        return EditorMenuItemState{app_->canPerform(selector)};
    case Responder::none:
        break;
    }
    return std::nullopt;
}

bool CommandRouter::perform(const QString& selector, const QVariant& data, QWidget* owner)
{
    const std::optional<EditorMenuItemState> state = stateFor(selector, data, owner);
    if (!state || !state->enabled) {
        return false;
    }
    QWidget* window = windowOf(owner);
    switch (responderFor(selector, data, owner)) {
    case Responder::focusWidget:
        runInTextField(focusIn(window), selector);
        return true;
    case Responder::window:
        return dynamic_cast<MenuCommandTarget*>(window)->performMenuCommand(selector, data);
    case Responder::windowItself:
        runOnWindow(window, selector);
        return true;
    case Responder::application:
        return app_->perform(selector, data);
    case Responder::none:
        break;
    }
    return false;
}

void CommandRouter::refresh(QMenu& menu, bool keyedOnly)
{
    const Watched* entry = watchedOf(menu);
    if (entry == nullptr || (entry->hasOwner && !entry->owner)) {
        return;
    }
    QWidget* owner = entry->owner.data();
    for (QAction* action : menu.actions()) {
        const QString selector = selectorOf(*action);
        if (selector.isEmpty() || (keyedOnly && action->shortcut().isEmpty())) {
            continue;
        }
        const std::optional<EditorMenuItemState> state = stateFor(selector, action->data(), owner);
        action->setEnabled(state && state->enabled);
        const QString text = action->text();
        QString title = text.section(QLatin1Char('\t'), 0, 0);
        QString key = text.contains(QLatin1Char('\t')) ? text.mid(text.indexOf(QLatin1Char('\t'))) : QString();
        if (state && state->title) {
            title = *state->title;
        }
        if (const QString shown = action->property(kShownCommandProperty).toString(); !shown.isEmpty()) {
            const std::optional<EditorCommand> command = EditorCommand::fromRawValue(shown);
            const std::optional<KeyCombo> combo = command ? ShortcutStore::combo(*command) : std::nullopt;
            key = combo ? QLatin1Char('\t') + combo->display() : QString();
        }
        action->setText(title + key);
        const std::optional<bool> checked = state ? state->isChecked : std::nullopt;
        action->setCheckable(checked.has_value());
        action->setChecked(checked.value_or(false));
    }
}

void CommandRouter::refreshAll(bool keyedOnly)
{
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(), [](const Watched& entry) { return !entry.menu; }),
                   watched_.end());
    // A copy: refreshing may not change the list, but it calls out to the windows.
    const std::vector<Watched> menus = watched_;
    for (const Watched& entry : menus) {
        if (entry.menu) {
            refresh(*entry.menu, keyedOnly);
        }
    }
}

} // namespace vorlen
