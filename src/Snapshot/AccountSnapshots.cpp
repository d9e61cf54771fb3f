#include "Snapshot/AccountSnapshots.h"

#include "Account/AccountPane.h"
#include "Account/SignInModel.h"
#include "Account/SignInView.h"
#include "Platform/Network/SharedNetwork.h"
#include "Services/Account/Account.h"
#include "Services/Account/AccountConfig.h"
#include "Services/Account/AuthClient.h"
#include "Settings/SettingsHooks.h"
#include "Settings/SettingsPane.h"
#include "Settings/SettingsWindowController.h"
#include "Snapshot/SnapshotRunner.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace vorlen {

namespace AccountSnapshots {

namespace {

const QSize kSignInSize(420, 640);
const QString kSampleEmail = QStringLiteral("alex@example.com");

void addSignIn(const QString& name, std::function<void(SignInModel& model)> configure)
{
    SnapshotRunner::add(name, kSignInSize, [configure = std::move(configure)](const std::optional<QString>&) {
        // No backend address: nothing the model does can reach a server.
        auto* model = new SignInModel(AuthClient(AccountConfig{}, sharedNetwork()));
        configure(*model);
        auto* view = new SignInView(*model, QString());
        model->setParent(view);
        return view;
    });
}

AuthSession sampleSession()
{
    AuthSession session;
    session.expiresAt = QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC);
    session.user.id = QStringLiteral("preview");
    session.user.email = kSampleEmail;
    session.user.name = QStringLiteral("Alex Morgan");
    session.user.provider = QStringLiteral("google");
    return session;
}

AccountPane::Preview samplePreview()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AccountPane::Preview preview;
    preview.usage = {{QStringLiteral("active_seconds_month"), JSONValue(11520)},
                     {QStringLiteral("active_seconds"), JSONValue(148200)},
                     {QStringLiteral("recordings"), JSONValue(128)},
                     {QStringLiteral("exports"), JSONValue(96)},
                     {QStringLiteral("badge_exports"), JSONValue(41)}};
    const auto device = [&now](const char* id, const char* name, const char* model, const char* version,
                               qint64 secondsAgo) {
        return JSONValue::Object{
            {QStringLiteral("id"), JSONValue(id)},
            {QStringLiteral("name"), JSONValue(name)},
            {QStringLiteral("model"), JSONValue(model)},
            {QStringLiteral("os_version"), JSONValue(version)},
            {QStringLiteral("last_seen_at"), JSONValue(now.addSecs(-secondsAgo).toString(Qt::ISODate))}};
    };
    preview.devices = {device("a", "Alex's Laptop", "ThinkPad X1 Carbon", "Debian 12", 7200),
                       device("b", "Studio", "Workstation", "Debian 12", 518400)};
    return preview;
}

} // namespace

SettingsHooks settingsHooks();

namespace {

struct SignedInScene {
    SettingsNavigation navigation;
    SettingsContext context{settingsHooks()};
};

} // namespace

SettingsHooks settingsHooks()
{
    SettingsHooks hooks;
    hooks.accountPane = [] { return new AccountPane(Account::shared(), AccountPaneHooks{}); };
    return hooks;
}

void add()
{
    addSignIn(QStringLiteral("account.signin"), [](SignInModel&) {});
    addSignIn(QStringLiteral("account.signin.code"), [](SignInModel& model) {
        model.setEmail(kSampleEmail);
        model.setStep(SignInModel::Step::code);
        model.setCode(QStringLiteral("4821"));
        model.setResendAt(QDateTime::currentDateTimeUtc().addSecs(42));
    });
    addSignIn(QStringLiteral("account.signin.error"), [](SignInModel& model) {
        model.setEmail(kSampleEmail.left(kSampleEmail.lastIndexOf(QLatin1Char('.'))));
        model.setError(QStringLiteral("Vorlen can't reach its server. Check your connection and try again."));
    });
    addSignIn(QStringLiteral("account.signin.someproviders"), [](SignInModel& model) {
        model.setProviders(QSet<QString>{QStringLiteral("email"), QStringLiteral("google"), QStringLiteral("github")});
    });
    auto scene = std::make_shared<SignedInScene>();
    scene->navigation.setPane(SettingsPane::account);
    SnapshotRunner::add(QStringLiteral("settings.account.signedin"), QSize(940, 1000),
                        [scene](const std::optional<QString>&) {
                            // In memory only: the keyring and the backend are never asked.
                            Account::shared().setSession(sampleSession());
                            AccountPane::preview() = samplePreview();
                            return new SettingsWindow(scene->navigation, scene->context);
                        });
}

} // namespace AccountSnapshots

} // namespace vorlen
