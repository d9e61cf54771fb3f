#include "Account/SignInWindow.h"
#include "Shell/AccountParts.h"
#include "Shell/AppDelegate.h"
#include "Shell/AppRouter.h"

#include "SignInFixture.h"

#include <QUrlQuery>

namespace vorlen::test {
namespace {

// The application's launch with the shell's account hooks over a configured account: it waits at the sign-in
// window, and a browser sign-in finishes when the desktop hands the callback link to the running application.
class SignInLaunchTest : public SignInFixture {
protected:
    ~SignInLaunchTest() override
    {
        SignInWindow::shared().openURL = nullptr;
        SignInWindow::shared().quit = nullptr;
    }
};

TEST_F(SignInLaunchTest, StartsOnlyAfterTheBrowserSignInReturnsThroughALink)
{
    server.route("GET /auth/v1/settings", {200, R"({"external":{"email":true,"github":true}})"});
    server.route("POST /auth/v1/token", {200, tokenAnswer("acc-launch", "github")});
    Account::setSharedForTesting(std::move(account));
    QList<QUrl> opened;
    SignInWindow::shared().openURL = [&opened](const QUrl& url) {
        opened.append(url);
        return true;
    };
    int quits = 0;
    SignInWindow::shared().quit = [&quits] { ++quits; };

    AppShellParts parts;
    fillAccountHooks(parts.account, QStringLiteral("https://example.org/privacy"));
    std::optional<AppSession> usageFor;
    parts.account.startUsage = [&usageFor](const AppSession& session) { usageFor = session; };
    bool signInMenu = false;
    parts.installMainMenu = [&signInMenu](bool signInOnly) { signInMenu = signInOnly; };
    int toolbars = 0;
    parts.showRecorderToolbar = [&toolbars] { ++toolbars; };
    parts.isSystemTrayAvailable = [] { return false; };
    AppRouter router(AppRouter::Parts{});
    AppDelegate app(router, std::move(parts));
    app.willFinishLaunching({});
    EXPECT_TRUE(signInMenu);
    app.didFinishLaunching({});
    EXPECT_FALSE(app.isStarted());
    QWidget* window = SignInWindow::shared().window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([] { return SignInWindow::shared().model()->providers().has_value(); }, 10000));

    QAbstractButton* github = button(window, QStringLiteral("Continue with GitHub"));
    ASSERT_NE(github, nullptr);
    QTest::mouseClick(github, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, 5000));
    app.handle(SingleInstance::Request{{QStringLiteral("vorlen://auth/callback?code=launch-code")}, false});
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.isStarted(); }, 15000));
    EXPECT_FALSE(signInMenu);
    ASSERT_TRUE(usageFor.has_value());
    EXPECT_EQ(usageFor->userID, QStringLiteral("u-1"));
    EXPECT_EQ(usageFor->provider, QStringLiteral("github"));
    EXPECT_EQ(Account::shared().session()->accessToken, QStringLiteral("acc-launch"));
    EXPECT_EQ(SignInWindow::shared().window(), nullptr);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(toolbars, 1);
    // The session ending elsewhere reaches the application.
    EXPECT_TRUE(static_cast<bool>(Account::shared().onSessionEnded));
}

} // namespace
} // namespace vorlen::test
