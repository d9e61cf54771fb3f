#include "Services/Account/AccountConfig.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace vorlen {
namespace {

const QString kConfigURL = QStringLiteral("VORLEN_SUPABASE_URL");
const QString kConfigKey = QStringLiteral("VORLEN_SUPABASE_KEY");
const QString kPreferredURL = QStringLiteral("https://accounts.example.org");
const QString kPreferredKey = QStringLiteral("sb_publishable_preferred");

struct ResolveCase {
    const char* name;
    QHash<QString, QString> environment;
    std::optional<QString> expectedURL;
    QString expectedKey;
};

class AccountConfigResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(AccountConfigResolveTest, TakesTheEnvironmentOnlyWhenBothVariablesAreSet)
{
    const AccountConfig config = AccountConfig::resolve(GetParam().environment, kPreferredURL, kPreferredKey);
    EXPECT_EQ(config.projectURL ? std::optional<QString>(config.projectURL->toString()) : std::nullopt,
              GetParam().expectedURL);
    EXPECT_EQ(config.publishableKey, GetParam().expectedKey);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountConfigResolveTest,
    testing::Values(
        ResolveCase{"noVariables", {}, kPreferredURL, kPreferredKey},
        ResolveCase{"onlyURL", {{kConfigURL, QStringLiteral("https://other.example")}}, kPreferredURL, kPreferredKey},
        ResolveCase{"emptyKey",
                    {{kConfigURL, QStringLiteral("https://other.example")}, {kConfigKey, QString()}},
                    kPreferredURL,
                    kPreferredKey},
        ResolveCase{"both",
                    {{kConfigURL, QStringLiteral("https://other.example")}, {kConfigKey, QStringLiteral("k2")}},
                    QStringLiteral("https://other.example"),
                    QStringLiteral("k2")},
        // Texts are taken as they are: the trailing space is sent with the key.
        ResolveCase{"keyKeepsSpaces",
                    {{kConfigURL, QStringLiteral("https://other.example")}, {kConfigKey, QStringLiteral("k2 ")}},
                    QStringLiteral("https://other.example"),
                    QStringLiteral("k2 ")},
        ResolveCase{"unparsableURL",
                    {{kConfigURL, QStringLiteral("not a url")}, {kConfigKey, QStringLiteral("k2")}},
                    std::nullopt,
                    QStringLiteral("k2")},
        // Tokens must not travel in the clear: plain http only to this machine.
        ResolveCase{"plainHTTPElsewhere",
                    {{kConfigURL, QStringLiteral("http://accounts.example.org")}, {kConfigKey, QStringLiteral("k2")}},
                    std::nullopt,
                    QStringLiteral("k2")},
        ResolveCase{"otherScheme",
                    {{kConfigURL, QStringLiteral("ftp://accounts.example.org")}, {kConfigKey, QStringLiteral("k2")}},
                    std::nullopt,
                    QStringLiteral("k2")},
        ResolveCase{"plainHTTPLoopback",
                    {{kConfigURL, QStringLiteral("http://127.0.0.1:54321")}, {kConfigKey, QStringLiteral("k2")}},
                    QStringLiteral("http://127.0.0.1:54321"),
                    QStringLiteral("k2")},
        ResolveCase{"plainHTTPLocalhost",
                    {{kConfigURL, QStringLiteral("http://localhost:54321")}, {kConfigKey, QStringLiteral("k2")}},
                    QStringLiteral("http://localhost:54321"),
                    QStringLiteral("k2")},
        ResolveCase{"plainHTTPIPv6Loopback",
                    {{kConfigURL, QStringLiteral("http://[::1]:54321")}, {kConfigKey, QStringLiteral("k2")}},
                    QStringLiteral("http://[::1]:54321"),
                    QStringLiteral("k2")},
        ResolveCase{"plainHTTPLocalNetwork",
                    {{kConfigURL, QStringLiteral("http://192.168.1.20:54321")}, {kConfigKey, QStringLiteral("k2")}},
                    std::nullopt,
                    QStringLiteral("k2")}),
    [](const testing::TestParamInfo<ResolveCase>& info) { return info.param.name; });

TEST(AccountConfigTest, ConfiguredNeedsBothURLAndKey)
{
    EXPECT_TRUE((AccountConfig{QUrl(kPreferredURL), kPreferredKey}.isConfigured()));
    EXPECT_FALSE((AccountConfig{QUrl(kPreferredURL), QString()}.isConfigured()));
    EXPECT_FALSE((AccountConfig{std::nullopt, kPreferredKey}.isConfigured()));
    // An unconfigured build (the default preferences) runs with accounts off.
    EXPECT_FALSE(AccountConfig::resolve({}, QString(), QString()).isConfigured());
}

TEST(AccountConfigTest, WithoutURLEveryEndpointIsNotConfigured)
{
    const AccountConfig config = AccountConfig::resolve(
        {{kConfigURL, QStringLiteral("not a url")}, {kConfigKey, QStringLiteral("k")}}, kPreferredURL, kPreferredKey);
    EXPECT_FALSE(config.isConfigured());
    const Result<QUrl, AuthError> url = config.endpoint(QStringLiteral("auth/v1/token"));
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), AuthError::notConfigured());
}

struct EndpointCase {
    const char* name;
    QString base;
    QString path;
    QList<std::pair<QString, QString>> query;
    QString expected;
};

class AccountConfigEndpointTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(AccountConfigEndpointTest, AppendsThePathAndTheQueryInOrder)
{
    const AccountConfig config{QUrl(GetParam().base), QStringLiteral("k")};
    const Result<QUrl, AuthError> url = config.endpoint(GetParam().path, GetParam().query);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountConfigEndpointTest,
    testing::Values(EndpointCase{"hostOnlyNoQuery",
                                 QStringLiteral("https://a.example"),
                                 QStringLiteral("auth/v1/verify"),
                                 {},
                                 QStringLiteral("https://a.example/auth/v1/verify")},
                    EndpointCase{"basePathKept",
                                 QStringLiteral("https://a.example/base"),
                                 QStringLiteral("auth/v1/otp"),
                                 {},
                                 QStringLiteral("https://a.example/base/auth/v1/otp")},
                    EndpointCase{"oneSlashAfterTrailingSlash",
                                 QStringLiteral("https://a.example/base/"),
                                 QStringLiteral("rest/v1/events"),
                                 {},
                                 QStringLiteral("https://a.example/base/rest/v1/events")},
                    EndpointCase{
                        "twoItemsInOrder",
                        QStringLiteral("https://a.example"),
                        QStringLiteral("auth/v1/token"),
                        {{QStringLiteral("z"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}},
                        QStringLiteral("https://a.example/auth/v1/token?z=1&a=2")},
                    EndpointCase{"redirectTargetReadable",
                                 QStringLiteral("https://a.example"),
                                 QStringLiteral("auth/v1/otp"),
                                 {{QStringLiteral("redirect_to"), QStringLiteral("vorlen://auth/callback")}},
                                 QStringLiteral("https://a.example/auth/v1/otp?redirect_to=vorlen://auth/callback")},
                    // Separators inside a name or value are encoded, so each arrives as given.
                    EndpointCase{"queryDelimitersEncoded",
                                 QStringLiteral("https://a.example"),
                                 QStringLiteral("rest/v1/devices"),
                                 {{QStringLiteral("select"), QStringLiteral("a&b=c+d #e")}},
                                 QStringLiteral("https://a.example/rest/v1/devices?select=a%26b%3Dc%2Bd%20%23e")},
                    EndpointCase{"pathCharactersEncoded",
                                 QStringLiteral("https://a.example"),
                                 QStringLiteral("rest/v1/rpc/odd name?#%"),
                                 {},
                                 QStringLiteral("https://a.example/rest/v1/rpc/odd%20name%3F%23%25")}),
    [](const testing::TestParamInfo<EndpointCase>& info) { return info.param.name; });

// The second process of the test below: this program again, where current() has not been worked out yet. It
// stores preferences in the folder it is given, reads current(), changes environment and preferences, reads it again
// and prints both.
TEST(AccountConfigCurrentHelper, DISABLED_Run)
{
    const QString folder = qEnvironmentVariable("VORLEN_ACCOUNT_CONFIG_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    PrefsStore::standard().setFilePathForTesting(folder + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(Prefs::set(Prefs::accountProjectURL, QStringLiteral("https://prefs.example")));
    ASSERT_TRUE(Prefs::set(Prefs::accountPublishableKey, QStringLiteral("prefs-key")));
    const AccountConfig first = AccountConfig::current();
    qputenv("VORLEN_SUPABASE_URL", "https://later.example");
    qputenv("VORLEN_SUPABASE_KEY", "later-key");
    ASSERT_TRUE(Prefs::set(Prefs::accountProjectURL, QStringLiteral("https://changed.example")));
    const AccountConfig& again = AccountConfig::current();
    std::printf("current=%s|%s|%s\n", qPrintable(first.projectURL ? first.projectURL->toString() : QString()),
                qPrintable(first.publishableKey), again == first ? "unchanged" : "changed");
}

QString accountConfigCurrentInChild(const QHash<QString, QString>& variables)
{
    const QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VORLEN_SUPABASE_URL"));
    environment.remove(QStringLiteral("VORLEN_SUPABASE_KEY"));
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        environment.insert(it.key(), it.value());
    }
    environment.insert(QStringLiteral("VORLEN_ACCOUNT_CONFIG_FOLDER"), folder.path());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AccountConfigCurrentHelper.DISABLED_Run"),
                 QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_brief=1")});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        child.kill();
        return QStringLiteral("child failed: ") + QString::fromUtf8(child.readAll());
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("current="))) {
            return line.mid(8);
        }
    }
    return QStringLiteral("no report");
}

TEST(AccountConfigTest, CurrentComesOnceFromTheEnvironmentOrThePreferences)
{
    EXPECT_EQ(accountConfigCurrentInChild({}), QStringLiteral("https://prefs.example|prefs-key|unchanged"));
    EXPECT_EQ(accountConfigCurrentInChild(
                  {{kConfigURL, QStringLiteral("https://env.example")}, {kConfigKey, QStringLiteral("env-key")}}),
              QStringLiteral("https://env.example|env-key|unchanged"));
    EXPECT_EQ(accountConfigCurrentInChild({{kConfigURL, QStringLiteral("https://env.example")}}),
              QStringLiteral("https://prefs.example|prefs-key|unchanged"));
}

} // namespace
} // namespace vorlen
