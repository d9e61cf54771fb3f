#include "Shell/StandardShellParts.h"

#include "Core/Settings/Prefs.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Desktop/X11HotKeyGrab.h"
#include "Services/Recorder/RecorderController.h"
#include "Services/Recording/RefreshRateSwitch.h"
#include "Shell/AppRouter.h"
#include "Shell/HotKeys/GlobalHotKeys.h"
#include "Shell/Library/LibraryEditorHooks.h"
#include "Shell/Library/LibraryHooks.h"
#include "Shell/Library/LibraryWindowController.h"
#include "Shell/Links/AppLinks.h"
#include "Shell/Links/UpdateChecker.h"
#include "Shell/Menus/ApplicationMenus.h"
#include "Shell/Recovery/InterruptedTakesOffer.h"

#include <QMainWindow>
#include <QMenu>

#include <memory>

namespace vorlen {

namespace {

MenuLinks menuLinks(const AppLinks& links)
{
    const AppLinkSettings& settings = links.settings();
    const auto text = [](const std::optional<QUrl>& url) { return url ? url->toString() : QString(); };
    return MenuLinks{settings.updateFeedURL, settings.feedbackEmail, settings.supportEmail,   settings.roadmapURL,
                     settings.website,       text(links.xURL()),     text(links.threadsURL())};
}

} // namespace

AppShellParts standardShellParts(AppRouter& router)
{
    auto dialogs = std::make_shared<QtEditorDialogs>();
    auto links = std::make_shared<AppLinks>();
    auto updates = std::make_shared<UpdateChecker>(*dialogs);

    AppShellParts parts;
    parts.dialogs = dialogs;

    // The library: the application's main window while the recording toolbar does not exist.
    LibraryHooks libraryHooks;
    libraryHooks.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    libraryHooks.importFiles = [&router] { router.openPanel(); };
    useEditorWindows(libraryHooks, [&router](const QString& bundle) { return router.editorFor(bundle); });
    LibraryWindowController& library = LibraryWindowController::install(std::move(libraryHooks), dialogs);
    const std::function<void()> showLibrary = [] { LibraryWindowController::showLibrary(); };
    parts.showLibrary = showLibrary;

    AppCommandTargets targets;
    targets.showLibrary = showLibrary;
    targets.open = [&router](const QString& path) { router.open(path); };
    targets.openPanel = [&router] { router.openPanel(); };
    targets.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    // The checker answers through the dialogs it was made with: both stay alive with the hook.
    targets.checkForUpdates = [updates, dialogs] { updates->check(); };
    targets.sendFeedback = [links] { links->sendFeedback(); };
    targets.contactSupport = [links] { links->contactSupport(); };
    targets.openRoadmap = [links] { links->openRoadmap(); };
    targets.followOnX = [links] { links->followOnX(); };
    targets.followOnThreads = [links] { links->followOnThreads(); };
    auto menus = std::make_shared<ApplicationMenus>(std::move(targets), menuLinks(*links), dialogs);

    parts.installMenuBar = [menus](QMainWindow& window) { menus->install(window); };
    menus->install(library);
    // No recorder runs yet, so the tray shows the idle rows.
    parts.statusMenu = [menus] { return menus->statusMenu([] { return RecorderController::State::idle; }); };

    // The hot keys that show the recording toolbar bring up the main window while the toolbar does not exist.
    GlobalHotKeyHooks hotKeyHooks;
    hotKeyHooks.showToolbar = showLibrary;
    auto hotKeys = std::make_shared<GlobalHotKeys>(GlobalHotKeys::openDesktopGrab(), std::move(hotKeyHooks));
    parts.reloadHotKeys = [hotKeys] { hotKeys->reload(); };
    parts.restoreLeftoverDisplayMode = [] {
        if (Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open(QString())) {
            (void)RefreshRateMatcher::restoreLeftover(**modes);
        }
    };
    parts.offerInterruptedTakes = [&router] {
        InterruptedTakesOffer::offer(Prefs::projectsFolder(),
                                     [&router](const QString& bundle) { router.openEditor(bundle); });
    };
    return parts;
}

} // namespace vorlen
