#pragma once

#include <QString>

namespace vorlen {

// The proof key of one sign-in attempt (RFC 7636, method S256): a verifier kept by the program and the challenge
// derived from it, which is what the backend sees first.
// Thread: a plain value. The verifier is a secret: never log it or show it.
class PKCE {
public:
    // A new verifier: 32 bytes of the system's secure random source (getrandom) as unpadded Base64url, 43
    // characters.
    PKCE();
    // Keeps `verifier` unchanged.
    explicit PKCE(QString verifier) : verifier_(std::move(verifier)) {}

    const QString& verifier() const { return verifier_; }
    // Unpadded Base64url of the SHA-256 of the verifier's UTF-8 bytes; 43 characters.
    QString challenge() const;

    bool operator==(const PKCE&) const = default;

private:
    QString verifier_;
};

} // namespace vorlen
