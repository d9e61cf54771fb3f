#include "Services/Account/Account.h"

#include "Platform/Network/SharedNetwork.h"
#include "Platform/Process/SnapshotMode.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <utility>
#include <vector>

namespace vorlen {

// The refresh in flight: its outcome once the request has answered, and the callers waiting for it.
struct Account::RefreshFlight {
    std::optional<Result<AuthSession, AuthError>> outcome;
    std::vector<std::coroutine_handle<>> waiters;

    // What a waiter awaits. It holds the flight by pointer: g++ 12 awaits a copy of an lvalue awaitable.
    struct Awaiter {
        std::shared_ptr<RefreshFlight> flight;

        bool await_ready() const noexcept { return flight->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
        Result<AuthSession, AuthError> await_resume() const { return *flight->outcome; }
    };

    // In the order they asked. Waiters read only the outcome, so the account may be gone by then.
    void resumeWaiters()
    {
        std::vector<std::coroutine_handle<>> resumed = std::move(waiters);
        for (const std::coroutine_handle<> waiter : resumed) {
            waiter.resume();
        }
    }
};

namespace {

[[maybe_unused]] bool accountIsMainThread()
{
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::unique_ptr<Account>& accountSharedSlot()
{
    static std::unique_ptr<Account> shared;
    return shared;
}

} // namespace

Account& Account::shared()
{
    std::unique_ptr<Account>& slot = accountSharedSlot();
    if (!slot) {
        slot = std::make_unique<Account>(AuthClient(AccountConfig::current(), sharedNetwork()), std::nullopt,
                                         std::make_unique<KeychainSessionStore>(), SnapshotMode::isOn());
    }
    return *slot;
}

void Account::setSharedForTesting(std::unique_ptr<Account> account)
{
    accountSharedSlot() = std::move(account);
}

Account::Account(AuthClient client, std::optional<SupabaseREST> rest, std::unique_ptr<SessionStore> store,
                 bool isSnapshotMode, QObject* parent)
    : QObject(parent), client_(std::move(client)), rest_(rest ? std::move(*rest) : SupabaseREST(client_)),
      store_(std::move(store)), clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    Q_ASSERT(store_);
    if (client_.config().isConfigured() && !isSnapshotMode) {
        session_ = store_->load();
    }
}

Account::~Account() = default;

void Account::setSession(std::optional<AuthSession> session)
{
    Q_ASSERT(accountIsMainThread());
    session_ = std::move(session);
    emit sessionChanged();
}

std::optional<AuthUser> Account::user() const
{
    if (!session_) {
        return std::nullopt;
    }
    return session_->user;
}

bool Account::signedIn(AuthSession session)
{
    Q_ASSERT(accountIsMainThread());
    session_ = std::move(session);
    const bool isStored = store_->save(session_);
    if (!isStored) {
        qWarning("account: the keyring refused to store the session; it holds until Vorlen quits");
    }
    emit sessionChanged();
    return isStored;
}

bool Account::clearSessionAndStore()
{
    session_.reset();
    const bool isDeleted = store_->save(std::nullopt);
    if (!isDeleted) {
        qWarning("account: the keyring refused to delete the stored session");
    }
    emit sessionChanged();
    return isDeleted;
}

QCoro::Task<Result<QString, AuthError>> Account::accessToken(bool forceRefresh)
{
    Q_ASSERT(accountIsMainThread());
    if (!session_) {
        co_return AuthError::sessionEnded();
    }
    AuthSession starting = *session_;
    if (!forceRefresh && clock_().msecsTo(starting.expiresAt) >= std::chrono::milliseconds(kRefreshMargin).count()) {
        co_return starting.accessToken;
    }
    if (refreshing_) {
        // Waiters take the refresh's own answer and leave the session to the caller that started it.
        // A named awaiter: g++ 12 destroys a temporary one in a co_await expression twice.
        RefreshFlight::Awaiter awaiter{refreshing_};
        const Result<AuthSession, AuthError> outcome = co_await awaiter;
        if (!outcome) {
            co_return outcome.error();
        }
        co_return outcome->accessToken;
    }
    co_return co_await refreshAndKeep(std::move(starting));
}

QCoro::Task<Result<QString, AuthError>> Account::refreshAndKeep(AuthSession starting)
{
    const std::shared_ptr<RefreshFlight> flight = std::make_shared<RefreshFlight>();
    refreshing_ = flight;
    const QPointer<Account> alive(this);
    flight->outcome = co_await client_.refresh(starting.refreshToken);
    if (!alive) {
        flight->resumeWaiters();
        co_return AuthError::sessionEnded();
    }

    const bool isSameUser = session_ && session_->user.id == starting.user.id;
    std::optional<Result<QString, AuthError>> answer;
    if (flight->outcome->has_value()) {
        if (isSameUser) {
            AuthSession kept = flight->outcome->value();
            for (auto field : {&AuthUser::name, &AuthUser::avatarURL, &AuthUser::provider}) {
                if (!(kept.user.*field)) {
                    kept.user.*field = starting.user.*field;
                }
            }
            answer = kept.accessToken;
            // A refused store is logged there; the token of this run is good either way.
            static_cast<void>(signedIn(std::move(kept)));
        } else {
            // Signed out, or another person signed in, while the refresh ran: its session is not ours to keep.
            answer = AuthError::sessionEnded();
        }
    } else if (flight->outcome->error().kind == AuthError::Kind::sessionEnded) {
        if (isSameUser) {
            // The backend ended it: an item the keyring kept fails the same way in the next run.
            static_cast<void>(clearSessionAndStore());
            if (onSessionEnded) {
                onSessionEnded();
            }
        }
        answer = AuthError::sessionEnded();
    } else {
        answer = flight->outcome->error();
    }
    if (refreshing_ == flight) {
        refreshing_.reset();
    }
    flight->resumeWaiters();
    co_return std::move(*answer);
}

QCoro::Task<bool> Account::signOut()
{
    Q_ASSERT(accountIsMainThread());
    if (!session_) {
        co_return true;
    }
    const QPointer<Account> alive(this);
    co_await client_.signOut(session_->accessToken);
    if (!alive) {
        co_return true;
    }
    co_return clearSessionAndStore();
}

QCoro::Task<Result<void, AuthError>> Account::deleteAccount()
{
    Q_ASSERT(accountIsMainThread());
    const QPointer<Account> alive(this);
    const Result<QString, AuthError> token = co_await accessToken(false);
    if (!token) {
        co_return token.error();
    }
    if (!alive) {
        co_return AuthError::sessionEnded();
    }
    const Result<QByteArray, AuthError> deleted =
        co_await rest_.rpc(QString::fromLatin1("delete_my_account"), JSONValue::Object(), *token);
    if (!deleted) {
        co_return deleted.error();
    }
    if (alive) {
        // The account is gone on the backend, so an item the keyring kept can never be used again.
        static_cast<void>(clearSessionAndStore());
    }
    co_return Result<void, AuthError>();
}

} // namespace vorlen
