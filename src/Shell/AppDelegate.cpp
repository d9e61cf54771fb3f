#include "Shell/AppDelegate.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Symbols.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Platform/Process/FileDescriptor.h"
#include "Platform/Process/LaunchLog.h"
#include "Platform/Process/TerminationSignals.h"
#include "Services/Recording/CaptureExclusions.h"
#include "Shell/AppRouter.h"
#include "Shell/Library/LibraryModel.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSessionManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace vorlen {

namespace {

// The record mark in the system's red, which reads on light and dark panels alike.
QIcon statusItemIcon()
{
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(Symbols::icon(QStringLiteral("record.circle"), pixels, QFont::DemiBold, QColor(0xFF, 0x45, 0x3A))
                           .pixmap(pixels, pixels));
    }
    return icon;
}

bool isShownWindow(const QWidget* widget)
{
    // Popup and ToolTip share the Window bit, so they are told apart by type, never by masking the flags. The tray
    // icon drawn into an XEmbed tray is a window of its own, though no window a person works in.
    return widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup &&
           widget->windowType() != Qt::ToolTip && !widget->inherits("QSystemTrayIconSys");
}

bool isDialogType(Qt::WindowType type)
{
    return type == Qt::Dialog || type == Qt::Sheet;
}

} // namespace

QString AppDelegate::launcherPath()
{
    const QFileInfo running(QCoreApplication::applicationFilePath());
    const QString launcher = running.dir().filePath(QStringLiteral("vorlen"));
    if (running.fileName() == QLatin1String("vorlen-engine") && QFileInfo(launcher).isExecutable()) {
        return launcher;
    }
    return running.filePath();
}

AppDelegate::AppDelegate(AppRouter& router, AppShellParts parts, QObject* parent)
    : QObject(parent), router_(router), parts_(std::move(parts))
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::willTerminate);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &AppDelegate::lastWindowClosed);
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { sessionEnding(); });
        // Which window closed last decides what the last window's closing means.
        qApp->installEventFilter(this);
    }
    connect(&router_, &AppRouter::openEnded, this, [this](const QString&, bool opened) {
        if (opened) {
            launchOpenedNothing_ = false;
        }
    });
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::isHeadlessLaunch(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--snapshot"));
}

bool AppDelegate::isSignInLink(const QString& url)
{
    return url.startsWith(QLatin1String("vorlen:"));
}

bool AppDelegate::isEnterpriseSettingsLink(const QString& url)
{
    const QUrl link(url, QUrl::StrictMode);
    QString path = link.path();
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // The scheme exactly as the launcher recognises the application's links.
    return isSignInLink(url) && link.isValid() && link.host() == QLatin1String("settings") &&
           path == QLatin1String("/enterprise") && !link.hasQuery() && !link.hasFragment() &&
           link.userInfo().isEmpty() && link.port() == -1;
}

bool AppDelegate::wantsStatusItem(bool showInMenuBar, bool showInDock)
{
    return showInMenuBar || !showInDock;
}

EditorDialogs& AppDelegate::dialogs()
{
    if (!parts_.dialogs) {
        parts_.dialogs = std::make_shared<QtEditorDialogs>();
    }
    return *parts_.dialogs;
}

void AppDelegate::willFinishLaunching(const QStringList& arguments)
{
    isHeadless_ = isHeadlessLaunch(arguments);
    if (isHeadless_) {
        return;
    }
    if (parts_.installMainMenu) {
        parts_.installMainMenu(parts_.account.needsSignIn && parts_.account.needsSignIn());
    }
}

void AppDelegate::didFinishLaunching(const QStringList& arguments)
{
    if (isHeadless_) {
        if (parts_.runSnapshot) {
            parts_.runSnapshot(arguments);
        } else {
            std::fputs("Vorlen: this build has no snapshot runner\n", stderr);
            exitStatus_ = 2;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
        }
        return;
    }
    isBackground_ = arguments.contains(QStringLiteral("--background"));
    if (parts_.account.needsSignIn && parts_.account.needsSignIn() && parts_.account.showSignIn) {
        const QPointer<AppDelegate> self(this);
        parts_.account.showSignIn([self](const AppSession& session) {
            if (self && !self->started_) {
                self->startApp(session);
            }
        });
        return;
    }
    startApp(std::nullopt);
}

void AppDelegate::startApp(const std::optional<AppSession>& signedIn)
{
    started_ = true;
    if (signedIn && parts_.installMainMenu) {
        parts_.installMainMenu(false);
    }
    if (parts_.restoreLeftoverDisplayMode) {
        parts_.restoreLeftoverDisplayMode();
    }
    // The dock's activation policy has no counterpart here: windows come and go with their own taskbar entries.
    updateStatusItem();
    if (parts_.reloadHotKeys) {
        parts_.reloadHotKeys();
    }
    // Without the bridge the application runs on; the bridge says why on standard error.
    if (parts_.startAgentBridge) {
        parts_.startAgentBridge();
    }
    defaultsObserver_ = connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        if (keys.contains(Prefs::showInMenuBar.key) || keys.contains(Prefs::showInDock.key)) {
            updateStatusItem();
        }
    });
    const AppAccountHooks& account = parts_.account;
    if (const std::optional<AppSession> session = account.session ? account.session() : std::nullopt) {
        if (account.startUsage) {
            account.startUsage(*session);
        }
        if (signedIn && account.recordUsage) {
            account.recordUsage(
                QStringLiteral("sign_in"),
                {{QStringLiteral("provider"), JSONValue(signedIn->provider.value_or(QStringLiteral("email")))}});
        }
    }
    if (account.setSessionEndedHandler) {
        const QPointer<AppDelegate> self(this);
        account.setSessionEndedHandler([self] {
            if (self) {
                self->sessionEnded();
            }
        });
    }
    QStringList pending;
    bool showedSettings = false;
    for (const QString& url : std::exchange(pendingURLs_, {})) {
        if (isEnterpriseSettingsLink(url)) {
            showedSettings = openEnterpriseSettings() || showedSettings;
        } else {
            pending.append(url);
        }
    }
    launchOpenedNothing_ = !pending.isEmpty();
    for (const QString& url : pending) {
        router_.open(url);
    }
    const bool isBackgroundLaunch = !signedIn && isBackground_;
    bool showsToolbar = false;
    // Files handed to the launch keep the toolbar down even when their opening already ended: a load that
    // finishes before we look would otherwise put the toolbar over the editor or the failure's alert.
    if (pending.isEmpty() && !showedSettings && router_.editorCount() == 0 && !isBackgroundLaunch &&
        parts_.showRecorderToolbar) {
        parts_.showRecorderToolbar();
        showsToolbar = true;
    }
    // Without a tray icon nothing else would lead back to the application.
    if (!trayAvailable() && router_.editorCount() == 0 && !showsToolbar && !showedSettings) {
        QTimer::singleShot(0, this, &AppDelegate::showReachableWindow);
    }
    if (parts_.offerInterruptedTakes) {
        parts_.offerInterruptedTakes();
    }
    emit appStarted();
}

bool AppDelegate::trayAvailable() const
{
    if (!statusItem_) {
        return false;
    }
    return parts_.isSystemTrayAvailable ? parts_.isSystemTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void AppDelegate::updateStatusItem()
{
    if (!wantsStatusItem(Prefs::value(Prefs::showInMenuBar), Prefs::value(Prefs::showInDock))) {
        statusItem_.reset();
        return;
    }
    if (statusItem_) {
        return;
    }
    if (!statusMenu_) {
        statusMenu_.reset(parts_.statusMenu ? parts_.statusMenu() : defaultStatusMenu());
    }
    statusItem_ = std::make_unique<QSystemTrayIcon>(statusItemIcon());
    statusItem_->setToolTip(QStringLiteral("Vorlen"));
    statusItem_->setContextMenu(statusMenu_.get());
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            reopen();
        }
    });
    statusItem_->show();
}

QMenu* AppDelegate::defaultStatusMenu()
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("statusMenu"));
    menu->addAction(QStringLiteral("Library"), this, &AppDelegate::showLibrary);
    menu->addAction(QStringLiteral("Open Project\u2026"), this, [this] { router_.openPanel(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit Vorlen"), qApp, &QCoreApplication::quit);
    return menu;
}

void AppDelegate::showLibrary()
{
    if (parts_.showLibrary) {
        parts_.showLibrary();
        return;
    }
    // Until there is a library window, a project folder is asked for.
    router_.openPanel();
}

void AppDelegate::showReachableWindow()
{
    // A launch's file can fail before this runs (its reading may finish before the open waits on it), and its
    // alert is then up: dismissing it ends the launch, as when the failure comes later. The library would keep
    // the application running behind it.
    if (launchOpenedNothing_ && hasShownWindow()) {
        return;
    }
    showLibrary();
    if (trayAvailable() || router_.editorCount() > 0) {
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isShownWindow(widget)) {
            return;
        }
    }
    // Nothing chosen and nothing else leads back: the application ends.
    isQuitting_ = true;
    QCoreApplication::exit(exitStatus_);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !hasPaintedWindow_) {
        hasPaintedWindow_ = true;
        LaunchLog::reached("first window painted");
    }
    // The tray icon is a window of this program inside the tray host's: takes and stills leave it out as they
    // do the program's other windows.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->inherits("QSystemTrayIconSys")) {
        const auto* icon = static_cast<const QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            CaptureExclusions::add(std::int64_t(icon->winId()));
        } else if (icon->testAttribute(Qt::WA_WState_Created)) {
            CaptureExclusions::remove(std::int64_t(icon->winId()));
        }
    }
    if (event->type() == QEvent::Close) {
        if (const auto* window = qobject_cast<const QWindow*>(watched)) {
            lastClosedWasDialog_ = isDialogType(window->type());
        } else if (const auto* widget = qobject_cast<const QWidget*>(watched); widget && widget->isWindow()) {
            lastClosedWasDialog_ = isDialogType(widget->windowType());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::hasShownWindow() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* widget) { return isShownWindow(widget); });
}

void AppDelegate::lastWindowClosed()
{
    if (!started_ || trayAvailable() || router_.editorCount() > 0) {
        return;
    }
    if (!launchOpenedNothing_) {
        // Closing the last window (the library, an editor, an alert) is no wish to quit: the toolbar comes back (a
        // failed take's alert also offers the kept take), and only Quit ends the application. A launch that only
        // came to open files, none of which opened, ends with its alert as before.
        QTimer::singleShot(0, this, &AppDelegate::keepReachable);
        return;
    }
    // No tray icon: a process without windows could not be reached.
    isQuitting_ = true;
    QCoreApplication::exit(1);
}

void AppDelegate::keepReachable()
{
    if (isQuitting_ || trayAvailable() || router_.editorCount() > 0 || hasShownWindow()) {
        return;
    }
    if (parts_.showRecorderToolbar) {
        parts_.showRecorderToolbar();
    }
    // The toolbar stays down while a take starts or stops; the library leads back then.
    if (!hasShownWindow() && parts_.showLibrary) {
        parts_.showLibrary();
    }
}

void AppDelegate::openRequested(const QStringList& urls)
{
    for (const QString& url : urls) {
        if (isEnterpriseSettingsLink(url) && started_) {
            openEnterpriseSettings();
            continue;
        }
        if (isSignInLink(url) && !isEnterpriseSettingsLink(url)) {
            // Only the sign-in window waits for one; after the start it has no meaning.
            if (!started_ && parts_.account.deliverSignInLink) {
                parts_.account.deliverSignInLink(url);
            }
            continue;
        }
        if (!started_) {
            pendingURLs_.append(url);
        } else {
            router_.open(url);
        }
    }
}

bool AppDelegate::openEnterpriseSettings()
{
    if (!parts_.showEnterpriseSettings) {
        return false;
    }
    parts_.showEnterpriseSettings();
    return true;
}

void AppDelegate::reopen()
{
    if (!started_) {
        if (parts_.account.raiseSignIn) {
            parts_.account.raiseSignIn();
        }
        return;
    }
    QWidget* front = QApplication::activeWindow();
    if (front == nullptr) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isShownWindow(widget)) {
                front = widget;
                break;
            }
        }
    }
    if (front != nullptr) {
        // A later launch does not bring the application forward by itself here.
        front->raise();
        front->activateWindow();
        return;
    }
    if (parts_.showRecorderToolbar) {
        parts_.showRecorderToolbar();
    } else {
        showLibrary();
    }
}

void AppDelegate::handle(const SingleInstance::Request& request)
{
    if (request.open.isEmpty()) {
        reopen();
    } else {
        openRequested(request.open);
    }
}

void AppDelegate::willTerminate()
{
    disconnect(defaultsObserver_);
    if (parts_.stopAgentBridge) {
        parts_.stopAgentBridge();
    }
    if (parts_.account.stopUsage) {
        parts_.account.stopUsage();
    }
}

void AppDelegate::endRequested()
{
    if (std::exchange(isEnding_, true)) {
        return;
    }
    // Saving a running take first may take a while: a launch meanwhile would reach an application that ends.
    if (stopTakingLaunches_) {
        stopTakingLaunches_();
    }
    const QPointer<AppDelegate> self(this);
    const auto quit = [self] {
        if (self) {
            self->hasEnded_ = true;
            if (self->sessionEndWait_) {
                self->sessionEndWait_->quit();
            }
        }
        QCoreApplication::exit(0);
    };
    if (parts_.finishTakeBeforeQuit) {
        parts_.finishTakeBeforeQuit(quit);
    } else {
        quit();
    }
}

void AppDelegate::displayLost()
{
    isEnding_ = true;
    if (parts_.finishTakeNow) {
        parts_.finishTakeNow();
    }
}

void AppDelegate::sessionEnding()
{
    // Without a take the session's own end quits the application as usual.
    if (!parts_.isRecording || !parts_.isRecording()) {
        return;
    }
    endRequested();
    if (hasEnded_) {
        return;
    }
    QEventLoop waiting;
    sessionEndWait_ = &waiting;
    waiting.exec();
}

void AppDelegate::sessionEnded()
{
    if (parts_.isRecording && parts_.isRecording()) {
        // A take is never cut short by a sign-out elsewhere: ask again once it may have ended.
        QTimer::singleShot(sessionRecheckMilliseconds, this, &AppDelegate::sessionEnded);
        return;
    }
    if (parts_.account.stopUsage) {
        parts_.account.stopUsage();
    }
    dialogs().alert(QStringLiteral("You were signed out"),
                    QStringLiteral("Your Vorlen session ended \u2014 you signed out somewhere else, or the account was "
                                   "removed. Sign in again to keep using Vorlen."));
    if (relaunchForTesting) {
        relaunchForTesting();
        return;
    }
    relaunch(launcherPath(), instanceLockPath_);
}

QStringList AppDelegate::relaunchArguments(const QString& executable, const QString& lockPath)
{
    // The new instance starts once the lock this process holds until it ends is free; a process number could
    // meanwhile name another process. Paths travel as positional parameters, never as script text.
    const QString script = lockPath.isEmpty() ? QStringLiteral("exec \"$0\"")
                                              : QStringLiteral("flock \"$1\" true 2>/dev/null; exec \"$0\"");
    QStringList arguments{QStringLiteral("-c"), script, executable};
    if (!lockPath.isEmpty()) {
        arguments.append(lockPath);
    }
    return arguments;
}

void AppDelegate::relaunch(const QString& executable, const QString& lockPath)
{
    QProcess::startDetached(QStringLiteral("/bin/sh"), relaunchArguments(executable, lockPath));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

namespace {

// Another process holds the instance. It may still be setting up its socket, or be quitting: then this launch
// becomes the instance once that process has let go, rather than be handed to an application that is ending.
// The exit status when the launch was handed over or failed; none when this process holds the instance now.
std::optional<int> handOverToRunning(SingleInstance& instance, const QString& socketPath,
                                     const SingleInstance::Request& launch)
{
    // An ending application saves its editors and waits for its work first: that may take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // The running one answers from its main thread, which may wait a while (on a keyring's prompt, say).
        const Result<SingleInstance::Handover> handed = SingleInstance::handOver(socketPath, launch, 120000);
        if (!handed) {
            std::fprintf(stderr, "Vorlen: %s\n", qPrintable(handed.error().message));
            return 1;
        }
        if (*handed == SingleInstance::Handover::handedOver) {
            return 0;
        }
        const Result<SingleInstance::Claim> claimed = instance.claim(socketPath);
        if (!claimed) {
            std::fprintf(stderr, "Vorlen: later launches cannot reach this one: %s\n",
                         qPrintable(claimed.error().message));
            return std::nullopt;
        }
        if (*claimed == SingleInstance::Claim::claimed) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr,
                         "Vorlen: another Vorlen is still starting or quitting and does not take launches at %s\n",
                         qPrintable(socketPath));
            return 1;
        }
        QThread::msleep(50);
    }
}

} // namespace

namespace {

// The certificates of a private authority (a company's, a test server's) in the file SSL_CERT_FILE names are
// trusted besides the system's, as OpenSSL's own tools do; Qt by itself reads only the system's folders.
void appDelegateTrustCertificatesNamedByEnvironment()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (file.isEmpty()) {
        return;
    }
    // The system's own bundle (Debian's, made from the hashed folder beside it that Qt reads on demand) adds
    // nothing, and reading it and every certificate of the system's folders took 0.2–0.4 s before the first window.
    const QString systemBundle = QFileInfo(QStringLiteral("/etc/ssl/certs/ca-certificates.crt")).canonicalFilePath();
    if (!systemBundle.isEmpty() && QFileInfo(file).canonicalFilePath() == systemBundle) {
        return;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(file, QSsl::Pem);
    if (authorities.isEmpty()) {
        std::fprintf(stderr, "Vorlen: SSL_CERT_FILE names no PEM certificate: %s\n", qPrintable(file));
        return;
    }
    // Naming certificates switches Qt's loading of the system's off, so they are named too.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslConfiguration::systemCaCertificates());
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// While the application runs: the end of its run, for Qt's warning that the X server went. Main thread only.
std::function<void()>* endOnDisplayLoss = nullptr;
QtMessageHandler handlerBeforeDisplayWatch = nullptr;

// Qt ends the process with exit() from inside the event loop when the connection to the X server breaks, and says
// so just before: the run ends here first, while the program is whole, so that exit() takes no library down under
// an editor's threads. exit() follows at once and never returns to the event loop.
void watchForDisplayLoss(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (handlerBeforeDisplayWatch != nullptr) {
        handlerBeforeDisplayWatch(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    if (type == QtWarningMsg && QThread::currentThread() == QCoreApplication::instance()->thread() &&
        endOnDisplayLoss != nullptr && message.startsWith(QLatin1String("The X11 connection broke"))) {
        const std::function<void()> end = *std::exchange(endOnDisplayLoss, nullptr);
        end();
    }
}

} // namespace

int runApplication(const SingleInstance::Request& launch, const QStringList& arguments,
                   EditorApplicationParts editorParts, const AppShellPartsMaker& makeShellParts)
{
    AppDelegate* delegate = nullptr;
    SingleInstance instance(qApp, [&delegate](const SingleInstance::Request& request) {
        if (delegate != nullptr) {
            delegate->handle(request);
        }
    });
    // A snapshot run draws its own windows beside a running application and is never handed to it.
    if (!AppDelegate::isHeadlessLaunch(arguments)) {
        const QString socketPath = SingleInstance::defaultSocketPath();
        const Result<SingleInstance::Claim> claimed = instance.claim(socketPath);
        if (claimed && *claimed == SingleInstance::Claim::heldByAnother) {
            if (const std::optional<int> status = handOverToRunning(instance, socketPath, launch)) {
                return *status;
            }
        } else if (!claimed) {
            std::fprintf(stderr, "Vorlen: later launches cannot reach this one: %s\n",
                         qPrintable(claimed.error().message));
        }
    }

    // A display server that dies between a thread's requests must fail its next write with EPIPE (which xcb takes as
    // the connection's end), not end the process with SIGPIPE before a running take is saved.
    StandardStreams::ignoreBrokenPipes();
    prepareEditorApplication();
    appDelegateTrustCertificatesNamedByEnvironment();
    QApplication::setQuitOnLastWindowClosed(false);
    const std::function<bool()> startBridge = editorParts.startAgentBridge;
    const std::function<void()> stopBridge = editorParts.stopAgentBridge;
    installEditorApplicationParts(std::move(editorParts));

    AppRouter router(AppRouter::Parts{});
    AppShellParts shellParts = makeShellParts ? makeShellParts(router) : AppShellParts{};
    if (!shellParts.startAgentBridge) {
        shellParts.startAgentBridge = startBridge;
    }
    if (!shellParts.stopAgentBridge) {
        shellParts.stopAgentBridge = stopBridge;
    }
    router.parts().dialogs = shellParts.dialogs;
    router.parts().windowMade = shellParts.installMenuBar;
    router.parts().showRecorderToolbar = shellParts.showRecorderToolbar;
    router.parts().showSettings = shellParts.showSettings;
    installEditorOpener([&router](const QString& bundle, EditorOpenedBy by) { router.openEditor(bundle, by); });

    AppDelegate app(router, std::move(shellParts));
    delegate = &app;
    // A signal ends the application as Quit does, after saving a running take; the same one again ends it at once.
    TerminationSignals::catchFirst([self = QPointer<AppDelegate>(&app)](int) {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) {
                    self->endRequested();
                }
            },
            Qt::QueuedConnection);
    });
    app.setInstanceLockPath(instance.lockPath());
    app.setStopTakingLaunches([&instance] { instance.stopTaking(); });
    app.willFinishLaunching(arguments);
    app.openRequested(launch.open);
    app.didFinishLaunching(arguments);
    // Editors a signal or the session's end left open save what waited for the autosave and go now, while the
    // program is whole: their players' threads (decoding, the timeline's pictures) would otherwise still be drawing
    // while exit() takes the libraries down under them.
    std::function<void()> endRun = [&router] {
        for (EditorWindowController* editor : router.editors()) {
            if (editor->model().isDirty()) {
                editor->model().save();
            }
            // Hidden while whole: a window deleted while shown reports the application's last window closed from
            // inside its own destructor, in the event loop when the display went, and the router then reads an
            // editor half taken down.
            editor->hide();
            delete editor;
        }
        // Work left on the shared pool (a take's save or start, a thumbnail) ends while the application and its
        // bus connections are still whole: the application object's own end waits for it only after taking them
        // down.
        QThreadPool::globalInstance()->waitForDone();
        LibraryModel::releaseShared();
    };
    // Once the display has gone no event loop runs again, so a take is saved without one before the rest ends.
    std::function<void()> endWithoutDisplay = [&app, &endRun] {
        app.displayLost();
        endRun();
    };
    endOnDisplayLoss = &endWithoutDisplay;
    handlerBeforeDisplayWatch = qInstallMessageHandler(watchForDisplayLoss);
    const int status = QApplication::exec();
    // A launch from here on starts anew once this process ends, instead of going to an application that ends.
    instance.stopTaking();
    qInstallMessageHandler(handlerBeforeDisplayWatch);
    endOnDisplayLoss = nullptr;
    endRun();
    // Only now, as the application object goes next: the second signal of a logout (SIGHUP behind SIGTERM) would
    // otherwise end the process in the middle of the saves above. From here on the process is ending by itself: a
    // first signal changes nothing, the same one again still ends it at once.
    TerminationSignals::catchFirst([](int) {});
    delegate = nullptr;
    installEditorOpener({});
    installEditorApplicationParts({});
    return status;
}

} // namespace vorlen
