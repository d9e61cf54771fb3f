#include "Services/Account/AuthClient.h"

#include "Base/JSONValue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <cmath>
#include <memory>
#include <optional>

namespace vorlen {
namespace {

struct AuthClientReplyDeleter {
    void operator()(QNetworkReply* reply) const noexcept { reply->deleteLater(); }
};
using AuthClientReplyPtr = std::unique_ptr<QNetworkReply, AuthClientReplyDeleter>;

using AuthQuery = QList<std::pair<QString, QString>>;

std::optional<QString> authClientFirstText(const JSONValue& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const JSONValue* value = object[key];
        if (value != nullptr && value->stringValue()) {
            return value->stringValue();
        }
    }
    return std::nullopt;
}

// An optional field of a token answer counts only as a text that is not empty.
std::optional<QString> authClientText(const JSONValue& object, const char* key)
{
    const JSONValue* value = object[key];
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<QString> text = value->stringValue();
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

const JSONValue& authClientObjectOrEmpty(const JSONValue& parent, const char* key)
{
    static const JSONValue empty = JSONValue::object();
    const JSONValue* value = parent[key];
    return value != nullptr && value->objectValue() != nullptr ? *value : empty;
}

Result<QNetworkRequest, AuthError> authClientRequest(const AccountConfig& config, const QString& path,
                                                     const AuthQuery& query, bool isPost,
                                                     const std::optional<QString>& bearer)
{
    Result<QUrl, AuthError> url = config.endpoint(path, query);
    if (!url) {
        return url.error();
    }
    QNetworkRequest request(*url);
    if (isPost) {
        request.setRawHeader("Content-Type", "application/json");
    }
    request.setRawHeader("apikey", config.publishableKey.toUtf8());
    if (bearer) {
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    }
    return request;
}

QCoro::Task<Result<QByteArray, AuthError>> authClientPost(AccountConfig config, QNetworkAccessManager* http,
                                                          QString path, AuthQuery query, JSONValue body,
                                                          std::optional<QString> bearer)
{
    Result<QNetworkRequest, AuthError> request = authClientRequest(config, path, query, true, bearer);
    if (!request) {
        co_return request.error();
    }
    co_return co_await AuthClient::perform(*request, "POST", body.compact(), *http);
}

QCoro::Task<Result<AuthSession, AuthError>> authClientSessionPost(AccountConfig config, QNetworkAccessManager* http,
                                                                  QString path, AuthQuery query, JSONValue body,
                                                                  bool isRefresh)
{
    Result<QByteArray, AuthError> answer =
        co_await authClientPost(std::move(config), http, std::move(path), std::move(query), std::move(body), {});
    if (!answer) {
        const AuthError& error = answer.error();
        if (isRefresh && error.kind == AuthError::Kind::rejected && error.status >= 400 && error.status <= 499 &&
            error.status != 429) {
            co_return AuthError::sessionEnded();
        }
        co_return error;
    }
    co_return AuthClient::session(*answer, QDateTime::currentDateTimeUtc());
}

// Not a coroutine: g++ 12 cannot compile a braced list inside a co_await expression ("array used as initializer").
QCoro::Task<Result<QByteArray, AuthError>> authClientLogout(AccountConfig config, QNetworkAccessManager* http,
                                                            QString scope, QString accessToken)
{
    return authClientPost(std::move(config), http, QStringLiteral("auth/v1/logout"),
                          {{QStringLiteral("scope"), std::move(scope)}}, JSONValue::object(), std::move(accessToken));
}

QCoro::Task<void> authClientSignOut(AccountConfig config, QNetworkAccessManager* http, QString accessToken)
{
    const Result<QByteArray, AuthError> ignored =
        co_await authClientLogout(std::move(config), http, QString::fromLatin1("local"), std::move(accessToken));
    Q_UNUSED(ignored);
}

QCoro::Task<Result<void, AuthError>> authClientDropBody(QCoro::Task<Result<QByteArray, AuthError>> sending)
{
    const Result<QByteArray, AuthError> answer = co_await std::move(sending);
    if (!answer) {
        co_return answer.error();
    }
    co_return Result<void, AuthError>();
}

QCoro::Task<Result<QSet<QString>, AuthError>> authClientProviders(AccountConfig config, QNetworkAccessManager* http)
{
    Result<QNetworkRequest, AuthError> request =
        authClientRequest(config, QString::fromLatin1("auth/v1/settings"), {}, false, std::nullopt);
    if (!request) {
        co_return request.error();
    }
    const Result<QByteArray, AuthError> answer = co_await AuthClient::perform(*request, "GET", {}, *http);
    if (!answer) {
        co_return answer.error();
    }
    const Result<JSONValue> json = JSONValue::parse(*answer);
    const JSONValue* external = json ? (*json)["external"] : nullptr;
    if (external == nullptr || external->objectValue() == nullptr) {
        co_return AuthError::badResponse();
    }
    QSet<QString> names;
    for (const auto& [name, value] : *external->objectValue()) {
        if (value.boolValue() == std::optional<bool>(true)) {
            names.insert(name);
        }
    }
    co_return names;
}

} // namespace

QCoro::Task<Result<AuthSession, AuthError>> AuthClient::refresh(QString refreshToken) const
{
    return authClientSessionPost(config_, http_, QStringLiteral("auth/v1/token"),
                                 {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
                                 JSONValue::object({{QStringLiteral("refresh_token"), JSONValue(refreshToken)}}), true);
}

QCoro::Task<void> AuthClient::signOut(QString accessToken) const
{
    return authClientSignOut(config_, http_, std::move(accessToken));
}

QCoro::Task<Result<void, AuthError>> AuthClient::signOutOthers(QString accessToken) const
{
    return authClientDropBody(authClientLogout(config_, http_, QStringLiteral("others"), std::move(accessToken)));
}

QCoro::Task<Result<void, AuthError>> AuthClient::sendCode(QString email, PKCE pkce) const
{
    return authClientDropBody(
        authClientPost(config_, http_, QStringLiteral("auth/v1/otp"), {{QStringLiteral("redirect_to"), callbackURL}},
                       JSONValue::object({{QStringLiteral("email"), JSONValue(email)},
                                          {QStringLiteral("create_user"), JSONValue(true)},
                                          {QStringLiteral("code_challenge"), JSONValue(pkce.challenge())},
                                          {QStringLiteral("code_challenge_method"), JSONValue("s256")}}),
                       std::nullopt));
}

QCoro::Task<Result<AuthSession, AuthError>> AuthClient::verify(QString email, QString code) const
{
    return authClientSessionPost(config_, http_, QStringLiteral("auth/v1/verify"), {},
                                 JSONValue::object({{QStringLiteral("type"), JSONValue("email")},
                                                    {QStringLiteral("email"), JSONValue(email)},
                                                    {QStringLiteral("token"), JSONValue(code)}}),
                                 false);
}

QCoro::Task<Result<AuthSession, AuthError>> AuthClient::exchange(QString code, QString verifier) const
{
    return authClientSessionPost(config_, http_, QStringLiteral("auth/v1/token"),
                                 {{QStringLiteral("grant_type"), QStringLiteral("pkce")}},
                                 JSONValue::object({{QStringLiteral("auth_code"), JSONValue(code)},
                                                    {QStringLiteral("code_verifier"), JSONValue(verifier)}}),
                                 false);
}

QCoro::Task<Result<QSet<QString>, AuthError>> AuthClient::enabledProviders() const
{
    return authClientProviders(config_, http_);
}

Result<QUrl, AuthError> AuthClient::authorizeURL(AuthProvider provider, const PKCE& pkce) const
{
    return config_.endpoint(QStringLiteral("auth/v1/authorize"),
                            {{QStringLiteral("provider"), rawValue(provider)},
                             {QStringLiteral("redirect_to"), callbackURL},
                             {QStringLiteral("code_challenge"), pkce.challenge()},
                             {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}});
}

QCoro::Task<Result<QByteArray, AuthError>> AuthClient::perform(QNetworkRequest request, QByteArray method,
                                                               QByteArray body, QNetworkAccessManager& http)
{
    request.setTransferTimeout(int(std::chrono::milliseconds(kRequestTimeout).count()));
    // Qt 6.4 follows a redirect to another host with every header, the bearer token included.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const AuthClientReplyPtr reply(method == "GET" ? http.get(request) : http.sendCustomRequest(request, method, body));
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        // No HTTP answer at all: refused, unreachable, an untrusted certificate, the time-out.
        co_return reply->error() != QNetworkReply::NoError ? AuthError::offline() : AuthError::badResponse();
    }
    const int status = statusAttribute.toInt();
    const QByteArray answer = reply->readAll();
    if (status >= 200 && status <= 299) {
        co_return answer;
    }
    if (status >= 500) {
        co_return AuthError::offline();
    }
    const Result<JSONValue> parsed = JSONValue::parse(answer);
    const JSONValue fields = parsed && parsed->objectValue() != nullptr ? *parsed : JSONValue::object();
    co_return AuthError::rejected(
        status, authClientFirstText(fields, {"error_code", "code", "error"}),
        authClientFirstText(fields, {"msg", "message", "error_description", "error"}).value_or(QString()));
}

Result<AuthSession, AuthError> AuthClient::session(const QByteArray& data, const QDateTime& now)
{
    const Result<JSONValue> parsed = JSONValue::parse(data);
    if (!parsed || parsed->objectValue() == nullptr) {
        return AuthError::badResponse();
    }
    const JSONValue& answer = *parsed;
    const JSONValue* accessToken = answer["access_token"];
    const JSONValue* refreshToken = answer["refresh_token"];
    const JSONValue* user = answer["user"];
    const JSONValue* id = user != nullptr ? (*user)["id"] : nullptr;
    if (accessToken == nullptr || !accessToken->stringValue() || refreshToken == nullptr ||
        !refreshToken->stringValue() || user == nullptr || user->objectValue() == nullptr || id == nullptr ||
        !id->stringValue()) {
        return AuthError::badResponse();
    }
    AuthSession session;
    session.accessToken = *accessToken->stringValue();
    session.refreshToken = *refreshToken->stringValue();
    const JSONValue* expiresAt = answer["expires_at"];
    const JSONValue* expiresIn = answer["expires_in"];
    // A missing or non-numeric field reads as NaN, which no range check passes.
    const auto seconds = [](const JSONValue* field) {
        return field != nullptr ? field->doubleValue().value_or(std::nan("")) : std::nan("");
    };
    const double absolute = seconds(expiresAt);
    const double relative = seconds(expiresIn);
    const QDateTime start = now.toUTC();
    // Beyond ±10^11 s QDateTime cannot hold the instant; such a number counts as missing.
    if (std::fabs(absolute) < 1e11) {
        session.expiresAt = QDateTime::fromMSecsSinceEpoch(std::llround(absolute * 1000.0), Qt::UTC);
    } else if (std::fabs(relative) < 1e11) {
        session.expiresAt = start.addMSecs(std::llround(relative * 1000.0));
    } else {
        session.expiresAt = start.addSecs(kDefaultTokenLifetime.count());
    }
    const JSONValue& userMetadata = authClientObjectOrEmpty(*user, "user_metadata");
    const JSONValue& appMetadata = authClientObjectOrEmpty(*user, "app_metadata");
    session.user.id = *id->stringValue();
    session.user.email = authClientText(*user, "email");
    if (!session.user.email) {
        session.user.email = authClientText(userMetadata, "email");
    }
    for (const char* key : {"full_name", "name", "user_name"}) {
        if (!session.user.name) {
            session.user.name = authClientText(userMetadata, key);
        }
    }
    session.user.avatarURL = authClientText(userMetadata, "avatar_url");
    if (!session.user.avatarURL) {
        session.user.avatarURL = authClientText(userMetadata, "picture");
    }
    session.user.provider = authClientText(appMetadata, "provider");
    return session;
}

Result<QString, AuthError> AuthClient::code(const QUrl& callback)
{
    QList<std::pair<QString, QString>> items;
    if (callback.isValid()) {
        items += QUrlQuery(callback).queryItems(QUrl::FullyDecoded);
    }
    if (callback.hasFragment()) {
        items += QUrlQuery(callback.fragment(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded);
    }
    const auto lookUp = [&items](const QString& name) -> std::optional<QString> {
        for (const auto& [itemName, value] : items) {
            if (itemName == name) {
                return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
            }
        }
        return std::nullopt;
    };
    if (std::optional<QString> found = lookUp(QStringLiteral("code"))) {
        return *found;
    }
    QString message = lookUp(QStringLiteral("error_description"))
                          .value_or(lookUp(QStringLiteral("error")).value_or(QStringLiteral("Sign-in didn't finish.")));
    message.replace(QLatin1Char('+'), QLatin1Char(' '));
    std::optional<QString> code = lookUp(QStringLiteral("error_code"));
    if (!code) {
        code = lookUp(QStringLiteral("error"));
    }
    return AuthError::rejected(400, std::move(code), std::move(message));
}

} // namespace vorlen
