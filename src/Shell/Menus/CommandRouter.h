#pragma once

#include "Core/Input/EditorCommand.h"
#include "Editor/Model/EditorMenuActions.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace vorlen {

class AppCommands;

// Sends the menus' items to whoever answers them, and enables only items someone answers. Each item carries a
// selector name ("copy:", "saveProject:", "newRecording:") and data; it is offered, in order, to
//   1. the focused text field of the bar's window, for the standard edit selectors (cut, copy, paste, paste as
//      plain text, delete, select all; undo and redo only while the field has typing to take back or redo),
//   2. the bar's window when it is a MenuCommandTarget (the editor window),
//   3. the bar's window itself for the window selectors (close, minimise, zoom, full screen),
//   4. the application's commands.
// A menu without a window (the tray's) asks the active window instead. Items are validated each time their menu
// opens and whenever the focus or the active window changes, so a shortcut is never left enabled for an action
// that nobody would run. Items tied to an editor command show the key the editor window runs for it (the user's
// shortcut) as text, without registering it: the window's own key handling runs those keys.
// Thread: main thread only.
class CommandRouter : public QObject {
    Q_OBJECT
public:
    // `app` may be null (no application commands) and must outlive this router otherwise.
    explicit CommandRouter(AppCommands* app, QObject* parent = nullptr);

    enum class Responder { none, focusWidget, window, windowItself, application };

    static const QStringList& editSelectors();
    static const QStringList& windowSelectors();

    // A new menu whose items this router validates when it opens; `owner` is the window whose bar holds it
    // (nullptr for the tray).
    QMenu* newMenu(const QString& title, QWidget* owner, QWidget* parent = nullptr);
    // Validates `menu`'s items as newMenu() does, for a menu made elsewhere.
    void watch(QMenu& menu, QWidget* owner);
    // Appends an item sending `selector` with `data`. `key` is registered as its shortcut; `shownCommand` puts
    // that editor command's current key after the title instead.
    QAction* addItem(QMenu& menu, const QString& title, const QString& selector, const QVariant& data = {},
                     const QKeySequence& key = {}, std::optional<EditorCommand> shownCommand = std::nullopt);

    // Who would answer the item now, and how it would show.
    Responder responderFor(const QString& selector, const QVariant& data, QWidget* owner) const;
    std::optional<EditorMenuItemState> stateFor(const QString& selector, const QVariant& data, QWidget* owner) const;
    // Runs it; false when nobody answers it.
    bool perform(const QString& selector, const QVariant& data, QWidget* owner);

    // Validates the items of `menu` (not of its submenus); with `keyedOnly`, only those with a registered key.
    void refresh(QMenu& menu, bool keyedOnly = false);
    // Validates the items of every watched menu (with `keyedOnly`, as above: what a focus change can make stale
    // without a menu opening).
    void refreshAll(bool keyedOnly = false);

    static QString selectorOf(const QAction& action);

private:
    struct Watched {
        QPointer<QMenu> menu;
        QPointer<QWidget> owner;
        bool hasOwner = false;
    };
    const Watched* watchedOf(const QMenu& menu) const;
    QWidget* ownerOf(const QMenu& menu) const;

    AppCommands* app_;
    std::vector<Watched> watched_;
};

} // namespace vorlen
