#pragma once

#include <QString>

#include <optional>

namespace vorlen {

// The one error of the account code: what went wrong with a backend call, a sign-in or the session, and the
// sentence a person is shown for it. It never carries a token, a verifier or the platform's error text.
// Thread: a plain value.
struct AuthError {
    enum class Kind { rejected, notConfigured, offline, cancelled, sessionEnded, badResponse };

    Kind kind = Kind::badResponse;
    // Only for `rejected`: the HTTP status (400 for a sign-in callback that carried an error), the backend's error
    // code when it sent one as text, and its message (possibly empty).
    int status = 0;
    std::optional<QString> code;
    QString message;

    static AuthError rejected(int status, std::optional<QString> code, QString message);
    static AuthError notConfigured() { return AuthError{Kind::notConfigured}; }
    static AuthError offline() { return AuthError{Kind::offline}; }
    static AuthError cancelled() { return AuthError{Kind::cancelled}; }
    static AuthError sessionEnded() { return AuthError{Kind::sessionEnded}; }
    static AuthError badResponse() { return AuthError{Kind::badResponse}; }

    // The sentence shown to people; never empty.
    QString errorDescription() const;

    bool operator==(const AuthError&) const = default;
};

} // namespace vorlen
