#include "Shell/Menus/ApplicationMenus.h"

#include "Editor/Window/QtEditorDialogs.h"
#include "Shell/Menus/CommandRouter.h"

#include <QMainWindow>

namespace vorlen {

ApplicationMenus::ApplicationMenus(AppCommandTargets targets, MenuLinks links, std::shared_ptr<EditorDialogs> dialogs,
                                   std::optional<CommandLineLink> link)
    : links_(std::move(links)),
      commands_(std::make_unique<AppCommands>(std::move(targets),
                                              dialogs ? std::move(dialogs) : std::make_shared<QtEditorDialogs>(),
                                              link ? std::move(*link) : CommandLineLink::standard())),
      router_(std::make_unique<CommandRouter>(commands_.get()))
{
}

ApplicationMenus::~ApplicationMenus() = default;

void ApplicationMenus::install(QMainWindow& window)
{
    MainMenu::install(window, *router_, links_);
}

QMenuBar* ApplicationMenus::signInMenu(QWidget& window)
{
    QMenuBar* bar = MainMenu::signInMenu(window, *router_);
    // Its keys (Ctrl+Q) work before its menus open, as the full bar's do.
    router_->refreshAll(true);
    return bar;
}

std::function<void(QMainWindow& window)> ApplicationMenus::installer()
{
    return [this](QMainWindow& window) { install(window); };
}

QMenu* ApplicationMenus::statusMenu(std::function<RecorderController::State()> recorderState)
{
    return MainMenu::statusMenu(*router_, std::move(recorderState));
}

} // namespace vorlen
