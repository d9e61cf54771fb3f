#include "Account/SignInWindow.h"

#include "Account/SignInModel.h"
#include "Account/SignInView.h"
#include "Services/Account/PKCE.h"

#include "SignInFixture.h"

#include <QLineEdit>

namespace vorlen::test {
namespace {

class SignInWindowTest : public SignInFixture {
protected:
    SignInWindowTest()
    {
        window.quit = [this] { ++quits; };
        window.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        server.route("GET /auth/v1/settings",
                     {200, R"({"external":{"email":true,"github":true,"google":true,"apple":true}})"});
    }
    QWidget* show()
    {
        window.show([this](const AuthSession& session) { signedIn.append(session); });
        QWidget* shown = window.window();
        EXPECT_NE(shown, nullptr);
        if (shown != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            // The provider list has come (no request is left in flight when the test ends).
            EXPECT_TRUE(QTest::qWaitFor([this] { return window.model()->providers().has_value(); }, 10000));
        }
        return shown;
    }
    static QLineEdit* field(QWidget* root, const QString& name)
    {
        for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == name) {
                return edit;
            }
        }
        ADD_FAILURE() << "no field " << name.toStdString();
        return nullptr;
    }
    bool waitSignedIn()
    {
        return QTest::qWaitFor([this] { return !signedIn.isEmpty(); }, 15000);
    }

    SignInWindow window{account.get()};
    QList<AuthSession> signedIn;
    QList<QUrl> opened;
    int quits = 0;
};

TEST_F(SignInWindowTest, EmailCodeSignsInWithTheTypedDigitsAndStartsOnce)
{
    server.route("GET /auth/v1/settings", {200, R"({"external":{"email":true,"github":true,"google":false,"x":1}})"});
    server.route("POST /auth/v1/otp", {200, "{}"});
    server.route("POST /auth/v1/verify", {200, tokenAnswer("acc-code")});
    QWidget* shown = show();
    ASSERT_NE(shown, nullptr);
    const QPointer<QWidget> frame(shown);
    EXPECT_EQ(shown->size(), QSize(420, 640));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Sign in to Vorlen"));
    // Only the providers the backend enabled.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return button(shown, QStringLiteral("Continue with Google")) == nullptr; }, 10000));
    EXPECT_NE(button(shown, QStringLiteral("Continue with GitHub")), nullptr);
    EXPECT_EQ(button(shown, QStringLiteral("Continue with Apple")), nullptr);

    QLineEdit* email = field(shown, QStringLiteral("Email address"));
    ASSERT_NE(email, nullptr);
    saveScreen(shown, QStringLiteral("signin-start-some-providers"));
    QAbstractButton* next = button(shown, QStringLiteral("Continue with email"));
    ASSERT_NE(next, nullptr);
    QTest::keyClicks(email, QStringLiteral("  Ada@Example.ORG"));
    EXPECT_TRUE(next->isEnabled());
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.model()->step() == SignInModel::Step::code; }, 10000));

    const BackendRequest* otp = last("POST /auth/v1/otp");
    ASSERT_NE(otp, nullptr);
    EXPECT_EQ(body(*otp).value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.org"));
    const std::optional<QString> verifier =
        VorlenKeychain::string(KeychainSessionStore::service, SignInModel::verifierAccount);
    ASSERT_TRUE(verifier.has_value());
    EXPECT_EQ(body(*otp).value(QStringLiteral("code_challenge")).toString(), PKCE(*verifier).challenge());
    EXPECT_TRUE(labelText(shown, QStringLiteral("Where the email went")).contains(QStringLiteral("ada@example.org")));
    QAbstractButton* resend = button(shown, QStringLiteral("Resend in 60s"));
    ASSERT_NE(resend, nullptr);
    EXPECT_FALSE(resend->isEnabled());

    QLineEdit* code = field(shown, QStringLiteral("Code"));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return code->hasFocus(); }, 5000));
    saveScreen(shown, QStringLiteral("signin-code-step"));
    QTest::keyClicks(code, QStringLiteral("12 3-4a5"));
    EXPECT_EQ(code->text(), QStringLiteral("12345"));
    QAbstractButton* verify = button(shown, QStringLiteral("Verify and continue"));
    ASSERT_NE(verify, nullptr);
    EXPECT_FALSE(verify->isEnabled());
    QTest::keyClick(code, Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(server.count("POST /auth/v1/verify"), 0);

    QTest::keyClicks(code, QStringLiteral("678901234"));
    EXPECT_EQ(code->text(), QStringLiteral("1234567890"));
    EXPECT_TRUE(verify->isEnabled());
    QTest::mouseClick(verify, Qt::LeftButton);
    ASSERT_TRUE(waitSignedIn());
    const BackendRequest* checked = last("POST /auth/v1/verify");
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(body(*checked).value(QStringLiteral("token")).toString(), QStringLiteral("1234567890"));
    EXPECT_EQ(body(*checked).value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.org"));
    ASSERT_TRUE(account->session().has_value());
    EXPECT_EQ(account->session()->accessToken, QStringLiteral("acc-code"));
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_TRUE(frame.isNull() || !frame->isVisible());
    QTest::qWait(100);
    EXPECT_EQ(signedIn.size(), 1);
    EXPECT_EQ(quits, 0);
}

TEST_F(SignInWindowTest, BrowserSignInCompletesWithTheLinkTheBrowserHandsBack)
{
    server.route("POST /auth/v1/token", {200, tokenAnswer("acc-browser", "github")});
    QWidget* shown = show();
    ASSERT_NE(shown, nullptr);
    QAbstractButton* github = button(shown, QStringLiteral("Continue with GitHub"));
    ASSERT_NE(github, nullptr);
    QTest::mouseClick(github, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    const QUrlQuery asked(opened.first());
    EXPECT_EQ(opened.first().path(), QStringLiteral("/auth/v1/authorize"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("provider")), QStringLiteral("github"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
              QStringLiteral("vorlen://auth/callback"));
    EXPECT_EQ(labelText(shown, QStringLiteral("Sign-in progress")), QStringLiteral("Waiting for GitHub\u2026"));
    EXPECT_NE(button(shown, QStringLiteral("Cancel")), nullptr);
    EXPECT_FALSE(github->isEnabled());
    saveScreen(shown, QStringLiteral("signin-browser-waiting"));

    window.handleCallback(QUrl(QStringLiteral("vorlen://auth/callback?code=gh-code")));
    ASSERT_TRUE(waitSignedIn());
    const BackendRequest* exchange = last("POST /auth/v1/token");
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(exchange->query, QByteArray("grant_type=pkce"));
    EXPECT_EQ(body(*exchange).value(QStringLiteral("auth_code")).toString(), QStringLiteral("gh-code"));
    // The verifier is the one whose challenge went to the browser, not an e-mail's.
    EXPECT_EQ(PKCE(body(*exchange).value(QStringLiteral("code_verifier")).toString()).challenge(),
              asked.queryItemValue(QStringLiteral("code_challenge")));
    EXPECT_EQ(account->session()->user.provider, QStringLiteral("github"));
}

TEST_F(SignInWindowTest, ShowsFailuresAndACancelledBrowserLeavesNoError)
{
    QWidget* shown = show();
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(button(shown, QStringLiteral("Continue with Google")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isWaitingForBrowser(); }, 5000));
    QAbstractButton* cancel = button(shown, QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.model()->busy(); }, 5000));
    EXPECT_EQ(labelText(shown, QStringLiteral("Sign-in error")), QString());
    EXPECT_TRUE(button(shown, QStringLiteral("Continue with Google"))->isEnabled());

    server.route("POST /auth/v1/otp", {429, R"({"code":"over_email_send_rate_limit","msg":""})"});
    QTest::keyClicks(field(shown, QStringLiteral("Email address")), QStringLiteral("ada@example.org"));
    QTest::mouseClick(button(shown, QStringLiteral("Continue with email")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !labelText(shown, QStringLiteral("Sign-in error")).isEmpty(); }, 10000));
    EXPECT_EQ(labelText(shown, QStringLiteral("Sign-in error")),
              QStringLiteral("Too many attempts. Wait a minute and try again."));
    saveScreen(shown, QStringLiteral("signin-start-error"));
    EXPECT_EQ(window.model()->step(), SignInModel::Step::start);

    server.route("POST /auth/v1/otp", {200, "{}"});
    server.route("POST /auth/v1/verify", {403, R"({"error_code":"otp_expired","msg":"Token has expired"})"});
    QTest::mouseClick(button(shown, QStringLiteral("Continue with email")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.model()->step() == SignInModel::Step::code; }, 10000));
    QTest::keyClicks(field(shown, QStringLiteral("Code")), QStringLiteral("654321"));
    QTest::keyClick(field(shown, QStringLiteral("Code")), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !labelText(shown, QStringLiteral("Sign-in error")).isEmpty(); }, 10000));
    EXPECT_EQ(labelText(shown, QStringLiteral("Sign-in error")),
              QStringLiteral("That code is wrong or has expired. Use the newest email, or send a new code."));

    // Back to the start: the address stays, the field has the focus.
    QTest::mouseClick(button(shown, QStringLiteral("Use a different email")), Qt::LeftButton);
    EXPECT_EQ(window.model()->step(), SignInModel::Step::start);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field(shown, QStringLiteral("Email address"))->hasFocus(); }, 5000));
    EXPECT_EQ(field(shown, QStringLiteral("Email address"))->text(), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(signedIn.isEmpty());
}

TEST_F(SignInWindowTest, ALinkOpenedBeforeTheWindowCompletesWhenItShows)
{
    VorlenKeychain::set(QStringLiteral("stored-verifier"), KeychainSessionStore::service, SignInModel::verifierAccount);
    server.route("POST /auth/v1/token", {200, tokenAnswer("acc-link"), true});
    window.handleCallback(QUrl(QStringLiteral("vorlen://auth/callback?code=link-code")));
    QWidget* shown = show();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(labelText(shown, QStringLiteral("Sign-in progress")), QStringLiteral("Signing in\u2026"));
    server.releaseHeld();
    ASSERT_TRUE(waitSignedIn());
    EXPECT_EQ(body(*last("POST /auth/v1/token")).value(QStringLiteral("code_verifier")).toString(),
              QStringLiteral("stored-verifier"));
    EXPECT_FALSE(VorlenKeychain::string(KeychainSessionStore::service, SignInModel::verifierAccount).has_value());
}

TEST_F(SignInWindowTest, ALinkWithoutAnEmailSentAsksForANewOneAndClosingQuits)
{
    QWidget* shown = show();
    ASSERT_NE(shown, nullptr);
    // Showing twice keeps one window; only the later callback counts.
    window.show([](const AuthSession&) {});
    EXPECT_EQ(window.window(), shown);
    window.handleCallback(QUrl(QStringLiteral("vorlen://auth/callback?code=stray")));
    EXPECT_EQ(labelText(shown, QStringLiteral("Sign-in error")),
              QStringLiteral("That link belongs to an older email. Send a new one."));
    EXPECT_EQ(server.count("POST /auth/v1/token"), 0);

    shown->close();
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace vorlen::test
