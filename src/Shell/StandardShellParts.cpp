#include "Shell/StandardShellParts.h"

#include "Account/AccountPane.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Assistant/AIAgentPanel.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Inspectors/CaptionsInspector.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Recorder/DesktopRecorder.h"
#include "ScreenshotEditor/ScreenshotEditorWindow.h"
#include "Services/Account/Account.h"
#include "Services/Recorder/RecorderController.h"
#include "Services/Recording/RefreshRateSwitch.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AccountParts.h"
#include "Shell/AppRouter.h"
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
#include <QTimer>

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

} // namespace

AppShellParts standardShellParts(AppRouter& router)
{
    auto dialogs = std::make_shared<QtEditorDialogs>();
    auto links = std::make_shared<AppLinks>();
    auto updates = std::make_shared<UpdateChecker>(*dialogs);

    AppShellParts parts;
    parts.dialogs = dialogs;

    // The recorder: its toolbar is the application's front while no editor is open; a saved take opens in the
    // editor. The hot keys and the settings window are made below, after the recorder that answers the keys.
    auto hotKeySlot = std::make_shared<std::weak_ptr<GlobalHotKeys>>();
    auto settingsSlot = std::make_shared<std::weak_ptr<SettingsWindowController>>();
    DesktopRecorderHooks recorderHooks;
    recorderHooks.showSettings = [settingsSlot](const QString& pane) {
        if (const std::shared_ptr<SettingsWindowController> settings = settingsSlot->lock()) {
            settings->show(pane);
        }
    };
    recorderHooks.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    recorderHooks.openPanel = [&router] { router.openPanel(); };
    recorderHooks.openProjectsFolder = [dialogs] {
        const QString folder = Prefs::projectsFolder();
        revealInFileManager(folder, qApp, [dialogs, folder](const QString& reason) {
            dialogs->alert(QStringLiteral("Couldn't show the projects folder"),
                           reason + QStringLiteral("\n\nThe projects are in %1").arg(folder));
        });
    };
    recorderHooks.reloadHotKeys = [hotKeySlot] {
        if (const std::shared_ptr<GlobalHotKeys> hotKeys = hotKeySlot->lock()) {
            hotKeys->reload();
        }
    };
    recorderHooks.hasStopHotKey = [hotKeySlot] {
        const std::shared_ptr<GlobalHotKeys> hotKeys = hotKeySlot->lock();
        return hotKeys != nullptr && hotKeys->hasCommand(GlobalCommand::stopRecording);
    };
    recorderHooks.recordUsage = [](const QString& kind, const JSONValue& properties) {
        if (const JSONValue::Object* values = properties.objectValue()) {
            Usage::record(kind, *values);
        }
    };
    auto recorder = std::make_shared<DesktopRecorder>(std::move(recorderHooks));
    // A take whose save failed is kept: it is offered for recovery at once, and at the next launch if declined.
    recorder->controller().onTakeKept = [&router](const QString& workFolder) {
        InterruptedTakesOffer::offerKept(workFolder, [&router](const QString& bundle) { router.openEditor(bundle); });
    };
    parts.showRecorderToolbar = [recorder] { recorder->controller().showToolbar(); };
    parts.isRecording = [recorder] { return recorder->controller().isRecording(); };
    parts.finishTakeBeforeQuit = [recorder](std::function<void()> done) {
        recorder->controller().finishTakeBeforeQuit(std::move(done));
    };
    // Usage statistics while signed in: started and stopped by the launch through the account hooks.
    installUsage(
        parts.account, router, [recorder] { return recorder->controller().isRecording(); }, accountUsageLink());

    // The library of projects, reached from the menus, the tray and the toolbar.
    LibraryHooks libraryHooks;
    libraryHooks.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    libraryHooks.importFiles = [&router] { router.openPanel(); };
    // The library outlives the shell's parts, so it holds the recorder weakly.
    libraryHooks.newRecording = [weakRecorder = std::weak_ptr<DesktopRecorder>(recorder)] {
        if (const std::shared_ptr<DesktopRecorder> recorder = weakRecorder.lock()) {
            recorder->controller().showToolbar();
        }
    };
    useEditorWindows(libraryHooks, [&router](const QString& bundle) { return router.editorFor(bundle); });
    LibraryWindowController& library = LibraryWindowController::install(std::move(libraryHooks), dialogs);
    const std::function<void()> showLibrary = [] { LibraryWindowController::showLibrary(); };
    parts.showLibrary = showLibrary;

    GlobalHotKeyHooks hotKeyHooks;
    hotKeyHooks.showToolbar = [recorder] { recorder->controller().showToolbar(); };
    hotKeyHooks.perform = [recorder](GlobalCommand command) { recorder->controller().perform(command); };
    hotKeyHooks.isRecording = [recorder] { return recorder->controller().isRecording(); };
    // X11 key grabs, or on Wayland the desktop's global shortcuts portal where it has one.
    std::shared_ptr<GlobalHotKeys> hotKeys = GlobalHotKeys::forDesktop(std::move(hotKeyHooks));
    *hotKeySlot = hotKeys;

    // One settings window for the process, made on its first showing.
    SettingsHooks settingsHooks = shellSettingsHooks(hotKeys, links, [updates, dialogs] { updates->check(); });
    settingsHooks.accountPane = [recorder] {
        return new AccountPane(Account::shared(),
                               accountPaneHooks([recorder] { return recorder->controller().isRecording(); }));
    };
    auto settings = std::make_shared<SettingsWindowController>(std::move(settingsHooks));
    QObject::connect(hotKeys.get(), &GlobalHotKeys::changed, settings.get(), &SettingsWindowController::hotKeysChanged);
    *settingsSlot = settings;
    const std::function<void(const QString&)> showSettings = [settings](const QString& pane) { settings->show(pane); };
    parts.showSettings = showSettings;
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
    auto notice =
        std::make_shared<HotKeyProblemNotice>([settings] { settings->show(QStringLiteral("keyboard.global")); });

    AppCommandTargets targets;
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
    targets.showLibrary = showLibrary;
    targets.showSettings = showSettings;
    targets.open = [&router](const QString& path) { router.open(path); };
    targets.openPanel = [&router] { router.openPanel(); };
    targets.openEditor = [&router](const QString& bundle) { router.openEditor(bundle); };
    targets.showScreenshotEditor = [](const QImage& image, const QString& file) {
        ScreenshotEditorWindow::show(image, file);
    };
    // The checker answers through the dialogs it was made with: both stay alive with the hook.
    targets.checkForUpdates = [updates, dialogs] { updates->check(); };
    targets.sendFeedback = [links] { links->sendFeedback(); };
    targets.contactSupport = [links] { links->contactSupport(); };
    targets.openRoadmap = [links] { links->openRoadmap(); };
    targets.followOnX = [links] { links->followOnX(); };
    targets.followOnThreads = [links] { links->followOnThreads(); };
    auto connectAgent = std::make_shared<ConnectAgentWindow>();
    targets.showConnectAgent = [connectAgent] { connectAgent->show(); };
    auto menus = std::make_shared<ApplicationMenus>(std::move(targets), menuLinks(*links), dialogs);

    parts.installMenuBar = [menus](QMainWindow& window) { menus->install(window); };
    menus->install(library);
    parts.statusMenu = [menus, recorder] {
        return menus->statusMenu([recorder] { return recorder->controller().state(); });
    };

    parts.reloadHotKeys = [hotKeys, notice] {
        hotKeys->reload();
        notice->check(*hotKeys);
    };
    // The sign-in gate and the session; usage sampling is filled elsewhere.
    fillAccountHooks(parts.account, links->settings().privacyURL);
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
