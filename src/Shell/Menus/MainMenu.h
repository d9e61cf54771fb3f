#pragma once

#include "Services/Recorder/RecorderController.h"

#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace vorlen {

class CommandRouter;

// The outside links the application menu offers, as configured; a row whose link is empty is left out.
struct MenuLinks {
    QString updateFeedURL;
    QString feedbackEmail;
    QString supportEmail;
    QString roadmapURL;
    QString websiteURL;
    // The profile pages, empty when no handle is configured.
    QString xURL;
    QString threadsURL;
    bool operator==(const MenuLinks&) const = default;
};

// The application's menus: the bar every top-level window carries (the full one, or the reduced one while the
// user must sign in) and the tray's menu. Every item sends a selector through the CommandRouter, which enables it
// only while someone answers it. Keys are fixed, with Ctrl for the other platform's Command; an item the editor
// window also runs from its keyboard shows that key (the user's shortcut) without registering it. The link rows
// are decided when the bar is built; the recent projects, looks and the window list are filled as they open.
// Thread: main thread only.
namespace MainMenu {

// The full bar for `owner`: Vorlen, File, Edit, View, Record, Window and Help. For an editor window (a
// MenuCommandTarget) it also holds the editor's commands: their Edit and View items and the Playback, Timeline
// and Markers menus after View.
QMenuBar* build(QWidget& owner, CommandRouter& router, const MenuLinks& links);
// Gives `window` the full bar, replacing any it had. The hook EditorPanels::installMenuBar takes.
void install(QMainWindow& window, CommandRouter& router, const MenuLinks& links);
// The reduced bar while the user must sign in: Vorlen (About, Quit) and Edit (Cut, Copy, Paste, Select All).
QMenuBar* signInMenu(QWidget& owner, CommandRouter& router);
// The tray's menu. Its recording rows follow `recorderState` as the menu opens (hidden when it is unset); call
// StatusMenuUpdater::update() on it when the recorder's state changes as well.
QMenu* statusMenu(CommandRouter& router, std::function<RecorderController::State()> recorderState);

QMenu* appMenu(CommandRouter& router, QWidget& owner, const MenuLinks& links, QWidget* parent);
QMenu* fileMenu(CommandRouter& router, QWidget& owner, QWidget* parent);
QMenu* editMenu(CommandRouter& router, QWidget& owner, QWidget* parent);
QMenu* viewMenu(CommandRouter& router, QWidget& owner, QWidget* parent);
QMenu* recordMenu(CommandRouter& router, QWidget& owner, QWidget* parent);
QMenu* windowMenu(CommandRouter& router, QWidget& owner, QWidget* parent);
QMenu* helpMenu(CommandRouter& router, QWidget& owner, QWidget* parent);

// The symbol name an item was built with ("" for none).
QString symbolOf(const QAction& action);

} // namespace MainMenu

} // namespace vorlen
