#include "Export/Cloud/S3Config.h"

#include "Base/SpacesAndTabs.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Secrets/VorlenKeychain.h"

namespace vorlen {
namespace {

struct S3ProviderRow {
    S3Provider provider;
    const char* rawValue;
    const char* title;
    const char* defaultRegion;
    bool prefersPathStyle;
};

// In the enum's order (s3ProviderRow() indexes by it) and the settings' order.
constexpr S3ProviderRow kS3ProviderRows[] = {
    {S3Provider::aws, "aws", "Amazon S3", "us-east-1", false},
    {S3Provider::r2, "r2", "Cloudflare R2", "auto", true},
    {S3Provider::b2, "b2", "Backblaze B2", "us-west-004", false},
    {S3Provider::wasabi, "wasabi", "Wasabi", "us-east-1", false},
    {S3Provider::spaces, "spaces", "DigitalOcean Spaces", "nyc3", false},
    {S3Provider::minio, "minio", "MinIO", "us-east-1", true},
    {S3Provider::custom, "custom", "Custom", "us-east-1", true},
};

const S3ProviderRow& s3ProviderRow(S3Provider provider)
{
    return kS3ProviderRows[static_cast<int>(provider)];
}

} // namespace

const QList<S3Provider>& S3Providers::allCases()
{
    static const QList<S3Provider> cases = [] {
        QList<S3Provider> each;
        for (const S3ProviderRow& row : kS3ProviderRows) {
            each.append(row.provider);
        }
        return each;
    }();
    return cases;
}

QString S3Providers::rawValue(S3Provider provider)
{
    return QString::fromLatin1(s3ProviderRow(provider).rawValue);
}

std::optional<S3Provider> S3Providers::fromRawValue(const QString& rawValue)
{
    for (const S3ProviderRow& row : kS3ProviderRows) {
        if (rawValue == QLatin1String(row.rawValue)) {
            return row.provider;
        }
    }
    return std::nullopt;
}

QString S3Providers::title(S3Provider provider)
{
    return QString::fromLatin1(s3ProviderRow(provider).title);
}

QString S3Providers::defaultRegion(S3Provider provider)
{
    return QString::fromLatin1(s3ProviderRow(provider).defaultRegion);
}

bool S3Providers::prefersPathStyle(S3Provider provider)
{
    return s3ProviderRow(provider).prefersPathStyle;
}

QString S3Providers::endpoint(S3Provider provider, const QString& region)
{
    const QString effective = region.isEmpty() ? defaultRegion(provider) : region;
    switch (provider) {
    case S3Provider::aws:
        return QStringLiteral("https://s3.%1.amazonaws.com").arg(effective);
    case S3Provider::r2:
        return QStringLiteral("https://<account-id>.r2.cloudflarestorage.com");
    case S3Provider::b2:
        return QStringLiteral("https://s3.%1.backblazeb2.com").arg(effective);
    case S3Provider::wasabi:
        return QStringLiteral("https://s3.%1.wasabisys.com").arg(effective);
    case S3Provider::spaces:
        return QStringLiteral("https://%1.digitaloceanspaces.com").arg(effective);
    case S3Provider::minio:
        return QStringLiteral("http://localhost:9000");
    case S3Provider::custom:
        return {};
    }
    return {};
}

S3Config S3Config::load(bool includeSecret)
{
    S3Config config;
    config.provider = S3Providers::fromRawValue(Prefs::value(Prefs::s3Provider)).value_or(S3Provider::aws);
    config.endpoint = Prefs::value(Prefs::s3Endpoint);
    config.region = Prefs::value(Prefs::s3Region);
    config.bucket = Prefs::value(Prefs::s3Bucket);
    config.accessKeyID = Prefs::value(Prefs::s3AccessKeyID);
    if (includeSecret) {
        config.secretAccessKey = VorlenKeychain::string(VorlenKeychain::s3Service, secretAccount).value_or(QString());
    }
    config.publicBaseURL = Prefs::value(Prefs::s3PublicBaseURL);
    config.linkExpiry = Prefs::value(Prefs::s3LinkExpiry);
    config.pathStyle = Prefs::value(Prefs::s3PathStyle);
    return config;
}

Result<void> S3Config::save() const
{
    // The secret goes first, so a refused secret never leaves new keys beside the old secret.
    if (!VorlenKeychain::set(secretAccessKey, VorlenKeychain::s3Service, secretAccount)) {
        return Error::make(Error::Code::io, QStringLiteral("Couldn't store the secret in the keyring."));
    }
    return PrefsStore::standard().apply({
        {Prefs::s3Provider.key, JSONValue(S3Providers::rawValue(provider))},
        {Prefs::s3Endpoint.key, JSONValue(trimSpacesAndTabs(endpoint))},
        {Prefs::s3Region.key, JSONValue(trimSpacesAndTabs(region))},
        {Prefs::s3Bucket.key, JSONValue(trimSpacesAndTabs(bucket))},
        {Prefs::s3AccessKeyID.key, JSONValue(trimSpacesAndTabs(accessKeyID))},
        {Prefs::s3PublicBaseURL.key, JSONValue(trimSpacesAndTabs(publicBaseURL))},
        {Prefs::s3LinkExpiry.key, JSONValue(linkExpiry)},
        {Prefs::s3PathStyle.key, JSONValue(pathStyle)},
    });
}

QString S3Config::effectiveRegion() const
{
    return region.isEmpty() ? S3Providers::defaultRegion(provider) : region;
}

std::optional<QUrl> S3Config::resolvedEndpoint() const
{
    QString text = endpoint.trimmed();
    if (text.isEmpty()) {
        text = S3Providers::endpoint(provider, effectiveRegion());
    }
    if (text.isEmpty() || text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('>'))) {
        return std::nullopt;
    }
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QStringLiteral("https://"));
    }
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

bool S3Config::isComplete() const
{
    return resolvedEndpoint().has_value() && !bucket.isEmpty() && !accessKeyID.isEmpty() && !secretAccessKey.isEmpty();
}

} // namespace vorlen
