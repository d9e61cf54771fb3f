#pragma once

#include "Base/JSONValue.h"
#include "Editor/Window/EditorApplication.h"
#include "Platform/Ipc/SingleInstance.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QMenu;
class QSystemTrayIcon;

namespace vorlen {

class AppRouter;
class EditorDialogs;

// The signed-in user of a session, as the launch needs it.
struct AppSession {
    QString userID;
    // The sign-in provider; none for an e-mail sign-in.
    std::optional<QString> provider;
};

// The account's side of the launch (sign-in gate, usage sampling, the session ending elsewhere). Every member may
// be empty: without an account everything starts at once and usage is never sampled.
struct AppAccountHooks {
    // True when accounts are configured and no session is stored.
    std::function<bool()> needsSignIn;
    // Shows the sign-in window (or brings it forward) and calls back with the new session once signed in.
    std::function<void(std::function<void(const AppSession& session)> onSignedIn)> showSignIn;
    // Brings the sign-in window forward.
    std::function<void()> raiseSignIn;
    // A sign-in link that arrived before the start: to the sign-in window's model, or kept until it exists.
    std::function<void(const QString& link)> deliverSignInLink;
    // The stored session; none when there is none.
    std::function<std::optional<AppSession>()> session;
    std::function<void(const AppSession& session)> startUsage;
    std::function<void()> stopUsage;
    std::function<void(const QString& kind, const JSONValue::Object& properties)> recordUsage;
    // Sets what the account calls when the stored session ends elsewhere.
    std::function<void(std::function<void()> handler)> setSessionEndedHandler;
};

// What the application starts besides its windows; the services of other parts of the program come in through
// these, and any that is empty is skipped.
struct AppShellParts {
    // The tray's menu. Without it a small one: Library, Open Project…, Quit Vorlen. Made once; owned by the shell.
    std::function<QMenu*()> statusMenu;
    // Gives each new top-level window (every editor window included) its menu bar.
    std::function<void(QMainWindow& window)> installMenuBar;
    // The main menu from now on: the reduced one while sign-in is needed (true), else the full one.
    std::function<void(bool signInOnly)> installMainMenu;
    // Shows the library window. Without it, showing the library asks for a project folder.
    std::function<void()> showLibrary;
    // (Re)registers the global hot keys.
    std::function<void()> reloadHotKeys;
    // Shows the recording toolbar unless a take is running or starting.
    std::function<void()> showRecorderToolbar;
    std::function<bool()> isRecording;
    // Opens the settings window on a pane (empty: as it was).
    std::function<void(const QString& pane)> showSettings;
    // Opens the settings window on the Enterprise pane, which the sidebar does not list: an administrator hands
    // people the link vorlen://settings/enterprise.
    std::function<void()> showEnterpriseSettings;
    // Renders the named views of a "--snapshot" launch to files and ends the process.
    std::function<void(const QStringList& arguments)> runSnapshot;
    AppAccountHooks account;
    // The agent bridge; EditorApplicationParts' when empty.
    std::function<bool()> startAgentBridge;
    std::function<void()> stopAgentBridge;
    // Whether the desktop shows tray icons; QSystemTrayIcon's answer unless set.
    std::function<bool()> isSystemTrayAvailable;
    // Alerts and questions of the launch; Qt's dialogs unless set.
    std::shared_ptr<EditorDialogs> dialogs;
    // Puts back a display mode that a take which ended without cleaning up left switched; early in the start.
    std::function<void()> restoreLeftoverDisplayMode;
    // Offers the takes that a program which stopped mid-take (or failed to save) left unsaved; last in the start.
    std::function<void()> offerInterruptedTakes;
    // Before the application ends on a signal or with the session: saves a running take as Stop does and calls
    // `done` once it is saved or has failed (at once without one).
    std::function<void(std::function<void()> done)> finishTakeBeforeQuit;
    // The same once the main loop will not run again (the display went): saves a running take, also one whose
    // save was already under way, and returns once it is saved or has failed.
    std::function<void()> finishTakeNow;
};

// The application from launch to the end: the sign-in gate, the one-time start of the services in a fixed order,
// the files and links handed over at launch and by later launches, the tray icon, the reaction to the session
// ending elsewhere, and the end. The process makes one and calls willFinishLaunching() and didFinishLaunching();
// closing the last window never ends the application while its tray icon shows. Without a tray (a desktop that
// shows none) the application is never left without a window: the launch shows one, and closing the library as the
// last window quits; closing any other last window (an editor, an alert) shows the recording toolbar (or the
// library) once the work that raised it has had its turn.
//
//   not started ──didFinishLaunching──▶ gated (sign-in window; files queued) ──signed in──▶ started
//        └────────────(no sign-in needed)──────────────────────────────────────────────────▶ started
//
// The start, in order: the full main menu (after a fresh sign-in), the leftover display mode put back, the tray
// icon, the hot keys, the agent bridge, the preferences observer, usage sampling (with a session), the
// session-ended handler, the files queued during launch, the recording toolbar unless an editor is open or this is
// a background launch, and the offer of interrupted takes.
// Thread: main thread only; hooks are called there.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(AppRouter& router, AppShellParts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // True when `arguments` hold "--snapshot" as a whole element.
    static bool isHeadlessLaunch(const QStringList& arguments);
    // A link of the application's own scheme (exactly "vorlen:"): a sign-in callback, never a file.
    static bool isSignInLink(const QString& url);
    // vorlen://settings/enterprise (a trailing "/" allowed, the host in any letter case).
    static bool isEnterpriseSettingsLink(const QString& url);
    // Whether the tray icon shows for the two preferences: hidden only when the menu-bar item is off while the
    // dock one is on (which a later launch or an open window keeps reachable).
    static bool wantsStatusItem(bool showInMenuBar, bool showInDock);

    // The process arguments (without the program) decide headless and background launches.
    void willFinishLaunching(const QStringList& arguments);
    void didFinishLaunching(const QStringList& arguments);
    // Files and links handed over by the desktop or a later launch: sign-in links go to the sign-in window before
    // the start and are dropped after it; the rest (the Enterprise settings link among them) are queued before
    // the start and routed after it.
    void openRequested(const QStringList& urls);
    // A later launch with nothing to open, or a click on the tray icon: the sign-in window before the start; after
    // it, the front window, or with none the recording toolbar (the library while there is no toolbar).
    void reopen();
    // What a later launch handed over.
    void handle(const SingleInstance::Request& request);
    // Stops the bridge and usage sampling; called once as the application is about to quit.
    void willTerminate();
    // SIGTERM, SIGINT or SIGHUP (runApplication() turns them into this call) or the end of the desktop session: a
    // running take is stopped and saved as Stop does, then the application quits with status 0. Later calls do
    // nothing more; the same signal again ends the process at once.
    void endRequested();
    // The display went: the process ends once this returns, and no event loop runs again. A running take, also one
    // whose stop a signal has begun, is saved here and now as endRequested() saves it.
    void displayLost();

    // The session ended elsewhere: waits while a take runs (re-checking every sessionRecheckMilliseconds), then
    // stops usage, tells the user and relaunches.
    void sessionEnded();
    int sessionRecheckMilliseconds = 30000;
    // In place of relaunch() after the session ended.
    std::function<void()> relaunchForTesting;

    // Starts a new instance of `executable` once this process has ended and quits this one. With `lockPath`, the new
    // one starts when the lock (held until this process ends) is free; a failure to start is ignored.
    static void relaunch(const QString& executable, const QString& lockPath);
    // The launcher beside this engine, which a relaunch starts; this program without it.
    static QString launcherPath();
    // The shell and its arguments that relaunch() starts.
    static QStringList relaunchArguments(const QString& executable, const QString& lockPath);
    // The single-instance lock relaunch() waits on.
    void setInstanceLockPath(QString path) { instanceLockPath_ = std::move(path); }
    // Called once endRequested() starts to end the application: later launches then start anew, not here.
    void setStopTakingLaunches(std::function<void()> stop) { stopTakingLaunches_ = std::move(stop); }

    bool isStarted() const { return started_; }
    const QStringList& pendingURLs() const { return pendingURLs_; }
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    // The status the event loop ends with: 1 when the launch's files all failed to open and nothing else showed.
    int exitStatus() const { return exitStatus_; }

signals:
    // The application's start has run (started is true).
    void appStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startApp(const std::optional<AppSession>& signedIn);
    void updateStatusItem();
    bool trayAvailable() const;
    void showLibrary();
    // False when the shell has no settings window.
    bool openEnterpriseSettings();
    void showReachableWindow();
    void lastWindowClosed();
    // The session manager asks to save before the session ends; it waits for the answer, so the take is saved now.
    void sessionEnding();
    // Without a tray: shows the toolbar, or the library, when no window is left.
    void keepReachable();
    bool hasShownWindow() const;
    QMenu* defaultStatusMenu();
    EditorDialogs& dialogs();

    AppRouter& router_;
    AppShellParts parts_;
    bool started_ = false;
    bool isBackground_ = false;
    bool isHeadless_ = false;
    bool launchOpenedNothing_ = false;
    // The window closed last was an alert or another dialog.
    bool lastClosedWasDialog_ = false;
    // Some window has painted once (for the launch log).
    bool hasPaintedWindow_ = false;
    bool isQuitting_ = false;
    int exitStatus_ = 0;
    QStringList pendingURLs_;
    QString instanceLockPath_;
    std::function<void()> stopTakingLaunches_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QMenu> statusMenu_;
    QMetaObject::Connection defaultsObserver_;
    bool isEnding_ = false;
    bool hasEnded_ = false;
    QPointer<QEventLoop> sessionEndWait_;
};

// Makes the shell's parts once the router exists, so their hooks can open things through it (the library's
// double-click, the tray menu's Open Project…); called once, before the launch starts.
using AppShellPartsMaker = std::function<AppShellParts(AppRouter& router)>;

// Runs the application for a launch of `vorlen` without a verb on the running QApplication: claims the one
// instance of this user (when another process holds it, hands `launch` to it and returns 0), gives the windows
// the editor's look, makes the router over `editorParts`, the shell's parts and the delegate, and runs the event
// loop until the application quits. Returns the exit status: 1 when the launch's bundles all failed to open and
// no other window or tray icon kept the application, or the running instance could not be reached.
// Thread: main thread; blocks in the event loop.
int runApplication(const SingleInstance::Request& launch, const QStringList& arguments,
                   EditorApplicationParts editorParts, const AppShellPartsMaker& makeShellParts = {});

} // namespace vorlen
