#include "Shell/AppDelegate.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorFixtures.h"
#include "Shell/AppRouter.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorlen {
namespace {

using editor_fixtures::ScriptedDialogs;
using editor_fixtures::waitUntil;

// The services of a launch as fakes that write down what was asked of them, in order.
class LaunchFakes {
public:
    LaunchFakes()
    {
        parts.installMainMenu = [this](bool signInOnly) { calls.push_back(signInOnly ? "menu:signIn" : "menu:full"); };
        parts.reloadHotKeys = [this] { calls.push_back("hotKeys"); };
        parts.restoreLeftoverDisplayMode = [this] { calls.push_back("displayMode"); };
        parts.offerInterruptedTakes = [this] { calls.push_back("recovery"); };
        parts.startAgentBridge = [this] {
            calls.push_back("bridge:start");
            return true;
        };
        parts.stopAgentBridge = [this] { calls.push_back("bridge:stop"); };
        parts.showRecorderToolbar = [this] { calls.push_back("toolbar"); };
        parts.isRecording = [this] { return recording; };
        parts.runSnapshot = [this](const QStringList& arguments) {
            calls.push_back("snapshot:" + arguments.join(QLatin1Char(' ')).toStdString());
        };
        parts.isSystemTrayAvailable = [this] { return trayAvailable; };
        parts.dialogs = dialogs;
        AppAccountHooks& account = parts.account;
        account.needsSignIn = [this] { return needsSignIn; };
        account.showSignIn = [this](std::function<void(const AppSession&)> onSignedIn) {
            calls.push_back("signIn:show");
            signedIn = std::move(onSignedIn);
        };
        account.raiseSignIn = [this] { calls.push_back("signIn:raise"); };
        account.deliverSignInLink = [this](const QString& link) {
            calls.push_back("signIn:link " + link.toStdString());
        };
        account.session = [this] { return session; };
        account.startUsage = [this](const AppSession& user) {
            calls.push_back("usage:start " + user.userID.toStdString());
        };
        account.stopUsage = [this] { calls.push_back("usage:stop"); };
        account.recordUsage = [this](const QString& kind, const JSONValue::Object& properties) {
            calls.push_back("usage:" + kind.toStdString() + " " + JSONValue(properties).compact().toStdString());
        };
        account.setSessionEndedHandler = [this](std::function<void()> handler) {
            calls.push_back("sessionEndedHandler");
            sessionEnded = std::move(handler);
        };
    }

    AppShellParts parts;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::vector<std::string> calls;
    bool needsSignIn = false;
    bool recording = false;
    bool trayAvailable = true;
    std::optional<AppSession> session;
    std::function<void(const AppSession&)> signedIn;
    std::function<void()> sessionEnded;
};

// Movies "imported" into bundles that do not exist, so routed files never open a window here.
AppRouter::Parts quietRouterParts(const std::shared_ptr<ScriptedDialogs>& dialogs, std::vector<QString>* imported)
{
    AppRouter::Parts parts;
    parts.dialogs = dialogs;
    parts.importMovie = [imported](const QString& movie, const QString&) -> Result<QString> {
        imported->push_back(movie);
        return Error::make(Error::Code::media, QStringLiteral("not a movie"));
    };
    return parts;
}

struct LaunchCase {
    const char* name;
    QStringList arguments;
    bool needsSignIn;
    bool hasSession;
    std::vector<std::string> expectedBeforeSignIn;
    std::vector<std::string> expectedAfterSignIn; // empty: no sign-in happens
};

class LaunchOrderTest : public testing::TestWithParam<LaunchCase> {
protected:
    ScopedPrefsFile prefs_;
};

TEST_P(LaunchOrderTest, StartsTheServicesOnceInOrder)
{
    const LaunchCase& row = GetParam();
    LaunchFakes fakes;
    fakes.needsSignIn = row.needsSignIn;
    if (row.hasSession) {
        fakes.session = AppSession{QStringLiteral("u1"), std::nullopt};
    }
    std::vector<QString> imported;
    AppRouter router(quietRouterParts(fakes.dialogs, &imported));
    AppDelegate delegate(router, fakes.parts);
    delegate.willFinishLaunching(row.arguments);
    delegate.didFinishLaunching(row.arguments);
    EXPECT_EQ(fakes.calls, row.expectedBeforeSignIn);
    if (!row.expectedAfterSignIn.empty()) {
        ASSERT_TRUE(fakes.signedIn);
        EXPECT_FALSE(delegate.isStarted());
        fakes.calls.clear();
        // The account holds the new session by the time the window reports it.
        fakes.session = AppSession{QStringLiteral("u2"), QStringLiteral("github")};
        fakes.signedIn(*fakes.session);
        EXPECT_EQ(fakes.calls, row.expectedAfterSignIn);
        // A second report starts nothing again.
        fakes.calls.clear();
        fakes.signedIn(*fakes.session);
        EXPECT_TRUE(fakes.calls.empty());
    }
    const bool startsAtAll = !AppDelegate::isHeadlessLaunch(row.arguments);
    EXPECT_EQ(delegate.isStarted(), startsAtAll);
    EXPECT_EQ(delegate.statusItem() != nullptr, startsAtAll);
    if (startsAtAll) {
        EXPECT_EQ(delegate.statusItem()->toolTip(), QStringLiteral("Vorlen"));
    }

    fakes.calls.clear();
    delegate.willTerminate();
    if (startsAtAll) {
        std::vector<std::string> stops{"bridge:stop", "usage:stop"};
        EXPECT_EQ(fakes.calls, stops);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchOrderTest,
    testing::Values(
        LaunchCase{
            "noAccount",
            {},
            false,
            false,
            {"menu:full", "displayMode", "hotKeys", "bridge:start", "sessionEndedHandler", "toolbar", "recovery"},
            {}},
        LaunchCase{"storedSession",
                   {},
                   false,
                   true,
                   {"menu:full", "displayMode", "hotKeys", "bridge:start", "usage:start u1", "sessionEndedHandler",
                    "toolbar", "recovery"},
                   {}},
        // A background launch (the session's autostart) puts no toolbar up.
        LaunchCase{"background",
                   {"--background"},
                   false,
                   true,
                   {"menu:full", "displayMode", "hotKeys", "bridge:start", "usage:start u1", "sessionEndedHandler",
                    "recovery"},
                   {}},
        // Nothing starts behind the sign-in window; the full menu, usage with its sign-in event and the toolbar
        // follow the sign-in, also for a background launch.
        LaunchCase{"gated",
                   {},
                   true,
                   false,
                   {"menu:signIn", "signIn:show"},
                   {"menu:full", "displayMode", "hotKeys", "bridge:start", "usage:start u2",
                    R"(usage:sign_in {"provider":"github"})", "sessionEndedHandler", "toolbar", "recovery"}},
        LaunchCase{"gatedBackground",
                   {"--background"},
                   true,
                   false,
                   {"menu:signIn", "signIn:show"},
                   {"menu:full", "displayMode", "hotKeys", "bridge:start", "usage:start u2",
                    R"(usage:sign_in {"provider":"github"})", "sessionEndedHandler", "toolbar", "recovery"}},
        // Snapshots own the process: no menu, sign-in, tray, hot keys or bridge.
        LaunchCase{"snapshot", {"--snapshot", "all", "out"}, true, true, {"snapshot:--snapshot all out"}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

class AppDelegateTest : public testing::Test {
protected:
    // The library as a plain window, counted each time it is put up.
    void showLibraryAs(QMainWindow& library, int& libraries)
    {
        fakes_.parts.showLibrary = [&library, &libraries] {
            ++libraries;
            library.show();
        };
    }

    ScopedPrefsFile prefs_;
    LaunchFakes fakes_;
    std::vector<QString> imported_;
};

// Files and links handed over before the start wait for it (links go to the sign-in window); after the start
// files are routed at once and links have no meaning.
TEST_F(AppDelegateTest, SplitsLinksFromFilesBeforeAndAfterTheStart)
{
    fakes_.needsSignIn = true;
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    AppDelegate delegate(router, fakes_.parts);
    delegate.willFinishLaunching({});
    delegate.didFinishLaunching({});
    fakes_.calls.clear();

    const QString bundle = QStringLiteral("/nowhere/Talk.vorlen");
    delegate.openRequested({QStringLiteral("/movies/a.mp4"), QStringLiteral("vorlen://auth/callback?code=1"), bundle});
    const std::vector<std::string> toSignIn{"signIn:link vorlen://auth/callback?code=1"};
    EXPECT_EQ(fakes_.calls, toSignIn);
    EXPECT_EQ(delegate.pendingURLs(), (QStringList{QStringLiteral("/movies/a.mp4"), bundle}));
    EXPECT_TRUE(imported_.empty());
    delegate.reopen();
    EXPECT_EQ(fakes_.calls.back(), "signIn:raise");

    fakes_.calls.clear();
    fakes_.signedIn(AppSession{QStringLiteral("u"), std::nullopt});
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());
    // A project being opened at the start keeps the toolbar down.
    EXPECT_EQ(std::count(fakes_.calls.begin(), fakes_.calls.end(), "toolbar"), 0);
    ASSERT_TRUE(waitUntil([&] { return imported_.size() == 1 && fakes_.dialogs->alerts.size() == 1; }));
    EXPECT_EQ(imported_[0], QStringLiteral("/movies/a.mp4"));
    // The missing bundle's alert, which does not block.
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("openFailedAlert") && widget->isVisible()) {
                alert = qobject_cast<QMessageBox*>(widget);
            }
        }
        return alert != nullptr;
    }));
    EXPECT_FALSE(alert->informativeText().isEmpty());
    alert->close();

    fakes_.calls.clear();
    delegate.openRequested({QStringLiteral("vorlen://auth/callback?code=2"), QStringLiteral("/movies/c.mp4")});
    EXPECT_TRUE(fakes_.calls.empty()) << "a sign-in link after the start went somewhere";
    ASSERT_TRUE(waitUntil([&] { return imported_.size() == 2; }));
    EXPECT_EQ(imported_.back(), QStringLiteral("/movies/c.mp4"));
    ASSERT_TRUE(waitUntil([&] { return fakes_.dialogs->alerts.size() == 2; }));
}

struct EnterpriseLinkCase {
    const char* link;
    bool isEnterprise;
};

class EnterpriseLinkRuleTest : public testing::TestWithParam<EnterpriseLinkCase> {};

TEST_P(EnterpriseLinkRuleTest, KnowsTheEnterpriseSettingsLink)
{
    EXPECT_EQ(AppDelegate::isEnterpriseSettingsLink(QString::fromUtf8(GetParam().link)), GetParam().isEnterprise)
        << GetParam().link;
}

INSTANTIATE_TEST_SUITE_P(Rows, EnterpriseLinkRuleTest,
                         testing::Values(EnterpriseLinkCase{"vorlen://settings/enterprise", true},
                                         EnterpriseLinkCase{"vorlen://settings/enterprise/", true},
                                         EnterpriseLinkCase{"vorlen://SETTINGS/enterprise", true},
                                         EnterpriseLinkCase{"VORLEN://settings/enterprise", false},
                                         EnterpriseLinkCase{"vorlen://settings/Enterprise", false},
                                         EnterpriseLinkCase{"vorlen://settings/enterprise?server=x", false},
                                         EnterpriseLinkCase{"vorlen://settings/enterprise#x", false},
                                         EnterpriseLinkCase{"vorlen://settings:1/enterprise", false},
                                         EnterpriseLinkCase{"vorlen://settings/general", false},
                                         EnterpriseLinkCase{"vorlen://auth/callback?code=1", false},
                                         EnterpriseLinkCase{"https://settings/enterprise", false},
                                         EnterpriseLinkCase{"/home/a/settings/enterprise", false}));

// The Enterprise link waits for the start like a file, opens the pane then without the toolbar, and later opens
// it at once; it never reaches the sign-in window or the router.
TEST_F(AppDelegateTest, TheEnterpriseLinkOpensItsPaneOnceStarted)
{
    fakes_.needsSignIn = true;
    fakes_.parts.showEnterpriseSettings = [this] { fakes_.calls.push_back("settings:enterprise"); };
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    AppDelegate delegate(router, fakes_.parts);
    delegate.willFinishLaunching({});
    delegate.didFinishLaunching({});
    fakes_.calls.clear();

    const QString link = QStringLiteral("vorlen://settings/enterprise");
    delegate.openRequested({link});
    EXPECT_TRUE(fakes_.calls.empty());
    EXPECT_EQ(delegate.pendingURLs(), QStringList{link});
    fakes_.signedIn(AppSession{QStringLiteral("u"), std::nullopt});
    EXPECT_EQ(std::count(fakes_.calls.begin(), fakes_.calls.end(), "settings:enterprise"), 1);
    EXPECT_EQ(std::count(fakes_.calls.begin(), fakes_.calls.end(), "toolbar"), 0);

    fakes_.calls.clear();
    delegate.openRequested({link});
    EXPECT_EQ(fakes_.calls, std::vector<std::string>{"settings:enterprise"});
    EXPECT_TRUE(imported_.empty());
}

struct StatusItemCase {
    const char* name;
    bool showInMenuBar;
    bool showInDock;
    bool shows;
};

class StatusItemRuleTest : public testing::TestWithParam<StatusItemCase> {};

TEST_P(StatusItemRuleTest, HidesTheTrayIconOnlyWhenTheOtherWayInIsOn)
{
    EXPECT_EQ(AppDelegate::wantsStatusItem(GetParam().showInMenuBar, GetParam().showInDock), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusItemRuleTest,
                         testing::Values(StatusItemCase{"both", true, true, true},
                                         StatusItemCase{"menuBarOnly", true, false, true},
                                         StatusItemCase{"dockOnly", false, true, false},
                                         // Both off would leave nothing: the tray icon stays.
                                         StatusItemCase{"neither", false, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AppDelegateTest, TheTrayIconFollowsThePreferencesWhileRunning)
{
    ASSERT_TRUE(Prefs::set(Prefs::showInMenuBar, false).has_value());
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    AppDelegate delegate(router, fakes_.parts);
    delegate.willFinishLaunching({});
    delegate.didFinishLaunching({});
    EXPECT_EQ(delegate.statusItem(), nullptr);

    ASSERT_TRUE(Prefs::set(Prefs::showInDock, false).has_value());
    ASSERT_TRUE(waitUntil([&] { return delegate.statusItem() != nullptr; }));
    ASSERT_NE(delegate.statusItem()->contextMenu(), nullptr);
    QStringList titles;
    for (QAction* action : delegate.statusItem()->contextMenu()->actions()) {
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Library"), QStringLiteral("Open Project\u2026"), QStringLiteral("-"),
                                   QStringLiteral("Quit Vorlen")}));

    ASSERT_TRUE(Prefs::set(Prefs::showInDock, true).has_value());
    ASSERT_TRUE(waitUntil([&] { return delegate.statusItem() == nullptr; }));
}

// Without a tray a launch with nothing to open shows a window (the library), so the application is never left
// running out of reach; without a library window a project folder is asked for.
TEST_F(AppDelegateTest, WithoutATrayALaunchShowsAWindow)
{
    fakes_.trayAvailable = false;
    fakes_.parts.showRecorderToolbar = nullptr;
    int libraries = 0;
    {
        QMainWindow library;
        showLibraryAs(library, libraries);
        AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
        AppDelegate delegate(router, fakes_.parts);
        delegate.willFinishLaunching({});
        delegate.didFinishLaunching({});
        ASSERT_TRUE(waitUntil([&] { return libraries == 1; }));
        // The shown window keeps the application running: only this test's own exit ends the loop.
        QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(42); });
        EXPECT_EQ(QCoreApplication::exec(), 42);
    }

    fakes_.parts.showLibrary = nullptr;
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    std::vector<QString> openStarts;
    router.parts().chooseToOpen = [&openStarts](const QString& start) {
        openStarts.push_back(start);
        return std::optional<QString>();
    };
    AppDelegate delegate(router, fakes_.parts);
    delegate.willFinishLaunching({});
    delegate.didFinishLaunching({});
    ASSERT_TRUE(waitUntil([&] { return openStarts.size() == 1; }));
    EXPECT_EQ(openStarts[0], Prefs::projectsFolder());
    // Nothing was chosen, so the application ended. Until the application's loop runs once more, every later
    // event loop of this process would return at once.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    // With a tray nothing is put up: the application lives in the tray.
    fakes_.trayAvailable = true;
    AppRouter trayRouter(quietRouterParts(fakes_.dialogs, &imported_));
    trayRouter.parts().chooseToOpen = router.parts().chooseToOpen;
    AppDelegate inTray(trayRouter, fakes_.parts);
    inTray.willFinishLaunching({});
    inTray.didFinishLaunching({});
    QTest::qWait(100);
    EXPECT_EQ(openStarts.size(), 1u);
}

// A launch's only file can fail while the launch is still under way (its reading ended before the open waited on
// it): its alert is up before the start looks for a window to show. Without a tray the library must not come up
// behind the alert, which would keep the application running once the person dismissed it; the launch ends with 1.
TEST_F(AppDelegateTest, WithoutATrayAFileThatFailedAtOnceEndsWithItsAlert)
{
    const bool quitsOnLastWindow = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    fakes_.trayAvailable = false;
    int libraries = 0;
    QMainWindow library;
    library.setObjectName(QStringLiteral("libraryWindow"));
    showLibraryAs(library, libraries);
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    AppDelegate delegate(router, fakes_.parts);
    delegate.willFinishLaunching({});
    delegate.openRequested({QStringLiteral("/nowhere/broken.mp4")});
    delegate.didFinishLaunching({});
    // As the editor reports a bundle that failed at once: its alert, shown before the loop runs again (the movie
    // only holds the launch open, as the bundle would; its import fails with a scripted alert).
    auto* alert = new QMessageBox(QMessageBox::Critical, QStringLiteral("Could not open project"),
                                  QStringLiteral("Could not open project"), QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    QTimer::singleShot(300, alert, &QMessageBox::accept);
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, qApp, [] { QCoreApplication::exit(42); });
    stillRunning.start(2000);

    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_EQ(libraries, 0);
    QApplication::setQuitOnLastWindowClosed(quitsOnLastWindow);
}

// Without a tray, closing the last window never ends the application, whichever it was (the library, an editor
// after a take, an alert such as a failed take's "Recording failed" with the toolbar down): the toolbar comes back
// after it instead.
struct LastWindowCase {
    const char* name;
    bool isAlert;
    // The closed window's object name.
    const char* window;
};

class LastWindowTest : public AppDelegateTest, public testing::WithParamInterface<LastWindowCase> {};

TEST_P(LastWindowTest, ClosingTheLastWindowBringsTheToolbarBack)
{
    const LastWindowCase& row = GetParam();
    // As the application runs: only the delegate decides about the last window.
    const bool quitsOnLastWindow = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    fakes_.trayAvailable = false;
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    AppDelegate delegate(router, fakes_.parts);
    delegate.willFinishLaunching({});
    delegate.didFinishLaunching({});
    fakes_.calls.clear();

    QTimer closeLast;
    closeLast.setSingleShot(true);
    QObject::connect(&closeLast, &QTimer::timeout, qApp, [&] {
        if (row.isAlert) {
            // As the recorder reports a failure: a modal alert of no window, answered by the person.
            QMessageBox alert(QMessageBox::Warning, QString(), QStringLiteral("Recording failed"), QMessageBox::Ok);
            QTimer::singleShot(100, &alert, &QMessageBox::accept);
            alert.exec();
            return;
        }
        auto* window = new QMainWindow;
        window->setObjectName(QString::fromLatin1(row.window));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QTimer::singleShot(100, window, &QWidget::close);
    });
    closeLast.start(0);
    // Ends the loop unless the application ended it first.
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, qApp, [] { QCoreApplication::exit(42); });
    stillRunning.start(1500);

    EXPECT_EQ(QCoreApplication::exec(), 42) << "the application ended";
    EXPECT_EQ(std::count(fakes_.calls.begin(), fakes_.calls.end(), "toolbar"), 1);
    QApplication::setQuitOnLastWindowClosed(quitsOnLastWindow);
}

INSTANTIATE_TEST_SUITE_P(Rows, LastWindowTest,
                         testing::Values(LastWindowCase{"alert", true, ""},
                                         LastWindowCase{"editor", false, "editorWindow"},
                                         LastWindowCase{"library", false, "libraryWindow"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A sign-out elsewhere never interrupts a take: the delegate waits for it to end, then says so and relaunches.
TEST_F(AppDelegateTest, ASessionEndingDuringATakeWaitsForTheTake)
{
    fakes_.session = AppSession{QStringLiteral("u"), std::nullopt};
    AppRouter router(quietRouterParts(fakes_.dialogs, &imported_));
    AppDelegate delegate(router, fakes_.parts);
    delegate.sessionRecheckMilliseconds = 50;
    int relaunches = 0;
    delegate.relaunchForTesting = [&] { ++relaunches; };
    delegate.willFinishLaunching({});
    delegate.didFinishLaunching({});
    ASSERT_TRUE(fakes_.sessionEnded);

    fakes_.recording = true;
    fakes_.calls.clear();
    fakes_.sessionEnded();
    QTest::qWait(200);
    EXPECT_TRUE(fakes_.dialogs->alerts.empty());
    EXPECT_EQ(relaunches, 0);
    EXPECT_TRUE(fakes_.calls.empty());

    fakes_.recording = false;
    ASSERT_TRUE(waitUntil([&] { return relaunches == 1; }));
    ASSERT_EQ(fakes_.dialogs->alerts.size(), 1u);
    EXPECT_TRUE(
        fakes_.dialogs->alerts[0].startsWith(QStringLiteral("You were signed out | Your Vorlen session ended")));
    EXPECT_EQ(fakes_.calls, std::vector<std::string>{"usage:stop"});
}

// The relaunch waits for the old process through the lock it holds until it ends (a process number could by then
// name another process), then starts the program with the path passed as an argument, never as script text.
TEST(RelaunchTest, StartsTheNewInstanceOnlyOnceTheOldOneHasEnded)
{
    QTemporaryDir folder;
    const QString lock = folder.filePath(QStringLiteral("app.sock.lock"));
    const QString marker = folder.filePath(QStringLiteral("started"));
    // A program whose path would break a script it was pasted into.
    const QString program = folder.filePath(QStringLiteral("it's \"$(new)\"; vorlen"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // This process stands for the old instance: it holds the lock until it "ends".
    int held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const QStringList arguments = AppDelegate::relaunchArguments(program, lock);
    ASSERT_FALSE(arguments[1].contains(program));
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"), arguments));
    QTest::qWait(700);
    EXPECT_FALSE(QFile::exists(marker)) << "the new instance started while the old one ran";

    ::close(held);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
}

} // namespace
} // namespace vorlen
