#include "Services/Account/SupabaseREST.h"

#include "Services/Account/AuthClient.h"

#include <QNetworkRequest>

#include <optional>

namespace vorlen {
namespace {

Result<QNetworkRequest, AuthError> supabaseRequest(const AccountConfig& config, const QString& path,
                                                   const QList<std::pair<QString, QString>>& query,
                                                   const QString& token)
{
    Result<QUrl, AuthError> url = config.endpoint(path, query);
    if (!url) {
        return url.error();
    }
    QNetworkRequest request(*url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("apikey", config.publishableKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QCoro::Task<Result<QByteArray, AuthError>> supabaseRPC(AccountConfig config, QNetworkAccessManager* http, QString name,
                                                       JSONValue::Object args, QString token)
{
    Result<QNetworkRequest, AuthError> request =
        supabaseRequest(config, QStringLiteral("rest/v1/rpc/") + name, {}, token);
    if (!request) {
        co_return request.error();
    }
    co_return co_await AuthClient::perform(*request, "POST", JSONValue(std::move(args)).compact(), *http);
}

QCoro::Task<Result<void, AuthError>> supabaseUpsert(AccountConfig config, QNetworkAccessManager* http, QString table,
                                                    JSONValue::Array rows, bool ignoreDuplicates, QString token)
{
    Result<QNetworkRequest, AuthError> request = supabaseRequest(
        config, QStringLiteral("rest/v1/") + table, {{QStringLiteral("on_conflict"), QStringLiteral("id")}}, token);
    if (!request) {
        co_return request.error();
    }
    request->setRawHeader("Prefer", QByteArray("resolution=") + (ignoreDuplicates ? "ignore" : "merge") +
                                        "-duplicates,return=minimal");
    const Result<QByteArray, AuthError> answer =
        co_await AuthClient::perform(*request, "POST", JSONValue(std::move(rows)).compact(), *http);
    if (!answer) {
        co_return answer.error();
    }
    co_return Result<void, AuthError>();
}

QCoro::Task<Result<std::vector<JSONValue::Object>, AuthError>>
supabaseSelect(AccountConfig config, QNetworkAccessManager* http, QString table,
               QList<std::pair<QString, QString>> query, QString token)
{
    Result<QNetworkRequest, AuthError> request =
        supabaseRequest(config, QStringLiteral("rest/v1/") + table, query, token);
    if (!request) {
        co_return request.error();
    }
    const Result<QByteArray, AuthError> answer = co_await AuthClient::perform(*request, "GET", {}, *http);
    if (!answer) {
        co_return answer.error();
    }
    const Result<JSONValue> parsed = JSONValue::parse(*answer);
    const JSONValue::Array* elements = parsed ? parsed->arrayValue() : nullptr;
    if (elements == nullptr) {
        co_return AuthError::badResponse();
    }
    std::vector<JSONValue::Object> rows;
    rows.reserve(elements->size());
    for (const JSONValue& element : *elements) {
        if (element.objectValue() == nullptr) {
            co_return AuthError::badResponse();
        }
        rows.push_back(*element.objectValue());
    }
    co_return rows;
}

} // namespace

SupabaseREST::SupabaseREST(const AuthClient& client) : config_(client.config()), http_(&client.http()) {}

QCoro::Task<Result<QByteArray, AuthError>> SupabaseREST::rpc(QString name, JSONValue::Object args, QString token) const
{
    return supabaseRPC(config_, http_, std::move(name), std::move(args), std::move(token));
}

QCoro::Task<Result<void, AuthError>> SupabaseREST::upsert(QString table, JSONValue::Array rows, bool ignoreDuplicates,
                                                          QString token) const
{
    return supabaseUpsert(config_, http_, std::move(table), std::move(rows), ignoreDuplicates, std::move(token));
}

QCoro::Task<Result<std::vector<JSONValue::Object>, AuthError>>
SupabaseREST::select(QString table, QList<std::pair<QString, QString>> query, QString token) const
{
    return supabaseSelect(config_, http_, std::move(table), std::move(query), std::move(token));
}

} // namespace vorlen
