#include "Export/Cloud/S3Error.h"

#include <QStringList>

namespace vorlen {

S3Error S3Error::invalidConfiguration(QString message)
{
    return S3Error{Kind::invalidConfiguration, 0, std::nullopt, std::move(message)};
}

S3Error S3Error::http(int status, std::optional<QString> code, std::optional<QString> message)
{
    return S3Error{Kind::http, status, std::move(code), std::move(message)};
}

S3Error S3Error::transport(QString message, bool partial)
{
    return S3Error{Kind::transport, 0, std::nullopt, std::move(message), partial};
}

QString S3Error::errorDescription() const
{
    if (kind != Kind::http) {
        return message.value_or(QString());
    }
    QStringList parts;
    if (code) {
        parts.append(*code);
    }
    if (message) {
        parts.append(*message);
    }
    const QString detail = parts.join(QStringLiteral(": "));
    switch (status) {
    case 301:
    case 307:
        return QStringLiteral("The bucket lives in a different region or endpoint (HTTP %1). ").arg(status) + detail;
    case 403:
        return QStringLiteral("Access denied — check the access key, secret and bucket permissions (HTTP 403). ") +
               detail;
    case 404:
        return QStringLiteral("Bucket not found (HTTP 404). ") + detail;
    default:
        return QStringLiteral("The storage server answered HTTP %1. ").arg(status) + detail;
    }
}

} // namespace vorlen
