#include "Export/Cloud/S3Config.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

class S3ConfigTest : public testing::Test {
protected:
    void SetUp() override { VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>()); }

    ScopedPrefsFile prefsFile_;
};

TEST_F(S3ConfigTest, NothingStoredLoadsTheDefaults)
{
    const S3Config config = S3Config::load(false);
    EXPECT_EQ(config, S3Config{});
    EXPECT_EQ(config.region, QStringLiteral("us-east-1"));
    EXPECT_EQ(config.linkExpiry, 86400);
    EXPECT_EQ(config.resolvedEndpoint(), QUrl(QStringLiteral("https://s3.us-east-1.amazonaws.com")));
    EXPECT_FALSE(config.isComplete());
}

TEST_F(S3ConfigTest, AProviderValueNamingNoPresetLoadsAsAws)
{
    ASSERT_TRUE(Prefs::set(Prefs::s3Provider, QStringLiteral("R2")).has_value());
    EXPECT_EQ(S3Config::load(false).provider, S3Provider::aws);
    ASSERT_TRUE(Prefs::set(Prefs::s3Provider, QStringLiteral("spaces")).has_value());
    EXPECT_EQ(S3Config::load(false).provider, S3Provider::spaces);
}

TEST_F(S3ConfigTest, SavesTrimmedFieldsAndTheUntrimmedSecretAndLoadsThemBack)
{
    S3Config config;
    config.provider = S3Provider::minio;
    config.endpoint = QStringLiteral(" http://127.0.0.1:9000\t");
    config.bucket = QStringLiteral("  clips ");
    config.accessKeyID = QStringLiteral("AK");
    config.secretAccessKey = QStringLiteral(" secret with spaces ");
    config.linkExpiry = 3600;
    config.pathStyle = true;
    ASSERT_TRUE(config.save().has_value());

    EXPECT_EQ(S3Config::load(false).secretAccessKey, QString());
    const S3Config loaded = S3Config::load(true);
    EXPECT_EQ(loaded.bucket, QStringLiteral("clips"));
    EXPECT_EQ(loaded.endpoint, QStringLiteral("http://127.0.0.1:9000"));
    EXPECT_EQ(loaded.secretAccessKey, QStringLiteral(" secret with spaces "));
    EXPECT_EQ(loaded.linkExpiry, 3600);
    EXPECT_TRUE(loaded.pathStyle);
    EXPECT_TRUE(loaded.isComplete());
    // The secret never reaches the preferences file.
    EXPECT_FALSE(PrefsStore::standard().entries().contains(QStringLiteral("settings.s3.secretAccessKey")));

    config.secretAccessKey.clear();
    ASSERT_TRUE(config.save().has_value());
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, S3Config::secretAccount), std::nullopt);
}

class S3ConfigRefusingStore final : public SecretStore {
public:
    Lookup lookup(const QString&, const QString&) override { return {Outcome::done, "old"}; }
    Outcome store(const QString&, const QString&, const QString&, const QByteArray&) override
    {
        return Outcome::failed;
    }
    Outcome remove(const QString&, const QString&) override { return Outcome::failed; }
    bool isPersistent() const override { return true; }
};

TEST_F(S3ConfigTest, ARefusedSecretWritesNoSettings)
{
    VorlenKeychain::setStoreForTesting(std::make_unique<S3ConfigRefusingStore>());
    S3Config config;
    config.accessKeyID = QStringLiteral("NEWKEY");
    config.secretAccessKey = QStringLiteral("new");
    const Result<void> saved = config.save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, QStringLiteral("Couldn't store the secret in the keyring."));
    EXPECT_EQ(Prefs::value(Prefs::s3AccessKeyID), QString());
}

struct EndpointCase {
    const char* name;
    S3Provider provider;
    const char* endpoint;
    const char* region;
    const char* resolved; // empty: nothing
};

class S3ConfigEndpointTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(S3ConfigEndpointTest, ResolvesTheEndpoint)
{
    S3Config config;
    config.provider = GetParam().provider;
    config.endpoint = QString::fromUtf8(GetParam().endpoint);
    config.region = QString::fromUtf8(GetParam().region);
    const std::optional<QUrl> resolved = config.resolvedEndpoint();
    EXPECT_EQ(resolved ? resolved->toString().toStdString() : std::string(), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, S3ConfigEndpointTest,
    testing::Values(
        EndpointCase{"r2TemplateRefused", S3Provider::r2, "", "", ""},
        EndpointCase{"r2Filled", S3Provider::r2, "https://abc123.r2.cloudflarestorage.com", "",
                     "https://abc123.r2.cloudflarestorage.com"},
        EndpointCase{"customEmpty", S3Provider::custom, "", "", ""},
        EndpointCase{"minioSuggestion", S3Provider::minio, "", "", "http://localhost:9000"},
        EndpointCase{"noSchemeGetsHttps", S3Provider::custom, "storage.example.com/base", "",
                     "https://storage.example.com/base"},
        EndpointCase{"otherSchemeRefused", S3Provider::custom, "ftp://storage.example.com", "", ""},
        EndpointCase{"trailingSlashesDropped", S3Provider::custom, "https://s.example.com//", "",
                     "https://s.example.com"},
        EndpointCase{"surroundingWhiteSpace", S3Provider::custom, "  https://s.example.com\n", "",
                     "https://s.example.com"},
        EndpointCase{"clearedRegionUsesDefault", S3Provider::b2, "", "", "https://s3.us-west-004.backblazeb2.com"},
        EndpointCase{"spacesRegion", S3Provider::spaces, "", "ams3", "https://ams3.digitaloceanspaces.com"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(S3ProviderTest, PresetsAndEffectiveRegions)
{
    ASSERT_EQ(S3Providers::allCases().size(), 7);
    for (const S3Provider provider : S3Providers::allCases()) {
        EXPECT_EQ(S3Providers::fromRawValue(S3Providers::rawValue(provider)), provider);
    }
    EXPECT_EQ(S3Providers::fromRawValue(QStringLiteral("AWS")), std::nullopt);
    S3Config config;
    config.region.clear();
    for (const auto& [provider, region] :
         {std::pair{S3Provider::r2, "auto"}, {S3Provider::b2, "us-west-004"}, {S3Provider::spaces, "nyc3"}}) {
        config.provider = provider;
        EXPECT_EQ(config.effectiveRegion(), QLatin1String(region));
    }
    S3Config other = config;
    other.pathStyle = !config.pathStyle;
    EXPECT_NE(config, other);
}

} // namespace
} // namespace vorlen
