/*
 * Covers what the person is told, and what is kept, when the desktop's keyring is locked, absent
 * or refuses to delete. The DISABLED_ tests are the inner halves of two cases: a plain TEST sets
 * up the keyring condition, runs the inner test by its filter name, and judges it by the exit
 * status and by a line it prints last. The refusing keyring needs no such run, since a wrapper
 * around a memory store plays it in this process. The keychain store and the alert suppression are
 * static state, so they are set before an Account is built.
 */
#include "Account/AccountPane.h"
#include "Account/SignInModel.h"
#include "Account/SignInWindow.h"
#include "Core/ScopedPrefsFile.h"
#include "Platform/Secrets/NoKeyring.h"
#include "Platform/Secrets/PrivateKeyring.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWindowController.h"

#include "SignInFixture.h"

#include <QLineEdit>

#include <cstdio>

namespace vorlen::test {
namespace {

// The inner test serves this token and the outer one searches the files for it, so both must use
// the same constant, with a value distinctive enough not to turn up by chance.
const QString kLockedAccessToken = QStringLiteral("acc-while-locked-5521");

// A sign-in with the keyring of the person's desktop, under an account whose session lives in that keyring.
class AccountKeyringHelper : public SignInFixture {
protected:
    AccountKeyringHelper()
    {
        // Clears any store set for testing. This comes before the Account is made, because an
        // Account already has its stored session once constructed, as the sign-out test below
        // checks.
        VorlenKeychain::setStoreForTesting(nullptr);
        // No one is there to dismiss an alert, so the tests read its text through
        // lastForTesting(). The flag is static and outlives the fixture, hence the reset in the
        // destructor.
        SettingsAlerts::setSuppressedForTesting(true);
        account = std::make_unique<Account>(AuthClient(server.config(), network), std::nullopt,
                                            std::make_unique<KeychainSessionStore>());
    }
    ~AccountKeyringHelper() override { SettingsAlerts::setSuppressedForTesting(false); }

    // Returns the first line edit whose accessible name equals `name` exactly, or null when there
    // is none; callers assert on the result before typing into it.
    static QLineEdit* field(QWidget* root, const QString& name)
    {
        for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == name) {
                return edit;
            }
        }
        return nullptr;
    }
};

// The keyring is locked and nobody can unlock it: the e-mail sign-in still completes for this run, and the person
// is told twice what will not last.
TEST_F(AccountKeyringHelper, DISABLED_SignInOnALockedKeyring)
{
    server.route("GET /auth/v1/settings", {200, R"({"external":{"email":true}})"});
    server.route("POST /auth/v1/otp", {200, "{}"});
    server.route("POST /auth/v1/verify", {200, tokenAnswer(kLockedAccessToken.toUtf8())});
    SignInWindow window(account.get());
    QList<AuthSession> signedIn;
    // An empty hook, so that a quit from the window cannot end the test process.
    window.quit = [] {};
    window.show([&signedIn](const AuthSession& session) { signedIn.append(session); });
    QWidget* shown = window.window();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QLineEdit* email = field(shown, QStringLiteral("Email address"));
    ASSERT_NE(email, nullptr);
    QTest::keyClicks(email, QStringLiteral("ada@example.org"));
    QTest::keyClick(email, Qt::Key_Return);
    // The requests are asynchronous; qWaitFor keeps the event loop running until the model moves
    // on, and the error is read only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.model()->step() == SignInModel::Step::code; }, 20000));
    // The link's verifier could not be kept: the code step says what still works.
    EXPECT_EQ(window.model()->error(),
              QStringLiteral("The keyring refused to keep this sign-in, so the link in the email works only while "
                             "Vorlen stays open. The code works either way."));

    // Looked up only once the model is on the code step, so the test does not depend on the field
    // existing earlier.
    QLineEdit* code = field(shown, QStringLiteral("Code"));
    ASSERT_NE(code, nullptr);
    // The verify route has one fixed answer, so the digits do not decide what the server returns.
    QTest::keyClicks(code, QStringLiteral("1234567890"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedIn.isEmpty(); }, 20000));
    // The second of the two warnings: the first stood in the code step, this alert comes with the
    // finished sign-in.
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Couldn't keep your sign-in in the keyring"));
    ASSERT_TRUE(account->session().has_value());
    EXPECT_EQ(account->session()->accessToken, kLockedAccessToken);
    // A failed ASSERT returns before this line, so the outer test finds the text only when the
    // body ran to its end. A failed EXPECT still prints it but shows in the exit status.
    std::printf("signed in for this run\n");
}

TEST(AccountKeyringTest, ALockedKeyringKeepsTheSignInForTheRunAndSaysSo)
{
    // A machine without the tools skips the test with the reason, instead of failing it.
    if (const std::optional<QString> missing = PrivateKeyring::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    PrivateKeyring keyring;
    // The keyring is locked before the helper starts. The exit codes tell the steps apart: 5 when
    // locking failed, 6 when the inner test did.
    const PrivateKeyring::Run run =
        keyring.run(QStringLiteral("lock_keyring || exit 5\n"
                                   "helper AccountKeyringHelper.DISABLED_SignInOnALockedKeyring || exit 6\n"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    // Status 0 alone is not enough, because GoogleTest by default also succeeds when a filter
    // matches no test.
    EXPECT_TRUE(run.output.contains(QLatin1String("signed in for this run"))) << run.output.toStdString();
    // Neither the session nor anything of it was put anywhere else instead.
    EXPECT_EQ(keyring.filesHolding(kLockedAccessToken), QStringList());
}

// No keyring service on the desktop: the code sign-in completes, and the person is told that it lasts only until
// Vorlen quits.
TEST_F(AccountKeyringHelper, DISABLED_SignInWithoutAKeyring)
{
    // Checks the premise first: with a persistent store the alert expected below would be the
    // wrong one.
    ASSERT_FALSE(account->isSessionPersistent()) << "a Secret Service answered";
    server.route("GET /auth/v1/settings", {200, R"({"external":{"email":true}})"});
    server.route("POST /auth/v1/otp", {200, "{}"});
    server.route("POST /auth/v1/verify", {200, tokenAnswer("acc-in-memory")});
    SignInWindow window(account.get());
    QList<AuthSession> signedIn;
    window.quit = [] {};
    window.show([&signedIn](const AuthSession& session) { signedIn.append(session); });
    QWidget* shown = window.window();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QLineEdit* email = field(shown, QStringLiteral("Email address"));
    ASSERT_NE(email, nullptr);
    QTest::keyClicks(email, QStringLiteral("ada@example.org"));
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.model()->step() == SignInModel::Step::code; }, 20000));
    QLineEdit* code = field(shown, QStringLiteral("Code"));
    ASSERT_NE(code, nullptr);
    QTest::keyClicks(code, QStringLiteral("1234567890"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedIn.isEmpty(); }, 20000));
    // A missing service is worded as a limit, not as the failure that the locked keyring reports.
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Your sign-in lasts until Vorlen quits"));
    EXPECT_EQ(SettingsAlerts::lastForTesting().informative,
              QStringLiteral("No keyring service is running, so Vorlen keeps your sign-in in memory only and asks for "
                             "it again next time."));
    ASSERT_TRUE(account->session().has_value());
    EXPECT_EQ(account->session()->accessToken, QStringLiteral("acc-in-memory"));
    std::printf("told the sign-in lasts the run\n");
}

TEST(AccountKeyringTest, WithoutAKeyringServiceTheSignInSaysItLastsTheRun)
{
    // The filter must follow the fixture and test names above; after a rename no test would match
    // and the text check below would fail.
    const NoKeyringRun run = runWithoutKeyring(QStringLiteral("AccountKeyringHelper.DISABLED_SignInWithoutAKeyring"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("told the sign-in lasts the run"))) << run.output.toStdString();
}

// A keyring that reads but refuses every write.
class AccountPaneRefusingKeyring final : public SecretStore {
public:
    // `items` is not owned and must outlive this store.
    explicit AccountPaneRefusingKeyring(MemorySecretStore* items) : items_(items) {}
    Lookup lookup(const QString& service, const QString& account) override { return items_->lookup(service, account); }
    // Drops the write without touching `items_`, so what was stored there before stays readable.
    Outcome store(const QString&, const QString&, const QString&, const QByteArray&) override
    {
        return Outcome::failed;
    }
    Outcome remove(const QString&, const QString&) override { return Outcome::failed; }
    // Claims to be lasting, so the refusals come from a keyring that is present rather than from a
    // memory-only one.
    bool isPersistent() const override { return true; }

private:
    MemorySecretStore* items_;
};

class AccountPaneKeyringTest : public SignInFixture {
protected:
    AccountPaneKeyringTest() { SettingsAlerts::setSuppressedForTesting(true); }
    ~AccountPaneKeyringTest() override
    {
        SettingsAlerts::setSuppressedForTesting(false);
        // Replaces the refusing store, whose pointer leads to a local of the finished test.
        VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    }

    ScopedPrefsFile prefs;
};

// Signing out while the keyring refuses to let go of the stored session: the person learns that the next start
// would find it, and the application still starts again as after any sign-out.
TEST_F(AccountPaneKeyringTest, ASignOutTheKeyringRefusesSaysSo)
{
    // The backend accepts the sign-out, which leaves the keyring as the only party that refuses.
    server.route("POST /auth/v1/logout", {204, ""});
    MemorySecretStore items;
    {
        AuthSession session;
        session.accessToken = QStringLiteral("acc-pane");
        session.refreshToken = QStringLiteral("ref-pane");
        session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        session.user = AuthUser{QStringLiteral("u-1"), QStringLiteral("ada@example.org"), QStringLiteral("Ada"),
                                std::nullopt, QStringLiteral("email")};
        // Written straight into `items`, since the refusing wrapper would reject it.
        ASSERT_EQ(items.store(KeychainSessionStore::service, KeychainSessionStore::account, QStringLiteral("s"),
                              session.toJSON().compact()),
                  SecretStore::Outcome::done);
        VorlenKeychain::setStoreForTesting(std::make_unique<AccountPaneRefusingKeyring>(&items));
        account = std::make_unique<Account>(AuthClient(server.config(), network), std::nullopt,
                                            std::make_unique<KeychainSessionStore>());
        // Proves that the session was read through the wrapper; without it the sign-out below
        // would have nothing to remove.
        ASSERT_TRUE(account->session().has_value());
    }
    int relaunches = 0;
    AccountPaneHooks hooks;
    // Counts the restart instead of performing it.
    hooks.relaunch = [&relaunches] { ++relaunches; };
    SettingsHooks settingsHooks;
    settingsHooks.accountPane = [this, hooks] { return new AccountPane(*account, hooks); };
    SettingsWindowController controller(std::move(settingsHooks));
    controller.show(QStringLiteral("account"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    auto* pane = controller.window()->findChild<AccountPane*>();
    ASSERT_NE(pane, nullptr);
    // The usage and the computers are asked for on showing; no answer is left in flight.
    ASSERT_TRUE(QTest::qWaitFor([pane] { return !pane->isLoading(); }, 15000));
    QAbstractButton* signOut = button(pane, QStringLiteral("Sign Out"));
    ASSERT_NE(signOut, nullptr);
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&relaunches] { return relaunches == 1; }, 10000));
    EXPECT_EQ(SettingsAlerts::lastForTesting().message,
              QStringLiteral("Couldn't remove your sign-in from the keyring"));
    EXPECT_FALSE(account->session().has_value());
    // Asks `items` directly: the entry is still there although the account has dropped its
    // session, which is what the alert warns of.
    EXPECT_EQ(items.lookup(KeychainSessionStore::service, KeychainSessionStore::account).outcome,
              SecretStore::Outcome::done);
}

} // namespace
} // namespace vorlen::test
