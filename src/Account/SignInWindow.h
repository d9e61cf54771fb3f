#pragma once

#include "Account/SignInModel.h"
#include "Base/Result.h"
#include "Services/Account/AuthError.h"
#include "Services/Account/AuthSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QMenuBar;

namespace vorlen {

class Account;
class SignInView;

// The one sign-in window of the application, which gates its start while accounts are in use and nobody is
// signed in. It hosts the sign-in screen and its model, runs the browser sign-in (the provider's page opens in
// the user's browser; its answer comes back as a "vorlen://auth/callback" link handed to handleCallback()), and on
// success stores the session in the account, hides the window and tells its caller once. Closing the window while
// sign-in is still needed quits the application.
//
//   idle --show()--> showing --finish--> idle
//   showing --signIn(provider)--> waiting for the browser --callback / Cancel / 10 minutes--> showing
//
// A link that arrives while no window is shown waits for the next show() (the latest one wins). While a browser
// sign-in waits, a link completes it with its own verifier; otherwise a link completes the e-mail sign-in.
// Thread: main thread only. The account must outlive it.
class SignInWindow : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kBrowserTimeout{10};

    // Over `account`; Account::shared() (looked up at each use) when it is null.
    explicit SignInWindow(Account* account, QObject* parent = nullptr);
    ~SignInWindow() override;

    // The application's one sign-in window over Account::shared().
    static SignInWindow& shared();

    // Shows the window (or brings it forward) and calls `onSignedIn` once after a sign-in; a later call's callback
    // replaces an earlier one's.
    void show(std::function<void(const AuthSession& session)> onSignedIn);
    // Brings the window forward, when there is one.
    void raise();
    // A sign-in callback link: to the browser sign-in waiting for it, else to the e-mail sign-in, else kept for the
    // next show().
    void handleCallback(const QUrl& url);
    // Ends a waiting browser sign-in as cancelled.
    void cancelBrowserSignIn();

    QWidget* window() const { return window_; }
    SignInModel* model() const { return model_; }
    bool isWaitingForBrowser() const { return browserWaiting_; }

    // Opens the provider's page; QDesktopServices::openUrl unless set. False when nothing could open it.
    std::function<bool(const QUrl& url)> openURL;
    // The privacy policy page the footer links to.
    QString privacyURL;
    // Ends the application when the window is closed before a sign-in; QCoreApplication::quit unless set.
    std::function<void()> quit;
    // The menu bar of a window as show() makes it, which takes it; no bar when unset or when it gives none.
    std::function<QMenuBar*(QWidget& window)> makeMenuBar;

signals:
    // A waiting browser sign-in ended: its callback link, or an empty URL when it was cancelled.
    void browserEnded(const QUrl& callback);

private:
    QCoro::Task<Result<std::optional<AuthSession>, AuthError>> browserSignIn(AuthProvider provider);
    void finish(const AuthSession& session);
    void windowClosed();
    // Deletes the window and its model now, shown or not.
    void releaseWindow();
    Account& account() const;

    Account* account_;
    QPointer<QWidget> window_;
    QPointer<SignInModel> model_;
    std::function<void(const AuthSession&)> onSignedIn_;
    std::optional<QUrl> pendingCallback_;
    bool browserWaiting_ = false;
};

} // namespace vorlen
