#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vorlen {

// The signed-in person as the backend reports them.
// Thread: a plain value.
struct AuthUser {
    QString id;
    std::optional<QString> email;
    std::optional<QString> name;
    // A picture URL as text, not parsed.
    std::optional<QString> avatarURL;
    // The sign-in provider the backend names in the user's application metadata.
    std::optional<QString> provider;

    // The name when present and not empty; else the part of the e-mail before its first "@" (the whole e-mail
    // when it has none); else "Vorlen user".
    QString displayName() const;

    // The stored form: keys "id", "email", "name", "avatarURL", "provider"; absent fields are left out.
    JSONValue toJSON() const;
    // Fails when "id" is missing or not a text, or an optional field is present but not a text.
    static Result<AuthUser> fromJSON(const JSONValue& json);

    bool operator==(const AuthUser&) const = default;
};

// One signed-in session: the bearer token, the token that buys the next session, when the bearer token expires
// and the user. Replaced whole after a refresh or a new sign-in.
// Thread: a plain value. Holds secrets: never log it or put it in a message.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    // UTC, millisecond precision.
    QDateTime expiresAt;
    AuthUser user;

    // The stored form: "accessToken", "refreshToken", "expiresAt" (seconds since 1970-01-01 UTC as a number,
    // fractions kept) and "user".
    JSONValue toJSON() const;
    // Fails when any of the four keys or the user's "id" is missing or of another type.
    static Result<AuthSession> fromJSON(const JSONValue& json);

    bool operator==(const AuthSession&) const = default;
};

// The browser sign-in providers, in the order of allCases().
enum class AuthProvider { apple, google, github };

// "apple", "google", "github": what the authorize request sends.
QString rawValue(AuthProvider provider);
// "Apple", "Google", "GitHub".
QString title(AuthProvider provider);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<AuthProvider> authProvider(const QString& rawValue);
QList<AuthProvider> allAuthProviders();

} // namespace vorlen
