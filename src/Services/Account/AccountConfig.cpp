#include "Services/Account/AccountConfig.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Network/Loopback.h"

#include <QProcessEnvironment>

#include <cstdio>

namespace vorlen {
namespace {

// Characters a path segment keeps as they are besides the unreserved ones (RFC 3986 pchar, and "/" between
// segments).
const QByteArray kAccountConfigPathSafe = "/:@!$&'()*+,;=";
// In a query item "&", "=", "+" and "#" are encoded so names and values arrive as given.
const QByteArray kAccountConfigQuerySafe = "/:?@!$'()*,;";

std::optional<QUrl> accountConfigURL(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    const bool isSafe = url.scheme() == QLatin1String("https") ||
                        (url.scheme() == QLatin1String("http") && Loopback::isLoopbackURL(url));
    if (!isSafe) {
        std::fprintf(stderr, "Vorlen accounts: the backend address is not https, so accounts are off\n");
        return std::nullopt;
    }
    return url;
}

} // namespace

AccountConfig AccountConfig::builtIn()
{
    return AccountConfig{accountConfigURL(Prefs::accountProjectURL.defaultValue),
                         Prefs::accountPublishableKey.defaultValue};
}

const AccountConfig& AccountConfig::current()
{
    static const AccountConfig config = [] {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QHash<QString, QString> variables;
        for (const QString& name : {QStringLiteral("VORLEN_SUPABASE_URL"), QStringLiteral("VORLEN_SUPABASE_KEY")}) {
            if (environment.contains(name)) {
                variables.insert(name, environment.value(name));
            }
        }
        return resolve(variables, Prefs::value(Prefs::accountProjectURL), Prefs::value(Prefs::accountPublishableKey));
    }();
    return config;
}

AccountConfig AccountConfig::resolve(const QHash<QString, QString>& environment, const QString& preferredURL,
                                     const QString& preferredKey)
{
    const QString url = environment.value(QStringLiteral("VORLEN_SUPABASE_URL"));
    const QString key = environment.value(QStringLiteral("VORLEN_SUPABASE_KEY"));
    if (!url.isEmpty() && !key.isEmpty()) {
        return AccountConfig{accountConfigURL(url), key};
    }
    return AccountConfig{accountConfigURL(preferredURL), preferredKey};
}

bool AccountConfig::isConfigured() const
{
    return projectURL.has_value() && !publishableKey.isEmpty();
}

Result<QUrl, AuthError> AccountConfig::endpoint(const QString& path,
                                                const QList<std::pair<QString, QString>>& query) const
{
    if (!projectURL) {
        return AuthError::notConfigured();
    }
    QUrl url = *projectURL;
    QString basePath = url.path(QUrl::FullyEncoded);
    if (!basePath.endsWith(QLatin1Char('/'))) {
        basePath += QLatin1Char('/');
    }
    url.setPath(basePath + QString::fromLatin1(QUrl::toPercentEncoding(path, kAccountConfigPathSafe)),
                QUrl::TolerantMode);
    if (query.isEmpty()) {
        url.setQuery(QString());
    } else {
        QStringList items;
        for (const auto& [name, value] : query) {
            items.append(QString::fromLatin1(QUrl::toPercentEncoding(name, kAccountConfigQuerySafe)) +
                         QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(value, kAccountConfigQuerySafe)));
        }
        url.setQuery(items.join(QLatin1Char('&')), QUrl::TolerantMode);
    }
    if (!url.isValid()) {
        return AuthError::notConfigured();
    }
    return url;
}

} // namespace vorlen
