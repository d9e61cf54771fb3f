#include "Services/Account/AccountConfig.h"

#include <gtest/gtest.h>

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
        ResolveCase{"plainHTTPLoopback",
                    {{kConfigURL, QStringLiteral("http://127.0.0.1:54321")}, {kConfigKey, QStringLiteral("k2")}},
                    QStringLiteral("http://127.0.0.1:54321"),
                    QStringLiteral("k2")},
        ResolveCase{"plainHTTPLocalhost",
                    {{kConfigURL, QStringLiteral("http://localhost:54321")}, {kConfigKey, QStringLiteral("k2")}},
                    QStringLiteral("http://localhost:54321"),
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

} // namespace
} // namespace vorlen
