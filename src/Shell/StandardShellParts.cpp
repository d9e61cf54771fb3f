#include "Shell/StandardShellParts.h"

#include "Account/AccountPane.h"
#include "Account/SignInWindow.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Assistant/AIAgentPanel.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Inspectors/CaptionsInspector.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/RecordingToolbarController.h"
#include "ScreenshotEditor/ScreenshotEditorWindow.h"
#include "Services/Account/Account.h"
#include "Services/Recorder/RecorderController.h"
#include "Services/Recording/RefreshRateSwitch.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AccountParts.h"
#include "Shell/AppDelegate.h"
#include "Shell/AppRouter.h"
#include "Shell/EditorToolbarClearance.h"
#include "Shell/HotKeys/GlobalHotKeys.h"
#include "Shell/Library/LibraryEditorHooks.h"
#include "Shell/Library/LibraryHooks.h"
#include "Shell/Library/LibraryWindowController.h"
#include "Shell/Links/AppLinks.h"
#include "Shell/Links/UpdateChecker.h"
#include "Shell/Menus/ApplicationMenus.h"
#include "Shell/Menus/ConnectAgentWindow.h"
#include "Shell/Recovery/InterruptedTakesOffer.h"
#include "Shell/SettingsParts.h"
#include "Shell/UsageParts.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace vorlen {

namespace {

// A picker chosen in a menu opens once the menu has left the screen and the windows under it have drawn again:
// opened at once, its picture of the display would hold the closing menu.
constexpr int kAfterMenuMilliseconds = 250;

void afterMenuCloses(const std::shared_ptr<DesktopRecorder>& recorder, std::function<void(DesktopRecorder&)> work)
{
    QTimer::singleShot(kAfterMenuMilliseconds, recorder.get(),
                       [weak = std::weak_ptr<DesktopRecorder>(recorder), work = std::move(work)] {
                           if (const std::shared_ptr<DesktopRecorder> alive = weak.lock()) {
                               work(*alive);
                           }
                       });
}

MenuLinks menuLinks(const AppLinks& links)
{
    const AppLinkSettings& settings = links.settings();
    const auto text = [](const std::optional<QUrl>& url) { return url ? url->toString() : QString(); };
    return MenuLinks{settings.updateFeedURL, settings.feedbackEmail, settings.supportEmail,   settings.roadmapURL,
                     settings.website,       text(links.xURL()),     text(links.threadsURL())};
}

// What every part of the shell may call on: the dialogs, the outside links and the update check.
std::shared_ptr<AppLinks> linksTellingThrough(const std::shared_ptr<QtEditorDialogs>& dialogs)
{
    auto links = std::make_shared<AppLinks>();
    links->setUnanswered([weak = std::weak_ptr<QtEditorDialogs>(dialogs)](const QUrl& url) {
        if (const std::shared_ptr<QtEditorDialogs> shown = weak.lock()) {
            const auto [title, text] = AppLinks::unansweredText(url);
            shown->alert(title, text);
        }
    });
    return links;
}

struct ShellServices {
    std::shared_ptr<QtEditorDialogs> dialogs = std::make_shared<QtEditorDialogs>();
    std::shared_ptr<AppLinks> links = linksTellingThrough(dialogs);
    std::shared_ptr<UpdateChecker> updates = std::make_shared<UpdateChecker>(*dialogs);
};

// The hot keys and the settings window are made after the recorder that answers the keys; the recorder's hooks
// find them here when they run.
struct MadeAfterRecorder {
    std::weak_ptr<GlobalHotKeys> hotKeys;
    std::weak_ptr<SettingsWindowController> settings;
};

// Whether the application's tray icon shows: the preferences ask for it and the desktop has a tray.
bool showsTrayIcon()
{
    return AppDelegate::wantsStatusItem(Prefs::value(Prefs::showInMenuBar), Prefs::value(Prefs::showInDock)) &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

// The recorder's ways into the application: a saved take opens in the editor; the toolbar reaches the import
// panel, the projects folder and the settings window; a take reloads the hot keys and writes the usage log.
DesktopRecorderHooks recorderHooks(AppRouter& router, const std::shared_ptr<QtEditorDialogs>& dialogs,
                                   const std::shared_ptr<MadeAfterRecorder>& later)
{
    DesktopRecorderHooks hooks;
    hooks.showSettings = [later](const QString& pane) {
        if (const std::shared_ptr<SettingsWindowController> settings = later->settings.lock()) {
            settings->show(pane);
        }
    };
    hooks.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    hooks.openPanel = [&router] { router.openPanel(); };
    hooks.openProjectsFolder = [dialogs] {
        const QString folder = Prefs::projectsFolder();
        revealInFileManager(folder, qApp, [dialogs, folder](const QString& reason) {
            dialogs->alert(QStringLiteral("Couldn't show the projects folder"),
                           reason + QStringLiteral("\n\nThe projects are in %1").arg(folder));
        });
    };
    hooks.reloadHotKeys = [later] {
        if (const std::shared_ptr<GlobalHotKeys> hotKeys = later->hotKeys.lock()) {
            hotKeys->reload();
        }
    };
    hooks.hasStopHotKey = [later] {
        const std::shared_ptr<GlobalHotKeys> hotKeys = later->hotKeys.lock();
        return hotKeys != nullptr && hotKeys->hasCommand(GlobalCommand::stopRecording);
    };
    hooks.showsTrayIcon = showsTrayIcon;
    hooks.showLibrary = [] { LibraryWindowController::showLibrary(); };
    hooks.quit = [] { QCoreApplication::quit(); };
    // Without a tray icon a process with no window could not be reached: the library stays up.
    hooks.toolbarClosed = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool anyShown = std::any_of(windows.begin(), windows.end(), [](const QWidget* widget) {
            return widget->isVisible() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip;
        });
        if (!showsTrayIcon() && !anyShown) {
            LibraryWindowController::showLibrary();
        }
    };
    hooks.recordUsage = [](const QString& kind, const JSONValue& properties) {
        if (const JSONValue::Object* values = properties.objectValue()) {
            Usage::record(kind, *values);
        }
    };
    return hooks;
}

// The recorder's toolbar is the application's front while no editor is open; the launch shows it, asks it whether a
// take runs and has it save one before the end.
void useRecorder(AppShellParts& parts, AppRouter& router, const std::shared_ptr<DesktopRecorder>& recorder)
{
    // A take whose save failed is kept: it is offered for recovery at once, and at the next launch if declined.
    recorder->controller().onTakeKept = [&router](const QString& workFolder) {
        InterruptedTakesOffer::offerKept(workFolder, [&router](const QString& bundle) { router.openEditor(bundle); });
    };
    parts.showRecorderToolbar = [recorder] { recorder->controller().showToolbar(); };
    // The toolbar floats over every window; the editors make room for it.
    auto* clearance = new EditorToolbarClearance(
        [weakRecorder = std::weak_ptr<DesktopRecorder>(recorder)] {
            const std::shared_ptr<DesktopRecorder> alive = weakRecorder.lock();
            return alive ? alive->toolbar().barGeometry() : QRect();
        },
        qApp);
    recorder->toolbar().onShown = [clearance = QPointer<EditorToolbarClearance>(clearance)] {
        if (clearance) {
            clearance->clearEditors();
        }
    };
    parts.isRecording = [recorder] { return recorder->controller().isRecording(); };
    parts.finishTakeBeforeQuit = [recorder](std::function<void()> done) {
        recorder->controller().finishTakeBeforeQuit(std::move(done));
    };
    parts.finishTakeNow = [recorder] { recorder->controller().finishTakeNow(); };
    // Usage statistics while signed in: started and stopped by the launch through the account hooks.
    installUsage(
        parts.account, router, [recorder] { return recorder->controller().isRecording(); }, accountUsageLink());
}

// The library of projects, reached from the menus, the tray and the toolbar.
LibraryWindowController& installLibrary(AppRouter& router, const std::shared_ptr<DesktopRecorder>& recorder,
                                        const std::shared_ptr<QtEditorDialogs>& dialogs)
{
    LibraryHooks hooks;
    hooks.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    hooks.importFiles = [&router] { router.openPanel(); };
    // The library outlives the shell's parts, so it holds the recorder weakly.
    hooks.newRecording = [weakRecorder = std::weak_ptr<DesktopRecorder>(recorder)] {
        if (const std::shared_ptr<DesktopRecorder> recorder = weakRecorder.lock()) {
            recorder->controller().showToolbar();
        }
    };
    useEditorWindows(hooks, [&router](const QString& bundle) { return router.editorFor(bundle); });
    return LibraryWindowController::install(std::move(hooks), dialogs);
}

// X11 key grabs, or on Wayland the desktop's global shortcuts portal where it has one.
std::shared_ptr<GlobalHotKeys> recorderHotKeys(const std::shared_ptr<DesktopRecorder>& recorder)
{
    GlobalHotKeyHooks hooks;
    hooks.showToolbar = [recorder] { recorder->controller().showToolbar(); };
    hooks.perform = [recorder](GlobalCommand command) { recorder->controller().perform(command); };
    hooks.isRecording = [recorder] { return recorder->controller().isRecording(); };
    return GlobalHotKeys::forDesktop(std::move(hooks));
}

// One settings window for the process, made on its first showing; its keyboard pane follows the hot keys.
std::shared_ptr<SettingsWindowController> settingsWindow(const ShellServices& services,
                                                         const std::shared_ptr<GlobalHotKeys>& hotKeys,
                                                         const std::shared_ptr<DesktopRecorder>& recorder)
{
    SettingsHooks hooks = shellSettingsHooks(
        hotKeys, services.links, [updates = services.updates, dialogs = services.dialogs] { updates->check(); });
    hooks.accountPane = [recorder] {
        return new AccountPane(Account::shared(),
                               accountPaneHooks([recorder] { return recorder->controller().isRecording(); }));
    };
    auto settings = std::make_shared<SettingsWindowController>(std::move(hooks));
    QObject::connect(hotKeys.get(), &GlobalHotKeys::changed, settings.get(), &SettingsWindowController::hotKeysChanged);
    return settings;
}

// The shell's, the export sheet's, the captions inspector's and the agent panel's ways to the settings window.
void installSettingsOpeners(AppShellParts& parts, const std::shared_ptr<SettingsWindowController>& settings)
{
    parts.showSettings = [settings](const QString& pane) { settings->show(pane); };
    // show() never selects this pane by name: the link sets the window's selection itself.
    parts.showEnterpriseSettings = [settings] {
        settings->navigation().setPane(SettingsPane::enterprise);
        settings->show();
    };
    ExportSheet::setSettingsOpener(
        [weakSettings = std::weak_ptr<SettingsWindowController>(settings)](const QString& pane) {
            if (const std::shared_ptr<SettingsWindowController> settings = weakSettings.lock()) {
                settings->show(pane);
            }
        });
    CaptionsInspector::setSettingsOpener(
        [weakSettings = std::weak_ptr<SettingsWindowController>(settings)](const QString& pane) {
            if (const std::shared_ptr<SettingsWindowController> settings = weakSettings.lock()) {
                settings->show(pane);
            }
        });
    // The agent panel's settings buttons: the Captions pane on the page of the language model and its key.
    AIAgentPanel::setSettingsOpener([weakSettings = std::weak_ptr<SettingsWindowController>(settings)] {
        if (const std::shared_ptr<SettingsWindowController> settings = weakSettings.lock()) {
            settings->show(QStringLiteral("captions"));
            settings->navigation().setCaptionsTab(CaptionsTab::textModel);
        }
    });
}

// What the recorder does for the menus' and the tray's items.
void addRecorderTargets(AppCommandTargets& targets, const std::shared_ptr<DesktopRecorder>& recorder)
{
    targets.showRecorder = [recorder] { recorder->controller().showToolbar(); };
    targets.selectRecordMode = [recorder](RecordMode mode) {
        const ToolbarModel::Mode toolbarMode = mode == RecordMode::display  ? ToolbarModel::Mode::display
                                               : mode == RecordMode::window ? ToolbarModel::Mode::window
                                                                            : ToolbarModel::Mode::area;
        afterMenuCloses(recorder,
                        [toolbarMode](DesktopRecorder& alive) { alive.controller().selectMode(toolbarMode); });
    };
    // The pill's stop is the only one that may ask first.
    targets.stopRecording = [recorder] { recorder->controller().stopRecording(false); };
    targets.pauseResumeRecording = [recorder] { recorder->controller().togglePause(); };
    targets.takeScreenshot = [recorder] {
        afterMenuCloses(recorder,
                        [](DesktopRecorder& alive) { alive.controller().captureScreenshot(ScreenshotMode::area); });
    };
    targets.showTeleprompter = [recorder] { recorder->showTeleprompter(); };
    targets.editLastScreenshot = [recorder] { recorder->editLastScreenshot(); };
    targets.hasLastScreenshot = [recorder] { return recorder->hasLastScreenshot(); };
}

// What the outside links and the update check do for the help items.
void addLinkTargets(AppCommandTargets& targets, const ShellServices& services)
{
    // The checker answers through the dialogs it was made with: both stay alive with the hook.
    targets.checkForUpdates = [updates = services.updates, dialogs = services.dialogs] { updates->check(); };
    targets.sendFeedback = [links = services.links] { links->sendFeedback(); };
    targets.contactSupport = [links = services.links] { links->contactSupport(); };
    targets.openRoadmap = [links = services.links] { links->openRoadmap(); };
    targets.followOnX = [links = services.links] { links->followOnX(); };
    targets.followOnThreads = [links = services.links] { links->followOnThreads(); };
}

// What the windows do for the rest of the items.
void addWindowTargets(AppCommandTargets& targets, AppRouter& router, const AppShellParts& parts)
{
    targets.showLibrary = parts.showLibrary;
    targets.showSettings = parts.showSettings;
    targets.open = [&router](const QString& path) { router.open(path); };
    targets.openPanel = [&router] { router.openPanel(); };
    targets.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    targets.showScreenshotEditor = [](const QImage& image, const QString& file) {
        ScreenshotEditorWindow::show(image, file);
    };
    auto connectAgent = std::make_shared<ConnectAgentWindow>();
    targets.showConnectAgent = [connectAgent] { connectAgent->show(); };
}

// The menu bar of every window, the library's included, and the tray's menu over the application's commands.
void installMenus(AppShellParts& parts, AppCommandTargets targets, const ShellServices& services,
                  LibraryWindowController& library, const std::shared_ptr<DesktopRecorder>& recorder)
{
    auto menus = std::make_shared<ApplicationMenus>(std::move(targets), menuLinks(*services.links), services.dialogs);
    parts.installMenuBar = [menus](QMainWindow& window) { menus->install(window); };
    menus->install(library);
    // Bars belong to windows here, and every window of the started application gets the full one as it is made:
    // the launch's choice is the sign-in window's, which wears the reduced bar while someone must sign in.
    parts.installMainMenu = [weakMenus = std::weak_ptr<ApplicationMenus>(menus)](bool signInOnly) {
        SignInWindow::shared().makeMenuBar = nullptr;
        if (signInOnly) {
            SignInWindow::shared().makeMenuBar = [weakMenus](QWidget& window) -> QMenuBar* {
                const std::shared_ptr<ApplicationMenus> alive = weakMenus.lock();
                return alive ? alive->signInMenu(window) : nullptr;
            };
        }
    };
    parts.statusMenu = [menus, recorder] {
        return menus->statusMenu([recorder] { return recorder->controller().state(); });
    };
}

// What the launch does first and last: a display mode a broken take left switched goes back, and takes a stopped
// program left unsaved are offered.
void installLaunchRepairs(AppShellParts& parts, AppRouter& router)
{
    parts.restoreLeftoverDisplayMode = [] {
        if (Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open(QString())) {
            (void)RefreshRateMatcher::restoreLeftover(**modes);
        }
    };
    parts.offerInterruptedTakes = [&router] {
        InterruptedTakesOffer::offer(Prefs::projectsFolder(),
                                     [&router](const QString& bundle) { router.openEditor(bundle); });
    };
}

} // namespace

AppShellParts standardShellParts(AppRouter& router)
{
    const ShellServices services;
    AppShellParts parts;
    parts.dialogs = services.dialogs;

    auto later = std::make_shared<MadeAfterRecorder>();
    auto recorder = std::make_shared<DesktopRecorder>(recorderHooks(router, services.dialogs, later));
    useRecorder(parts, router, recorder);
    LibraryWindowController& library = installLibrary(router, recorder, services.dialogs);
    parts.showLibrary = [] { LibraryWindowController::showLibrary(); };

    const std::shared_ptr<GlobalHotKeys> hotKeys = recorderHotKeys(recorder);
    later->hotKeys = hotKeys;
    const std::shared_ptr<SettingsWindowController> settings = settingsWindow(services, hotKeys, recorder);
    later->settings = settings;
    installSettingsOpeners(parts, settings);
    auto notice =
        std::make_shared<HotKeyProblemNotice>([settings] { settings->show(QStringLiteral("keyboard.global")); });

    AppCommandTargets targets;
    addRecorderTargets(targets, recorder);
    addWindowTargets(targets, router, parts);
    addLinkTargets(targets, services);
    installMenus(parts, std::move(targets), services, library, recorder);

    parts.reloadHotKeys = [hotKeys, notice] {
        hotKeys->reload();
        notice->check(*hotKeys);
    };
    // The sign-in gate and the session; usage sampling is filled by useRecorder().
    fillAccountHooks(parts.account, services.links->settings().privacyURL);
    installLaunchRepairs(parts, router);
    return parts;
}

} // namespace vorlen
