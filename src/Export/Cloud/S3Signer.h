#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <utility>

namespace vorlen {

// One HTTP request as the signer and the storage client see it: header names are case-insensitive and one field
// is kept per name.
struct S3Request {
    QUrl url;
    // Empty means GET.
    QByteArray method;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // Replaces any field of the same name in any letter case.
    void setHeader(const QByteArray& name, const QByteArray& value);
    // The value of the field named `name` in any letter case, or a null array.
    QByteArray header(const QByteArray& name) const;
};

// Signs requests to an S3-compatible store with AWS Signature Version 4: the header form (sign) and the query form
// (presign). Besides the host, only "x-amz-*" headers and content-type, content-md5 and range are signed; the
// payload hash always travels in "x-amz-content-sha256". The secret is used only to derive keys and is never
// written into a request or link.
// Thread: immutable; copies may be used from any thread.
class S3Signer {
public:
    static constexpr const char* unsignedPayload = "UNSIGNED-PAYLOAD";
    static constexpr const char* emptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

    S3Signer(QString accessKeyID, QString secretAccessKey, QString region, QString service = QStringLiteral("s3"));

    // Sets "x-amz-date", "x-amz-content-sha256" (`payloadHash` as given) and "Authorization", replacing earlier
    // fields of those names; changes nothing else. A request without a valid URL stays unchanged.
    void sign(S3Request& request, const QString& payloadHash, const QDateTime& date) const;

    // `url` (its path already percent-encoded) with its query replaced by the signed query of a link valid for
    // `expires` seconds, clamped to 1…604800; its own query parameters are kept, re-encoded and sorted in.
    QUrl presign(const QUrl& url, const QString& method, std::int64_t expires, const QDateTime& date) const;

    // The 32-byte signing key of the UTC day `day` ("yyyyMMdd").
    QByteArray signingKey(const QString& day) const;
    // 64 lower-case hexadecimal digits.
    QString signature(const QString& stringToSign, const QString& day) const;

    // Unreserved characters (and "/" when `keepSlash`) stay; every other UTF-8 byte becomes "%XX", upper case.
    static QString uriEncode(const QString& text, bool keepSlash);
    static QString sha256Hex(const QByteArray& bytes);
    // ("yyyyMMddTHHmmssZ", "yyyyMMdd") of the moment in UTC, whatever the local zone and locale.
    static std::pair<QString, QString> timestamps(const QDateTime& date);
    // The host, with ":port" unless the port is the scheme's default (443 for https, 80 for http).
    static QString hostHeader(const QUrl& url);
    // The path exactly as the URL carries it percent-encoded; "/" when empty.
    static QString canonicalURI(const QUrl& url);
    static QString canonicalQuery(const QUrl& url);
    // Pairs sorted by name, then value, by code point, written "name=value" and joined with "&".
    static QString joinSorted(QList<std::pair<QString, QString>> pairs);

    const QString& accessKeyID() const { return accessKeyID_; }
    const QString& region() const { return region_; }
    const QString& service() const { return service_; }

private:
    QString scope(const QString& day) const;

    QString accessKeyID_;
    QString secretAccessKey_;
    QString region_;
    QString service_;
};

} // namespace vorlen
