#pragma once

#include "Base/Result.h"
#include "Services/Account/AuthClient.h"
#include "Services/Account/AuthError.h"
#include "Services/Account/AuthSession.h"
#include "Services/Account/SessionStore.h"
#include "Services/Account/SupabaseREST.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// The signed-in session of this run: loaded from the session store at construction, replaced at sign-in and after
// each token refresh, cleared at sign-out, account deletion or when the backend ends the session. Every bearer
// token for the backend comes from accessToken().
//
//   signed out --signedIn()--> signed in --signedIn() / refresh of the same user--> signed in
//   signed in --signOut() / deleteAccount() succeeded / refresh refused--> signed out
//
// A refresh refused by the backend also calls onSessionEnded once. At most one refresh is in flight: callers that
// ask meanwhile wait for it and get its token or its error.
// Thread: main thread only; the asynchronous operations run on its event loop. The account must outlive the tasks
// it returns (the shared one lives for the process).
class Account : public QObject {
    Q_OBJECT

public:
    // A token with at least this long left is handed out without a refresh.
    static constexpr std::chrono::seconds kRefreshMargin{60};

    // The process's account: the configuration of AccountConfig::current(), the shared network manager, the
    // keyring session store; a snapshot run (SnapshotMode::isOn()) never reads the store. Made on first
    // use, after the application object exists.
    static Account& shared();
    // Puts `account` in place of the shared one for the rest of the process; for tests.
    static void setSharedForTesting(std::unique_ptr<Account> account);

    // Without `rest`, one is made for the client's backend and network manager. Reads `store` once, only when the
    // client's configuration is complete and `isSnapshotMode` is false.
    Account(AuthClient client, std::optional<SupabaseREST> rest, std::unique_ptr<SessionStore> store,
            bool isSnapshotMode = false, QObject* parent = nullptr);
    ~Account() override;

    const std::optional<AuthSession>& session() const { return session_; }
    // Changes memory only (no store write); sessionChanged follows.
    void setSession(std::optional<AuthSession> session);
    // Accounts are in use in this run: the configuration is complete.
    bool isRequired() const { return client_.config().isConfigured(); }
    // Accounts are in use and nobody is signed in.
    bool needsSignIn() const { return isRequired() && !session_; }
    std::optional<AuthUser> user() const;
    // False when the session will not survive a restart (no keyring service runs).
    bool isSessionPersistent() const { return store_->isPersistent(); }

    const AuthClient& client() const { return client_; }
    const SupabaseREST& rest() const { return rest_; }

    // Takes the session of a finished sign-in: memory first, then the store. Makes no request. False when the store
    // refused it: the session then holds for this run only, and the person is to be told.
    bool signedIn(AuthSession session);
    // A bearer token: the session's own while at least a minute is left and `forceRefresh` is false, else a
    // refreshed one. sessionEnded when nobody is signed in or the backend refused the refresh (the session is then
    // cleared, the item deleted and onSessionEnded called); other failures (offline, a rate limit) leave the session
    // as it was, so the next call tries again.
    QCoro::Task<Result<QString, AuthError>> accessToken(bool forceRefresh);
    // Ends the session on the backend (outcome ignored) and locally. False when the store refused to delete the
    // stored session, which a later run would then find again; the person is to be told.
    QCoro::Task<bool> signOut();
    // Deletes the account on the backend ("delete_my_account"), then ends the session locally. On failure nothing
    // local changes.
    QCoro::Task<Result<void, AuthError>> deleteAccount();

    // Called on the main thread once each time a refresh finds that the backend has ended the session.
    std::function<void()> onSessionEnded;

    // Replaces the clock the one-minute rule reads; for tests.
    void setClockForTesting(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

signals:
    // After every change of session(); the new value is in place.
    void sessionChanged();

private:
    struct RefreshFlight;

    QCoro::Task<Result<QString, AuthError>> refreshAndKeep(AuthSession starting);
    // False when the store kept the old item.
    bool clearSessionAndStore();

    AuthClient client_;
    SupabaseREST rest_;
    std::unique_ptr<SessionStore> store_;
    std::optional<AuthSession> session_;
    std::shared_ptr<RefreshFlight> refreshing_;
    std::function<QDateTime()> clock_;
};

} // namespace vorlen
