#pragma once

#include "Services/Recorder/RecorderController.h"
#include "Shell/Menus/AppCommands.h"
#include "Shell/Menus/MainMenu.h"

#include <functional>
#include <memory>

class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace vorlen {

class CommandRouter;
class EditorDialogs;

// The application's commands and the router of its menus, made once per process: the one place the launch code
// asks for a window's menu bar or the tray's menu. Set more of targets() as the parts they forward to start, then
// call router().refreshAll() so the items' keys work before their menus next open.
// Thread: main thread only. Lives as long as the windows whose bars it made.
class ApplicationMenus {
public:
    // `dialogs` null: the application-modal Qt dialogs. `link` unset: CommandLineLink::standard().
    ApplicationMenus(AppCommandTargets targets, MenuLinks links, std::shared_ptr<EditorDialogs> dialogs = nullptr,
                     std::optional<CommandLineLink> link = std::nullopt);
    ~ApplicationMenus();
    ApplicationMenus(const ApplicationMenus&) = delete;
    ApplicationMenus& operator=(const ApplicationMenus&) = delete;

    AppCommandTargets& targets() { return commands_->targets(); }
    AppCommands& commands() { return *commands_; }
    CommandRouter& router() { return *router_; }

    // Gives `window` the full menu bar.
    void install(QMainWindow& window);
    // The reduced bar of a window shown while the user must sign in; `window` takes it.
    QMenuBar* signInMenu(QWidget& window);
    // For EditorPanels::installMenuBar; holds this object weakly in spirit: call only while it lives.
    std::function<void(QMainWindow& window)> installer();
    // The tray's menu; see MainMenu::statusMenu.
    QMenu* statusMenu(std::function<RecorderController::State()> recorderState);

private:
    MenuLinks links_;
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<CommandRouter> router_;
};

} // namespace vorlen
