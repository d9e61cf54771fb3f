/*
 * Drives the Account pane inside a real settings window against the fixture's server, and checks
 * the rows, the requests sent and the alerts. A test sets its routes and session first, then calls
 * open(), waits with settled() when the pane loads data, and compares rows(). Restarts and usage
 * reporting are replaced by hooks that only count calls in the fixture. The formatters are tested
 * directly, without a window.
 */
#include "Account/AccountPane.h"

#include "Core/ScopedPrefsFile.h"
#include "Design/Settings/SettingsRows.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWindowController.h"

#include "SignInFixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace vorlen::test {
namespace {

class AccountPaneTest : public SignInFixture {
protected:
    AccountPaneTest() { SettingsAlerts::setSuppressedForTesting(true); }
    ~AccountPaneTest() override
    {
        SettingsAlerts::setSuppressedForTesting(false);
        // preview() is static, so anything left in it would reach the next test.
        AccountPane::preview().reset();
    }

    // Expires an hour from now, so it is still valid during the test; its access token is the one
    // expected in the Authorization headers.
    AuthSession session() const
    {
        AuthSession made;
        made.accessToken = QStringLiteral("acc-pane");
        made.refreshToken = QStringLiteral("ref-pane");
        made.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        made.user = AuthUser{QStringLiteral("u-1"), QStringLiteral("ada@example.org"), QStringLiteral("Ada"),
                             std::nullopt, QStringLiteral("email")};
        return made;
    }
    // The hooks capture the fixture and read its members when called, so a test can change
    // `isRecording` after the pane is built.
    AccountPaneHooks hooks()
    {
        AccountPaneHooks made;
        made.isRecording = [this] { return isRecording; };
        made.relaunch = [this] { ++relaunches; };
        made.computerName = [] { return QStringLiteral("studio-desk"); };
        made.usageDeviceID = [] { return std::optional<QString>(QStringLiteral("d-here")); };
        made.stopUsage = [this] { ++usageStops; };
        made.startUsage = [this](const AuthUser&) { ++usageStarts; };
        return made;
    }
    // The settings window on its Account pane, the pane made as the application makes it.
    AccountPane& open()
    {
        // Closes the previous window before a new one is built; `window` and `pane` point into the
        // old one and are set again below.
        controller.reset();
        SettingsHooks settingsHooks;
        settingsHooks.accountPane = [this] { return new AccountPane(*account, hooks()); };
        controller = std::make_unique<SettingsWindowController>(std::move(settingsHooks));
        controller->show(QStringLiteral("account"));
        window = controller->window();
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions work only in functions
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        pane = window->findChild<AccountPane*>();
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
    // Title and value of every row shown, in order.
    QStringList rows() const
    {
        QStringList found;
        for (VRow* row : pane->findChildren<VRow*>()) {
            // isVisibleTo asks whether the row would show with the pane, so the result does not
            // depend on the window's own visibility.
            if (!row->isVisibleTo(pane)) {
                continue;
            }
            // Stays empty for a trailing widget that is neither label nor button. A button's text
            // is put in brackets, as in "Sign Out | [Sign Out]".
            QString value;
            if (auto* label = qobject_cast<QLabel*>(row->trailing())) {
                value = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(row->trailing())) {
                value = QStringLiteral("[") + button->text() + QStringLiteral("]");
            }
            found.append(row->titleLabel()->text() + QStringLiteral(" | ") + value);
        }
        return found;
    }
    // Call after open(). False means loading did not end within 15 s; true does not mean it
    // succeeded, since a failed load ends too.
    bool settled() const
    {
        return QTest::qWaitFor([this] { return !pane->isLoading(); }, 15000);
    }

    // Declared before `controller`, so it is destroyed after it and still in place while the
    // window is torn down.
    ScopedPrefsFile prefs;
    std::unique_ptr<SettingsWindowController> controller;
    // `window` and `pane` belong to the controller's window and dangle once `controller` is reset,
    // until the next open().
    QWidget* window = nullptr;
    AccountPane* pane = nullptr;
    bool isRecording = false;
    int relaunches = 0;
    int usageStops = 0;
    int usageStarts = 0;
};

TEST_F(AccountPaneTest, FormattersReadTheBackendsNumbersAndDates)
{
    // Seconds are cut down, not rounded: 7325.9 is 2 h plus 125.9 s, hence 2 min. A string counts
    // as 0 even if it reads as a number. The last result equals 9007199254740960 s, the last full
    // minute below 2^53, so a huge value is capped instead of overflowing.
    const struct {
        JSONValue value;
        const char* duration;
    } durations[] = {{JSONValue(0), "0 min"},
                     {JSONValue(1), "under a minute"},
                     {JSONValue(59), "under a minute"},
                     {JSONValue(60), "1 min"},
                     {JSONValue(3599), "59 min"},
                     {JSONValue(3600), "1 h 0 min"},
                     {JSONValue(7325.9), "2 h 2 min"},
                     {JSONValue(QStringLiteral("9")), "0 min"},
                     {JSONValue(1e300), "2501999792983 h 36 min"}};
    for (const auto& item : durations) {
        EXPECT_EQ(AccountPane::duration(&item.value), QString::fromUtf8(item.duration));
    }
    // Only 1 takes the singular; a null value, as for a key absent from the answer, counts as 0
    // and takes the plural.
    const JSONValue one(1);
    const JSONValue two(2);
    EXPECT_EQ(AccountPane::count(&one, QStringLiteral("recording")), QStringLiteral("1 recording"));
    EXPECT_EQ(AccountPane::count(nullptr, QStringLiteral("recording")), QStringLiteral("0 recordings"));
    EXPECT_EQ(AccountPane::count(&two, QStringLiteral("export")), QStringLiteral("2 exports"));

    // A fixed "now" keeps the phrases independent of the clock. 09:30 is two and a half hours back
    // and reads "2 hours", a future time reads "in", and a date without a time gives an empty
    // phrase, as does text that is no date.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T12:00:00Z"), Qt::ISODate);
    const struct {
        const char* seen;
        const char* phrase;
    } dates[] = {{"2026-12-12T12:00:00Z", "Seen 3 days ago"},
                 {"2026-12-15T09:30:00.250+00:00", "Seen 2 hours ago"},
                 {"2026-12-15T14:00:00Z", "Seen in 2 hours"},
                 {"2026-12-15", ""},
                 {"yesterday", ""}};
    for (const auto& item : dates) {
        const JSONValue seen(QString::fromUtf8(item.seen));
        EXPECT_EQ(AccountPane::lastSeen(&seen, now), QString::fromUtf8(item.phrase)) << item.seen;
    }
    EXPECT_EQ(AccountPane::providerLine(QStringLiteral("github")), QStringLiteral("Signed in with GitHub"));
    // An unmatched name gives no line at all, rather than the raw name.
    EXPECT_EQ(AccountPane::providerLine(QStringLiteral("Google")), std::nullopt);
}

TEST_F(AccountPaneTest, SignedOutSaysWhetherAccountsAreOn)
{
    open();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Signed in | No")});
    // The pane was made from *account, so its window must go before the account is replaced.
    controller.reset();

    QNetworkAccessManager offNetwork;
    // An empty configuration is what turns accounts off.
    account = std::make_unique<Account>(AuthClient(AccountConfig{}, offNetwork), std::nullopt,
                                        std::make_unique<MemorySessionStore>());
    open();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Signed in | No \u2014 local use")});
    saveScreen(window, QStringLiteral("account-pane-off"));
    // Without labels the loop below would check nothing.
    EXPECT_FALSE(pane->findChildren<QLabel*>().isEmpty());
    bool saysOff = false;
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        saysOff = saysOff || label->text() == QStringLiteral("Accounts are off in this build, so Vorlen runs without "
                                                             "signing in.");
        // The person is not told which product a backend would be.
        EXPECT_FALSE(label->text().contains(QStringLiteral("Supabase"), Qt::CaseInsensitive));
    }
    EXPECT_TRUE(saysOff);
}

TEST_F(AccountPaneTest, ShowsUsageAndDevicesAndSignsOutThroughTheBackend)
{
    // 7325 s gives "2 h 2 min", and the single export takes the singular. The answer has no badge
    // count, so that row shows 0.
    server.route("POST /rest/v1/rpc/my_usage",
                 {200, R"({"active_seconds_month":7325,"active_seconds":3600,"recordings":14,"exports":1})"});
    // "D-HERE" must match the hook's "d-here" whatever the case. The second device is titled
    // "Computer", not by its model, and its date is far enough back to read in years on any later
    // day.
    server.route("GET /rest/v1/devices",
                 {200, R"([{"id":"D-HERE","name":"studio-desk","last_seen_at":"2026-12-15T10:00:00Z"},
                           {"id":"d-2","model":"ThinkPad","os_version":"Debian 12","last_seen_at":"2000-01-01T00:00:00Z"}])"});
    server.route("POST /auth/v1/logout", {204, ""});
    // Signed in before open(), so the pane starts out with a session and loads its data.
    account->signedIn(session());
    open();
    ASSERT_TRUE(settled());
    saveScreen(window, QStringLiteral("account-pane-signed-in"));
    window->resize(window->minimumSize());
    saveScreen(window, QStringLiteral("account-pane-signed-in-smallest"));
    QStringList shown = rows();
    // Fatal, because shown[4] is read next.
    ASSERT_EQ(shown.size(), 8);
    // A device without a name, last seen long ago.
    EXPECT_TRUE(shown[4].startsWith(QStringLiteral("Computer | Seen ")) &&
                shown[4].endsWith(QStringLiteral(" years ago")))
        << shown[4].toStdString();
    // The number of years in this row changes with the current date, so it is taken out before the
    // exact comparison.
    shown.removeAt(4);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("This month | 2 h 2 min"),
                                  QStringLiteral("All time | 1 h 0 min \u00B7 14 recordings \u00B7 1 export"),
                                  QStringLiteral("Exports with the Vorlen badge | 0"),
                                  QStringLiteral("studio-desk | This Computer"),
                                  QStringLiteral("Other Computers | [Sign Out Other Computers]"),
                                  QStringLiteral("Sign Out | [Sign Out]"),
                                  QStringLiteral("Delete Account | [Delete Account\u2026]")}));
    const BackendRequest* usage = last("POST /rest/v1/rpc/my_usage");
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->headers.value("authorization"), QByteArray("Bearer acc-pane"));
    // Only the key is checked, as the time zone depends on the machine.
    EXPECT_TRUE(body(*usage).contains(QStringLiteral("tz")));
    EXPECT_EQ(last("GET /rest/v1/devices")->query,
              QByteArray("select=id,name,model,os_version,app_version,last_seen_at&order=last_seen_at.desc"));
    EXPECT_EQ(labelText(pane, QStringLiteral("Account name")), QStringLiteral("Ada"));

    // Not while a take runs.
    isRecording = true;
    QTest::mouseClick(button(pane, QStringLiteral("Sign Out")), Qt::LeftButton);
    // Read without waiting: the refusal happens within the click itself.
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Stop the recording first"));
    EXPECT_TRUE(account->session().has_value());

    isRecording = false;
    QTest::mouseClick(button(pane, QStringLiteral("Sign Out")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return relaunches == 1; }, 10000));
    EXPECT_FALSE(account->session().has_value());
    // One stop after two clicks: the sign-out refused during the recording did not stop usage
    // reporting.
    EXPECT_EQ(usageStops, 1);
    const BackendRequest* logout = last("POST /auth/v1/logout");
    ASSERT_NE(logout, nullptr);
    // "local" ends this computer's session only; the button for the other computers sends
    // "others".
    EXPECT_EQ(logout->query, QByteArray("scope=local"));
    // The request still carries the token, although the account has given up the session by now.
    EXPECT_EQ(logout->headers.value("authorization"), QByteArray("Bearer acc-pane"));
    // The pane follows the session.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Signed in | No")});
}

TEST_F(AccountPaneTest, FailedActionsSayWhyAndKeepTheAccount)
{
    // No devices route is set either, so the computer's row below has to come from the
    // computerName hook.
    server.route("POST /rest/v1/rpc/my_usage", {503, "{}"});
    server.route("POST /auth/v1/logout", {502, "{}"});
    server.route("POST /rest/v1/rpc/delete_my_account", {500, "{}"});
    account->signedIn(session());
    open();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(pane->isOffline());
    // A dash, not 0, keeps a failed load from looking like no usage.
    EXPECT_EQ(rows().first(), QStringLiteral("This month | \u2014"));
    EXPECT_EQ(rows()[3], QStringLiteral("studio-desk | This Computer"));

    QTest::mouseClick(button(pane, QStringLiteral("Sign Out Other Computers")), Qt::LeftButton);
    // Checked before the event loop runs again, while the request is still open; the other actions
    // must be disabled for that time.
    EXPECT_TRUE(pane->isWorking());
    EXPECT_FALSE(button(pane, QStringLiteral("Sign Out"))->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pane->isWorking(); }, 10000));
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Couldn't sign out the other computers"));
    // A 502 is reported as an unreachable server, not as a status code.
    EXPECT_EQ(SettingsAlerts::lastForTesting().informative,
              QStringLiteral("Vorlen can't reach its server. Check your connection and try again."));
    EXPECT_EQ(last("POST /auth/v1/logout")->query, QByteArray("scope=others"));

    QTest::mouseClick(button(pane, QStringLiteral("Delete Account\u2026")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pane->isWorking(); }, 10000));
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Couldn't delete the account"));
    EXPECT_TRUE(account->session().has_value());
    // Over both failed actions usage was stopped once and started once, so reporting is running
    // again for the account that remains.
    EXPECT_EQ(usageStops, 1);
    EXPECT_EQ(usageStarts, 1);
    EXPECT_TRUE(button(pane, QStringLiteral("Sign Out"))->isEnabled());
    // A restart follows only a completed action.
    EXPECT_EQ(relaunches, 0);
}

} // namespace
} // namespace vorlen::test
