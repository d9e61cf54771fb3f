#pragma once

#include "Base/Result.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace vorlen {

// The storage services the settings offer as presets.
enum class S3Provider { aws, r2, b2, wasabi, spaces, minio, custom };

namespace S3Providers {
// Every provider in the order the settings list them.
const QList<S3Provider>& allCases();
QString rawValue(S3Provider provider);
// Nothing for any other text (letter case matters).
std::optional<S3Provider> fromRawValue(const QString& rawValue);
QString title(S3Provider provider);
QString defaultRegion(S3Provider provider);
bool prefersPathStyle(S3Provider provider);
// The suggested endpoint for `region` (the default region when empty), without path or trailing "/"; R2's holds
// the placeholder "<account-id>"; custom's is empty.
QString endpoint(S3Provider provider, const QString& region);
} // namespace S3Providers

// The user's S3-compatible storage settings. All but the secret are preferences; the secret is in the keyring.
// Nothing is checked when stored; the client checks when it is built.
// Thread: a value; load() and save() block on the preferences file and the keyring.
struct S3Config {
    static inline const QString secretAccount = QStringLiteral("secretAccessKey");

    S3Provider provider = S3Provider::aws;
    QString endpoint;
    QString region = QStringLiteral("us-east-1");
    QString bucket;
    QString accessKeyID;
    QString secretAccessKey;
    QString publicBaseURL;
    std::int64_t linkExpiry = 86400;
    bool pathStyle = false;

    bool operator==(const S3Config&) const = default;

    // The stored settings, taken as stored; without `includeSecret` the keyring is not touched and the secret is
    // empty. Never fails: what is missing reads as its default.
    static S3Config load(bool includeSecret);

    // Stores the secret (untrimmed; empty deletes it) and then, only when that worked, the other fields (trimmed of
    // spaces and tabs) in one write of the preferences. Fails with "Couldn't store the secret in the keyring." when
    // the keyring refused (nothing is written then), or with the preferences' own message.
    [[nodiscard]] Result<void> save() const;

    // `region`, else the provider's default region.
    QString effectiveRegion() const;
    // The endpoint (or the provider's suggestion) as an http or https URL with a host, or nothing.
    std::optional<QUrl> resolvedEndpoint() const;
    bool isComplete() const;
};

} // namespace vorlen
