#include "Services/Account/Account.h"

#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include "AccountBackendServer.h"
#include "AccountTaskWait.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

const QDateTime kAccountNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

AuthSession accountSession(qint64 secondsLeft, const QString& token = QStringLiteral("acc-old"))
{
    AuthSession session;
    session.accessToken = token;
    session.refreshToken = QStringLiteral("ref-old");
    session.expiresAt = kAccountNow.addSecs(secondsLeft);
    session.user = AuthUser{QStringLiteral("u-1"), QStringLiteral("ada@x.org"), QStringLiteral("Ada"),
                            QStringLiteral("https://x/ada.png"), QStringLiteral("github")};
    return session;
}

QByteArray accountRefreshAnswer(const QByteArray& token, const QByteArray& userID = "u-1",
                                const QByteArray& metadata = "{}")
{
    return R"({"access_token":")" + token + R"(","refresh_token":"ref-)" + token +
           R"(","expires_in":3600,"user":{"id":")" + userID + R"(","email":"new@x.org","user_metadata":)" + metadata +
           "}}";
}

// A store that counts its reads.
class AccountCountingStore final : public SessionStore {
public:
    explicit AccountCountingStore(int* loads) : loads_(loads) {}
    std::optional<AuthSession> load() override
    {
        ++*loads_;
        return accountSession(3600);
    }
    bool save(const std::optional<AuthSession>&) override { return true; }
    bool isPersistent() const override { return true; }

private:
    int* loads_;
};

void accountSpinEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class AccountTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()) << server_.failure().toStdString(); }

    // An account signed in with `session` (when given), kept in a memory store that `store_` watches.
    std::unique_ptr<Account> makeAccount(std::optional<AuthSession> session)
    {
        auto store = std::make_unique<MemorySessionStore>(std::move(session));
        store_ = store.get();
        auto account =
            std::make_unique<Account>(AuthClient(server_.config(), network_), std::nullopt, std::move(store));
        account->setClockForTesting([] { return kAccountNow; });
        return account;
    }

    AccountBackendServer server_;
    QNetworkAccessManager network_;
    MemorySessionStore* store_ = nullptr;
};

struct TokenAgeCase {
    const char* name;
    qint64 secondsLeft;
    bool forceRefresh;
    bool expectsRefresh;
};

class AccountTokenAgeTest : public AccountTest, public testing::WithParamInterface<TokenAgeCase> {};

TEST_P(AccountTokenAgeTest, RefreshesOnlyInTheLastMinuteOrWhenForced)
{
    server_.route("POST /auth/v1/token", BackendAnswer{200, accountRefreshAnswer("acc-new")});
    const std::unique_ptr<Account> account = makeAccount(accountSession(GetParam().secondsLeft));
    const Result<QString, AuthError> token = waitForTask(account->accessToken(GetParam().forceRefresh));
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, GetParam().expectsRefresh ? QStringLiteral("acc-new") : QStringLiteral("acc-old"));
    EXPECT_EQ(server_.count("POST /auth/v1/token"), GetParam().expectsRefresh ? 1 : 0);
    if (GetParam().expectsRefresh) {
        EXPECT_EQ(server_.requests().back().query, "grant_type=refresh_token");
        EXPECT_EQ(server_.requests().back().body, R"({"refresh_token":"ref-old"})");
        EXPECT_EQ(store_->load()->accessToken, QStringLiteral("acc-new"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountTokenAgeTest,
                         testing::Values(TokenAgeCase{"sixtyOneSecondsLeft", 61, false, false},
                                         TokenAgeCase{"exactlyAMinuteLeft", 60, false, false},
                                         TokenAgeCase{"fiftyNineSecondsLeft", 59, false, true},
                                         TokenAgeCase{"expired", -300, false, true},
                                         TokenAgeCase{"forced", 3600, true, true}),
                         [](const testing::TestParamInfo<TokenAgeCase>& info) { return info.param.name; });

TEST_F(AccountTest, ConcurrentCallersShareOneRefresh)
{
    server_.route("POST /auth/v1/token", BackendAnswer{200, accountRefreshAnswer("acc-new"), true});
    const std::unique_ptr<Account> account = makeAccount(accountSession(10));
    QCoro::Task<Result<QString, AuthError>> first = account->accessToken(false);
    QCoro::Task<Result<QString, AuthError>> second = account->accessToken(false);
    QCoro::Task<Result<QString, AuthError>> third = account->accessToken(true);
    ASSERT_TRUE(server_.waitForRequests(1));
    accountSpinEventLoop(100);
    EXPECT_EQ(server_.count("POST /auth/v1/token"), 1);
    server_.releaseHeld();
    for (QCoro::Task<Result<QString, AuthError>>* task : {&first, &second, &third}) {
        const Result<QString, AuthError> token = waitForTask(*task);
        ASSERT_TRUE(token);
        EXPECT_EQ(*token, QStringLiteral("acc-new"));
    }
    EXPECT_EQ(store_->saveCountForTesting(), 1);
    EXPECT_EQ(server_.count("POST /auth/v1/token"), 1);
}

TEST_F(AccountTest, RefreshKeepsProfileFieldsTheAnswerLacks)
{
    const std::unique_ptr<Account> account = makeAccount(accountSession(0));
    int changes = 0;
    QObject::connect(account.get(), &Account::sessionChanged, [&changes] { ++changes; });

    server_.route("POST /auth/v1/token", BackendAnswer{200, accountRefreshAnswer("acc-2")});
    ASSERT_TRUE(waitForTask(account->accessToken(true)));
    AuthUser expected{QStringLiteral("u-1"), QStringLiteral("new@x.org"), QStringLiteral("Ada"),
                      QStringLiteral("https://x/ada.png"), QStringLiteral("github")};
    EXPECT_EQ(account->user(), expected);
    EXPECT_EQ(store_->load()->user, expected);

    server_.route("POST /auth/v1/token",
                  BackendAnswer{200, accountRefreshAnswer("acc-3", "u-1", R"({"full_name":"Ada L","picture":"p"})")});
    ASSERT_TRUE(waitForTask(account->accessToken(true)));
    expected.name = QStringLiteral("Ada L");
    expected.avatarURL = QStringLiteral("p");
    EXPECT_EQ(account->user(), expected);
    EXPECT_EQ(account->session()->accessToken, QStringLiteral("acc-3"));
    EXPECT_EQ(changes, 2);
}

TEST_F(AccountTest, SignOutDuringARefreshDropsItsSession)
{
    server_.route("POST /auth/v1/token", BackendAnswer{200, accountRefreshAnswer("acc-new"), true});
    server_.route("POST /auth/v1/logout", BackendAnswer{204, ""});
    const std::unique_ptr<Account> account = makeAccount(accountSession(0));
    int ended = 0;
    account->onSessionEnded = [&ended] { ++ended; };
    QCoro::Task<Result<QString, AuthError>> starter = account->accessToken(false);
    QCoro::Task<Result<QString, AuthError>> waiter = account->accessToken(false);
    ASSERT_TRUE(server_.waitForRequests(1));
    waitForTask(account->signOut());
    EXPECT_EQ(server_.requests().back().headers.value("authorization"), "Bearer acc-old");
    server_.releaseHeld();

    const Result<QString, AuthError> started = waitForTask(starter);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), AuthError::sessionEnded());
    // Those who only waited get what the refresh brought.
    const Result<QString, AuthError> waited = waitForTask(waiter);
    ASSERT_TRUE(waited);
    EXPECT_EQ(*waited, QStringLiteral("acc-new"));
    EXPECT_EQ(account->session(), std::nullopt);
    EXPECT_EQ(store_->load(), std::nullopt);
    EXPECT_EQ(ended, 0);
}

TEST_F(AccountTest, AnAccountGoneDuringARefreshLeavesItsCallersAnswered)
{
    server_.route("POST /auth/v1/token", BackendAnswer{200, accountRefreshAnswer("acc-new"), true});
    std::unique_ptr<Account> account = makeAccount(accountSession(0));
    QCoro::Task<Result<QString, AuthError>> starter = account->accessToken(false);
    QCoro::Task<Result<QString, AuthError>> waiter = account->accessToken(false);
    ASSERT_TRUE(server_.waitForRequests(1));
    account.reset();
    server_.releaseHeld();
    const Result<QString, AuthError> started = waitForTask(starter);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), AuthError::sessionEnded());
    const Result<QString, AuthError> waited = waitForTask(waiter);
    ASSERT_TRUE(waited);
    EXPECT_EQ(*waited, QStringLiteral("acc-new"));
}

TEST_F(AccountTest, ARefusedRefreshEndsTheSessionOnce)
{
    server_.route("POST /auth/v1/token", BackendAnswer{400, R"({"error_code":"refresh_token_not_found"})", true});
    const std::unique_ptr<Account> account = makeAccount(accountSession(0));
    int ended = 0;
    account->onSessionEnded = [&ended, &account] {
        ++ended;
        EXPECT_FALSE(account->session());
    };
    QCoro::Task<Result<QString, AuthError>> first = account->accessToken(false);
    QCoro::Task<Result<QString, AuthError>> second = account->accessToken(false);
    QCoro::Task<Result<QString, AuthError>> third = account->accessToken(false);
    ASSERT_TRUE(server_.waitForRequests(1));
    server_.releaseHeld();
    for (QCoro::Task<Result<QString, AuthError>>* task : {&first, &second, &third}) {
        const Result<QString, AuthError> token = waitForTask(*task);
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error(), AuthError::sessionEnded());
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(store_->load(), std::nullopt);
    EXPECT_TRUE(account->needsSignIn());

    const Result<QString, AuthError> after = waitForTask(account->accessToken(false));
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), AuthError::sessionEnded());
    EXPECT_EQ(server_.requests().size(), 1);
}

TEST_F(AccountTest, FailuresOtherThanRefusalKeepTheSessionForTheNextTry)
{
    const AuthSession stale = accountSession(5);
    const std::unique_ptr<Account> account = makeAccount(stale);
    for (const auto& [answer, expected] :
         {std::pair{BackendAnswer{503, "{}"}, AuthError::offline()},
          std::pair{BackendAnswer{429, R"({"msg":"slow down"})"},
                    AuthError::rejected(429, std::nullopt, QStringLiteral("slow down"))},
          std::pair{BackendAnswer{200, R"({"access_token":"x"})"}, AuthError::badResponse()}}) {
        server_.route("POST /auth/v1/token", answer);
        const Result<QString, AuthError> token = waitForTask(account->accessToken(false));
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error(), expected);
        EXPECT_EQ(account->session(), stale);
    }
    EXPECT_EQ(store_->saveCountForTesting(), 0);
    EXPECT_EQ(server_.count("POST /auth/v1/token"), 3);
}

TEST_F(AccountTest, SignOutAlwaysEndsTheSessionLocally)
{
    QNetworkAccessManager network;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QUrl closed(QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    auto store = std::make_unique<MemorySessionStore>(accountSession(3600));
    MemorySessionStore* watched = store.get();
    Account offline(AuthClient(AccountConfig{closed, QStringLiteral("k")}, network), std::nullopt, std::move(store));
    ASSERT_TRUE(offline.session());
    waitForTask(offline.signOut());
    EXPECT_EQ(offline.session(), std::nullopt);
    EXPECT_EQ(watched->load(), std::nullopt);

    // Nobody signed in: nothing is sent, nothing stored.
    const std::unique_ptr<Account> account = makeAccount(std::nullopt);
    waitForTask(account->signOut());
    EXPECT_TRUE(server_.requests().isEmpty());
    EXPECT_EQ(store_->saveCountForTesting(), 0);
}

TEST_F(AccountTest, DeletingTheAccountEndsTheSessionOnlyOnSuccess)
{
    const std::unique_ptr<Account> account = makeAccount(accountSession(3600));
    server_.route("POST /rest/v1/rpc/delete_my_account", BackendAnswer{500, "{}"});
    const Result<void, AuthError> failed = waitForTask(account->deleteAccount());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), AuthError::offline());
    EXPECT_TRUE(account->session());
    EXPECT_TRUE(store_->load());

    server_.route("POST /rest/v1/rpc/delete_my_account", BackendAnswer{204, ""});
    ASSERT_TRUE(waitForTask(account->deleteAccount()));
    EXPECT_EQ(account->session(), std::nullopt);
    EXPECT_EQ(store_->load(), std::nullopt);
    const BackendRequest& request = server_.requests().back();
    EXPECT_EQ(request.headers.value("authorization"), "Bearer acc-old");
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(server_.count("POST /auth/v1/logout"), 0);

    const Result<void, AuthError> signedOut = waitForTask(account->deleteAccount());
    ASSERT_FALSE(signedOut);
    EXPECT_EQ(signedOut.error(), AuthError::sessionEnded());
    EXPECT_EQ(server_.requests().size(), 2);
}

TEST_F(AccountTest, TheStoreIsReadOnlyWhenAccountsAreOnOutsideSnapshots)
{
    int loads = 0;
    const Account unconfigured(AuthClient(AccountConfig{std::nullopt, QStringLiteral("k")}, network_), std::nullopt,
                               std::make_unique<AccountCountingStore>(&loads));
    EXPECT_FALSE(unconfigured.needsSignIn());
    EXPECT_FALSE(unconfigured.isRequired());
    const Account snapshot(AuthClient(server_.config(), network_), std::nullopt,
                           std::make_unique<AccountCountingStore>(&loads), true);
    EXPECT_TRUE(snapshot.needsSignIn());
    EXPECT_EQ(loads, 0);
    const Account normal(AuthClient(server_.config(), network_), std::nullopt,
                         std::make_unique<AccountCountingStore>(&loads));
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(normal.needsSignIn());
}

// A keyring that outlives the account objects, as the desktop's does.
class AccountPersistentSecrets final : public SecretStore {
public:
    explicit AccountPersistentSecrets(MemorySecretStore* items) : items_(items) {}
    Lookup lookup(const QString& service, const QString& account) override { return items_->lookup(service, account); }
    Outcome store(const QString& service, const QString& account, const QString& label,
                  const QByteArray& bytes) override
    {
        return items_->store(service, account, label, bytes);
    }
    Outcome remove(const QString& service, const QString& account) override { return items_->remove(service, account); }
    bool isPersistent() const override { return true; }

private:
    MemorySecretStore* items_;
};

class AccountKeychainTest : public AccountTest {
protected:
    void TearDown() override { VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>()); }

    std::unique_ptr<Account> keychainAccount()
    {
        return std::make_unique<Account>(AuthClient(server_.config(), network_), std::nullopt,
                                         std::make_unique<KeychainSessionStore>());
    }
};

TEST_F(AccountKeychainTest, TheSessionSurvivesARestartThroughTheKeyring)
{
    MemorySecretStore items;
    VorlenKeychain::setStoreForTesting(std::make_unique<AccountPersistentSecrets>(&items));
    const AuthSession session = accountSession(3600, QStringLiteral("acc-kept"));
    {
        const std::unique_ptr<Account> account = keychainAccount();
        EXPECT_TRUE(account->needsSignIn());
        EXPECT_TRUE(account->isSessionPersistent());
        EXPECT_TRUE(account->signedIn(session));
    }
    EXPECT_EQ(items.labelForTesting(QStringLiteral("Vorlen.Account"), QStringLiteral("session")),
              QStringLiteral("Vorlen.Account (session)"));
    const std::unique_ptr<Account> restarted = keychainAccount();
    EXPECT_EQ(restarted->session(), session);
    EXPECT_FALSE(restarted->needsSignIn());

    server_.route("POST /auth/v1/logout", BackendAnswer{204, ""});
    EXPECT_TRUE(waitForTask(restarted->signOut()));
    EXPECT_EQ(items.lookup(QStringLiteral("Vorlen.Account"), QStringLiteral("session")).outcome,
              SecretStore::Outcome::notFound);
    EXPECT_TRUE(keychainAccount()->needsSignIn());
}

// A keyring that reads but refuses every write, as a locked one whose unlock nobody answers.
class AccountRefusingSecrets final : public SecretStore {
public:
    explicit AccountRefusingSecrets(MemorySecretStore* items) : items_(items) {}
    Lookup lookup(const QString& service, const QString& account) override { return items_->lookup(service, account); }
    Outcome store(const QString&, const QString&, const QString&, const QByteArray&) override
    {
        return Outcome::failed;
    }
    Outcome remove(const QString&, const QString&) override { return Outcome::failed; }
    bool isPersistent() const override { return true; }

private:
    MemorySecretStore* items_;
};

// Refused writes are reported to the caller, who tells the person; the run goes on with the session in memory.
TEST_F(AccountKeychainTest, RefusedWritesAreReportedAndTheRunKeepsItsSession)
{
    MemorySecretStore items;
    const AuthSession before = accountSession(3600, QStringLiteral("acc-before"));
    ASSERT_EQ(items.store(QStringLiteral("Vorlen.Account"), QStringLiteral("session"), QStringLiteral("s"),
                          before.toJSON().compact()),
              SecretStore::Outcome::done);
    VorlenKeychain::setStoreForTesting(std::make_unique<AccountRefusingSecrets>(&items));
    const std::unique_ptr<Account> account = keychainAccount();
    ASSERT_EQ(account->session(), before);

    const AuthSession after = accountSession(3600, QStringLiteral("acc-after"));
    EXPECT_FALSE(account->signedIn(after));
    EXPECT_EQ(account->session(), after);
    server_.route("POST /auth/v1/logout", BackendAnswer{204, ""});
    EXPECT_FALSE(waitForTask(account->signOut()));
    EXPECT_EQ(account->session(), std::nullopt);
    // What the keyring held is still there, as the person was told.
    EXPECT_EQ(keychainAccount()->session(), before);
}

TEST_F(AccountKeychainTest, AnUnreadableItemMeansSignedOut)
{
    MemorySecretStore items;
    VorlenKeychain::setStoreForTesting(std::make_unique<AccountPersistentSecrets>(&items));
    for (const QByteArray& stored :
         {QByteArray("not json"), QByteArray(R"({"accessToken":"a","user":{"id":"u"}})"), QByteArray("\xff\xfe")}) {
        ASSERT_EQ(items.store(QStringLiteral("Vorlen.Account"), QStringLiteral("session"), QStringLiteral("x"), stored),
                  SecretStore::Outcome::done);
        const std::unique_ptr<Account> account = keychainAccount();
        EXPECT_TRUE(account->needsSignIn()) << stored.toStdString();
        // The damaged item stays until the next sign-in replaces it.
        EXPECT_EQ(items.lookup(QStringLiteral("Vorlen.Account"), QStringLiteral("session")).bytes, stored);
    }
}

TEST_F(AccountKeychainTest, WithoutAKeyringTheSessionLastsTheRunAndSaysSo)
{
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    const std::unique_ptr<Account> account = keychainAccount();
    EXPECT_FALSE(account->isSessionPersistent());
    account->signedIn(accountSession(3600));
    EXPECT_EQ(keychainAccount()->session(), accountSession(3600));
}

struct AccountLogCapture {
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
};

TEST_F(AccountTest, TokensNeverReachLogsOrErrorSentences)
{
    const QStringList secrets{QStringLiteral("acc-SECRET-1"), QStringLiteral("ref-SECRET-1"),
                              QStringLiteral("acc-SECRET-2"), QStringLiteral("ref-SECRET-2"),
                              QStringLiteral("verifier-SECRET")};
    AccountLogCapture::lines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(&AccountLogCapture::handler);
    QStringList sentences;

    AuthSession session = accountSession(0, secrets[0]);
    session.refreshToken = secrets[1];
    const std::unique_ptr<Account> account = makeAccount(session);
    server_.route("POST /auth/v1/token", BackendAnswer{200, accountRefreshAnswer("acc-SECRET-2")});
    ASSERT_TRUE(waitForTask(account->accessToken(true)));
    for (const BackendAnswer& answer : {BackendAnswer{503, "{}"}, BackendAnswer{429, "{}"},
                                        BackendAnswer{200, "garbage"}, BackendAnswer{401, "{}"}}) {
        server_.route("POST /auth/v1/token", answer);
        const Result<QString, AuthError> token = waitForTask(account->accessToken(true));
        ASSERT_FALSE(token);
        sentences.append(token.error().errorDescription());
    }
    const AuthClient client(server_.config(), network_);
    server_.route("POST /auth/v1/token", BackendAnswer{400, R"({"error_code":"bad_code_verifier"})"});
    const Result<AuthSession, AuthError> exchanged = waitForTask(client.exchange(QStringLiteral("code"), secrets[4]));
    ASSERT_FALSE(exchanged);
    sentences.append(exchanged.error().errorDescription());
    qInstallMessageHandler(previous);

    const QString everything = AccountLogCapture::lines().join(QLatin1Char('\n')) + sentences.join(QLatin1Char('\n'));
    for (const QString& secret : secrets) {
        EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
    }
    EXPECT_EQ(sentences.size(), 5);
}

TEST(AccountSharedTest, AnUnconfiguredBuildNeedsNoSignIn)
{
    if (AccountConfig::builtIn().isConfigured()) {
        GTEST_SKIP() << "this build names an account backend";
    }
    qunsetenv("VORLEN_SUPABASE_URL");
    Account& account = Account::shared();
    EXPECT_FALSE(account.isRequired());
    EXPECT_FALSE(account.needsSignIn());
    EXPECT_EQ(&Account::shared(), &account);
}

} // namespace
} // namespace vorlen
