/*
 * Connects the launch and the Account pane to the shared account, sign-in window and usage
 * recorder. Both sides receive structs of callbacks, and each callback looks up its shared object
 * when it is called, so filling the hooks starts nothing. Sessions pass through appSession() on
 * their way to the launch, whether they come from a fresh sign-in or from the stored session.
 */
#include "Shell/AccountParts.h"

#include "Account/SignInWindow.h"
#include "Platform/Ipc/SingleInstance.h"
#include "Services/Account/Account.h"
#include "Services/Usage/Usage.h"
#include "Services/Usage/UsageStore.h"

#include <QHostInfo>
#include <QSysInfo>

namespace vorlen {

AppSession appSession(const AuthSession& session)
{
    AppSession made{session.user.id, session.user.provider};
    // An e-mail sign-in counts as no provider.
    if (made.provider == QStringLiteral("email")) {
        // AppDelegate::startApp() writes "email" again for a missing provider when it records the
        // sign-in.
        made.provider.reset();
    }
    return made;
}

void fillAccountHooks(AppAccountHooks& hooks, const QString& privacyURL)
{
    hooks.needsSignIn = [] { return Account::shared().needsSignIn(); };
    // The URL is captured by value, as the hook outlives this call's reference.
    hooks.showSignIn = [privacyURL](std::function<void(const AppSession&)> onSignedIn) {
        SignInWindow& window = SignInWindow::shared();
        // Set before show(), so the window has its link when it appears.
        window.privacyURL = privacyURL;
        window.show([onSignedIn = std::move(onSignedIn)](const AuthSession& session) {
            if (onSignedIn) {
                onSignedIn(appSession(session));
            }
        });
    };
    hooks.raiseSignIn = [] { SignInWindow::shared().raise(); };
    hooks.deliverSignInLink = [](const QString& link) { SignInWindow::shared().handleCallback(QUrl(link)); };
    hooks.session = []() -> std::optional<AppSession> {
        const std::optional<AuthSession>& session = Account::shared().session();
        // Signed out gives nullopt, on which startApp() skips starting usage.
        return session ? std::optional<AppSession>(appSession(*session)) : std::nullopt;
    };
    hooks.setSessionEndedHandler = [](std::function<void()> handler) {
        // Assigning replaces any earlier handler; there is one at a time.
        Account::shared().onSessionEnded = std::move(handler);
    };
}

AccountPaneHooks accountPaneHooks(std::function<bool()> isRecording)
{
    AccountPaneHooks hooks;
    hooks.isRecording = std::move(isRecording);
    hooks.relaunch = [] {
        // The new process waits on this lock until the present one has ended, so the path must
        // belong to the same socket that runApplication() claims.
        AppDelegate::relaunch(AppDelegate::launcherPath(),
                              SingleInstance::lockPathFor(SingleInstance::defaultSocketPath()));
    };
    hooks.computerName = [] { return QSysInfo::machineHostName(); };
    // The pane reads and drives the one usage recorder the launch started.
    hooks.usageLastSync = [] { return Usage::shared().lastSync(); };
    hooks.usageDeviceID = []() -> std::optional<QString> {
        // The local shared_ptr keeps the store alive through the call. Without a store the pane
        // gets nullopt, not an empty text.
        const std::shared_ptr<UsageStore> store = Usage::shared().store();
        return store ? std::optional<QString>(store->deviceID().toString(QUuid::WithoutBraces).toLower())
                     : std::nullopt;
    };
    hooks.usageFolder = []() -> std::optional<QString> {
        const std::shared_ptr<UsageStore> store = Usage::shared().store();
        return store ? std::optional<QString>(store->folder()) : std::nullopt;
    };
    hooks.syncUsage = [] { return Usage::shared().sync(); };
    hooks.stopUsage = [] { Usage::shared().stop(); };
    // Only the user's id is passed on to the recorder.
    hooks.startUsage = [](const AuthUser& user) { Usage::shared().start(user.id); };
    return hooks;
}

} // namespace vorlen
