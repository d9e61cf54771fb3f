#include "Services/Account/AuthSession.h"

#include <cmath>

namespace vorlen {
namespace {

Error authSessionDecodingError(const QString& key)
{
    return Error::make(Error::Code::decoding, QStringLiteral("The stored session has no valid %1.").arg(key));
}

// Absent keys decode as absent; a present key must hold a text.
Result<std::optional<QString>> authSessionOptionalText(const JSONValue& object, const char* key)
{
    const JSONValue* value = object[key];
    if (value == nullptr) {
        return std::optional<QString>();
    }
    std::optional<QString> text = value->stringValue();
    if (!text) {
        return authSessionDecodingError(QString::fromLatin1(key));
    }
    return text;
}

void authSessionPutOptional(JSONValue::Object& object, const char* key, const std::optional<QString>& value)
{
    if (value) {
        object.emplace(QString::fromLatin1(key), JSONValue(*value));
    }
}

} // namespace

QString AuthUser::displayName() const
{
    if (name && !name->isEmpty()) {
        return *name;
    }
    if (!email) {
        return QStringLiteral("Vorlen user");
    }
    const qsizetype at = email->indexOf(QLatin1Char('@'));
    return at < 0 ? *email : email->left(at);
}

JSONValue AuthUser::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("id"), JSONValue(id)}};
    authSessionPutOptional(object, "email", email);
    authSessionPutOptional(object, "name", name);
    authSessionPutOptional(object, "avatarURL", avatarURL);
    authSessionPutOptional(object, "provider", provider);
    return JSONValue(std::move(object));
}

Result<AuthUser> AuthUser::fromJSON(const JSONValue& json)
{
    if (json.objectValue() == nullptr) {
        return authSessionDecodingError(QStringLiteral("user"));
    }
    AuthUser user;
    const JSONValue* id = json["id"];
    if (id == nullptr || !id->stringValue()) {
        return authSessionDecodingError(QStringLiteral("user id"));
    }
    user.id = *id->stringValue();
    for (const auto& [key, field] : {std::pair{"email", &user.email}, std::pair{"name", &user.name},
                                     std::pair{"avatarURL", &user.avatarURL}, std::pair{"provider", &user.provider}}) {
        Result<std::optional<QString>> value = authSessionOptionalText(json, key);
        if (!value) {
            return value.error();
        }
        *field = std::move(*value);
    }
    return user;
}

JSONValue AuthSession::toJSON() const
{
    return JSONValue::object({{QStringLiteral("accessToken"), JSONValue(accessToken)},
                              {QStringLiteral("refreshToken"), JSONValue(refreshToken)},
                              {QStringLiteral("expiresAt"), JSONValue(double(expiresAt.toMSecsSinceEpoch()) / 1000.0)},
                              {QStringLiteral("user"), user.toJSON()}});
}

Result<AuthSession> AuthSession::fromJSON(const JSONValue& json)
{
    if (json.objectValue() == nullptr) {
        return authSessionDecodingError(QStringLiteral("session"));
    }
    AuthSession session;
    const JSONValue* accessToken = json["accessToken"];
    const JSONValue* refreshToken = json["refreshToken"];
    if (accessToken == nullptr || !accessToken->stringValue()) {
        return authSessionDecodingError(QStringLiteral("accessToken"));
    }
    if (refreshToken == nullptr || !refreshToken->stringValue()) {
        return authSessionDecodingError(QStringLiteral("refreshToken"));
    }
    const JSONValue* expiresAt = json["expiresAt"];
    const std::optional<double> seconds = expiresAt != nullptr ? expiresAt->doubleValue() : std::nullopt;
    // Beyond ±10^11 s (about 3000 years) QDateTime cannot hold the instant.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e11) {
        return authSessionDecodingError(QStringLiteral("expiresAt"));
    }
    const JSONValue* user = json["user"];
    if (user == nullptr) {
        return authSessionDecodingError(QStringLiteral("user"));
    }
    Result<AuthUser> decodedUser = AuthUser::fromJSON(*user);
    if (!decodedUser) {
        return decodedUser.error();
    }
    session.accessToken = *accessToken->stringValue();
    session.refreshToken = *refreshToken->stringValue();
    session.expiresAt = QDateTime::fromMSecsSinceEpoch(std::llround(*seconds * 1000.0), Qt::UTC);
    session.user = std::move(*decodedUser);
    return session;
}

QString rawValue(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::apple:
        return QStringLiteral("apple");
    case AuthProvider::google:
        return QStringLiteral("google");
    case AuthProvider::github:
        break;
    }
    return QStringLiteral("github");
}

QString title(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::apple:
        return QStringLiteral("Apple");
    case AuthProvider::google:
        return QStringLiteral("Google");
    case AuthProvider::github:
        break;
    }
    return QStringLiteral("GitHub");
}

std::optional<AuthProvider> authProvider(const QString& raw)
{
    for (const AuthProvider provider : allAuthProviders()) {
        if (rawValue(provider) == raw) {
            return provider;
        }
    }
    return std::nullopt;
}

QList<AuthProvider> allAuthProviders()
{
    return {AuthProvider::apple, AuthProvider::google, AuthProvider::github};
}

} // namespace vorlen
