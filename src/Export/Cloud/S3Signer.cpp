#include "Export/Cloud/S3Signer.h"

#include "Base/PercentDecoding.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <optional>

namespace vorlen {
namespace {

bool s3SignerIsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

QByteArray s3SignerHmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QList<std::pair<QString, QString>> s3SignerQueryPairs(const QString& query)
{
    QList<std::pair<QString, QString>> pairs;
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString rawName = equals < 0 ? piece : piece.left(equals);
        const QString rawValue = equals < 0 ? QString() : piece.mid(equals + 1);
        pairs.append({percentDecoded(rawName).value_or(rawName), percentDecoded(rawValue).value_or(rawValue)});
    }
    return pairs;
}

} // namespace

void S3Request::setHeader(const QByteArray& name, const QByteArray& value)
{
    const QByteArray lower = name.toLower();
    headers.removeIf([&](const auto& field) { return field.first.toLower() == lower; });
    headers.append({name, value});
}

QByteArray S3Request::header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& field : headers) {
        if (field.first.toLower() == lower) {
            return field.second;
        }
    }
    return {};
}

S3Signer::S3Signer(QString accessKeyID, QString secretAccessKey, QString region, QString service)
    : accessKeyID_(std::move(accessKeyID)), secretAccessKey_(std::move(secretAccessKey)), region_(std::move(region)),
      service_(std::move(service))
{
}

QString S3Signer::uriEncode(const QString& text, bool keepSlash)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (s3SignerIsUnreserved(c) || (keepSlash && c == '/')) {
            out.append(QLatin1Char(c));
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0xF]));
        }
    }
    return out;
}

QString S3Signer::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::pair<QString, QString> S3Signer::timestamps(const QDateTime& date)
{
    // QDateTime's format strings use the C locale, so neither the user's locale nor calendar reaches the stamp.
    const QString amz = date.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return {amz, amz.left(8)};
}

QString S3Signer::hostHeader(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    const int port = url.port();
    if (port < 0 || (port == 443 && url.scheme() == QLatin1String("https")) ||
        (port == 80 && url.scheme() == QLatin1String("http"))) {
        return host;
    }
    return host + QLatin1Char(':') + QString::number(port);
}

QString S3Signer::canonicalURI(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString S3Signer::canonicalQuery(const QUrl& url)
{
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty()) {
        return {};
    }
    QList<std::pair<QString, QString>> pairs;
    for (const auto& [name, value] : s3SignerQueryPairs(query)) {
        pairs.append({uriEncode(name, false), uriEncode(value, false)});
    }
    return joinSorted(std::move(pairs));
}

QString S3Signer::joinSorted(QList<std::pair<QString, QString>> pairs)
{
    // QString's operator< compares UTF-16 code units; the encoded texts are ASCII, so this is byte order.
    std::stable_sort(pairs.begin(), pairs.end());
    QStringList joined;
    joined.reserve(pairs.size());
    for (const auto& [name, value] : pairs) {
        joined.append(name + QLatin1Char('=') + value);
    }
    return joined.join(QLatin1Char('&'));
}

QByteArray S3Signer::signingKey(const QString& day) const
{
    QByteArray key = s3SignerHmac(QByteArray("AWS4") + secretAccessKey_.toUtf8(), day.toUtf8());
    key = s3SignerHmac(key, region_.toUtf8());
    key = s3SignerHmac(key, service_.toUtf8());
    return s3SignerHmac(key, QByteArrayLiteral("aws4_request"));
}

QString S3Signer::signature(const QString& stringToSign, const QString& day) const
{
    return QString::fromLatin1(s3SignerHmac(signingKey(day), stringToSign.toUtf8()).toHex());
}

QString S3Signer::scope(const QString& day) const
{
    return day + QLatin1Char('/') + region_ + QLatin1Char('/') + service_ + QStringLiteral("/aws4_request");
}

void S3Signer::sign(S3Request& request, const QString& payloadHash, const QDateTime& date) const
{
    if (!request.url.isValid() || request.url.isEmpty()) {
        return;
    }
    const auto [amz, day] = timestamps(date);
    request.setHeader("x-amz-date", amz.toLatin1());
    request.setHeader("x-amz-content-sha256", payloadHash.toUtf8());

    std::map<QString, QString> canonical;
    canonical[QStringLiteral("host")] = hostHeader(request.url);
    for (const auto& [name, value] : request.headers) {
        const QString lower = QString::fromLatin1(name).toLower();
        if (!lower.startsWith(QLatin1String("x-amz-")) && lower != QLatin1String("content-type") &&
            lower != QLatin1String("content-md5") && lower != QLatin1String("range")) {
            continue;
        }
        canonical[lower] = QString::fromUtf8(value).simplified();
    }
    QString headerBlock;
    QStringList signedNames;
    for (const auto& [name, value] : canonical) {
        headerBlock += name + QLatin1Char(':') + value + QLatin1Char('\n');
        signedNames.append(name);
    }
    const QString signedHeaders = signedNames.join(QLatin1Char(';'));
    const QString method = request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method);
    const QString canonicalRequest =
        QStringList{method,     canonicalURI(request.url), canonicalQuery(request.url), headerBlock, signedHeaders,
                    payloadHash}
            .join(QLatin1Char('\n'));
    const QString stringToSign =
        QStringList{QStringLiteral("AWS4-HMAC-SHA256"), amz, scope(day), sha256Hex(canonicalRequest.toUtf8())}.join(
            QLatin1Char('\n'));
    const QString authorization = QStringLiteral("AWS4-HMAC-SHA256 Credential=") + accessKeyID_ + QLatin1Char('/') +
                                  scope(day) + QStringLiteral(", SignedHeaders=") + signedHeaders +
                                  QStringLiteral(", Signature=") + signature(stringToSign, day);
    request.setHeader("Authorization", authorization.toUtf8());
}

QUrl S3Signer::presign(const QUrl& url, const QString& method, std::int64_t expires, const QDateTime& date) const
{
    const auto [amz, day] = timestamps(date);
    const std::int64_t lifetime = std::clamp<std::int64_t>(expires, 1, 604800);
    QList<std::pair<QString, QString>> parameters{
        {QStringLiteral("X-Amz-Algorithm"), QStringLiteral("AWS4-HMAC-SHA256")},
        {QStringLiteral("X-Amz-Credential"), accessKeyID_ + QLatin1Char('/') + scope(day)},
        {QStringLiteral("X-Amz-Date"), amz},
        {QStringLiteral("X-Amz-Expires"), QString::number(lifetime)},
        {QStringLiteral("X-Amz-SignedHeaders"), QStringLiteral("host")},
    };
    parameters.append(s3SignerQueryPairs(url.query(QUrl::FullyEncoded)));
    for (auto& [name, value] : parameters) {
        name = uriEncode(name, false);
        value = uriEncode(value, false);
    }
    const QString query = joinSorted(std::move(parameters));
    const QString canonicalRequest = QStringList{method,
                                                 canonicalURI(url),
                                                 query,
                                                 QStringLiteral("host:") + hostHeader(url) + QLatin1Char('\n'),
                                                 QStringLiteral("host"),
                                                 QStringLiteral("UNSIGNED-PAYLOAD")}
                                         .join(QLatin1Char('\n'));
    const QString stringToSign =
        QStringList{QStringLiteral("AWS4-HMAC-SHA256"), amz, scope(day), sha256Hex(canonicalRequest.toUtf8())}.join(
            QLatin1Char('\n'));
    QUrl signedUrl = url;
    signedUrl.setQuery(query + QStringLiteral("&X-Amz-Signature=") + signature(stringToSign, day), QUrl::StrictMode);
    return signedUrl;
}

} // namespace vorlen
