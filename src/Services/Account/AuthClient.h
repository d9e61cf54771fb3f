#pragma once

#include "Base/Result.h"
#include "Services/Account/AccountConfig.h"
#include "Services/Account/AuthError.h"
#include "Services/Account/AuthSession.h"
#include "Services/Account/PKCE.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

namespace vorlen {

// The client of the account backend's authentication interface (under "auth/v1/"): one request per operation,
// sent once, no retries, no state between calls. Every POST carries `Content-Type: application/json` and
// `apikey`; operations for a signed-in user add `Authorization: Bearer <token>`. Failures arrive as AuthError:
// notConfigured before anything is sent, offline for transport failures and 5xx answers, rejected for other
// answers outside 2xx, badResponse for answers that lack what is needed. Nothing here logs, and no error text
// holds a token, a code or a verifier.
// Thread: main thread only (the network manager's); operations run on its event loop. A client is a small value:
// each task keeps its own copy of the configuration, so the client may go before its tasks; the network manager
// must outlive every task.
class AuthClient {
public:
    // The redirect target of the e-mail link and of the browser sign-in.
    static inline const QString callbackURL = QStringLiteral("vorlen://auth/callback");
    static constexpr std::chrono::seconds kRequestTimeout{20};
    // The access token's lifetime when a token answer states none.
    static constexpr std::chrono::seconds kDefaultTokenLifetime{3600};

    AuthClient(AccountConfig config, QNetworkAccessManager& http) : config_(std::move(config)), http_(&http) {}

    const AccountConfig& config() const { return config_; }
    QNetworkAccessManager& http() const { return *http_; }

    // A new session for the refresh token. Any rejection with a 4xx status other than 429 becomes sessionEnded:
    // the backend no longer accepts the token.
    QCoro::Task<Result<AuthSession, AuthError>> refresh(QString refreshToken) const;
    // Ends this session on the backend (scope local). Waits for the answer and ignores every outcome.
    QCoro::Task<void> signOut(QString accessToken) const;
    // Ends the user's other sessions (scope others).
    QCoro::Task<Result<void, AuthError>> signOutOthers(QString accessToken) const;
    // Asks the backend to e-mail a sign-in code and link for `email` (sent exactly as given), creating the user
    // when needed; the link carries a code for `pkce`'s verifier.
    QCoro::Task<Result<void, AuthError>> sendCode(QString email, PKCE pkce) const;
    // Signs in with the code typed from the e-mail.
    QCoro::Task<Result<AuthSession, AuthError>> verify(QString email, QString code) const;
    // Signs in with the code of a sign-in callback and the verifier of the attempt that started it.
    QCoro::Task<Result<AuthSession, AuthError>> exchange(QString code, QString verifier) const;
    // The names the backend lists as enabled under "external" (value true), spelled as it spells them.
    QCoro::Task<Result<QSet<QString>, AuthError>> enabledProviders() const;
    // The URL to open in the browser for `provider`: "auth/v1/authorize" with provider, redirect_to,
    // code_challenge and code_challenge_method, in that order. Sends nothing.
    Result<QUrl, AuthError> authorizeURL(AuthProvider provider, const PKCE& pkce) const;

    // Sends one request through `http` with the 20-second time-out (whatever the request had) and returns the body
    // of a 2xx answer; otherwise the AuthError the answer maps to (see the class comment). `method` is "GET" or
    // "POST"; `body` is sent with a POST. The REST client sends through here too.
    static QCoro::Task<Result<QByteArray, AuthError>> perform(QNetworkRequest request, QByteArray method,
                                                              QByteArray body, QNetworkAccessManager& http);
    // Reads a token answer into a session; relative lifetimes count from `now`. badResponse when the body is not
    // an object or lacks "access_token", "refresh_token" or the user's "id" as texts.
    static Result<AuthSession, AuthError> session(const QByteArray& data, const QDateTime& now);
    // The sign-in code a callback URL carries in its query or fragment, else the rejection (status 400) that the
    // callback reports, with "Sign-in didn't finish." when it names none.
    static Result<QString, AuthError> code(const QUrl& callback);

private:
    AccountConfig config_;
    QNetworkAccessManager* http_;
};

} // namespace vorlen
