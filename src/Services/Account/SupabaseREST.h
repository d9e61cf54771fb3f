#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Services/Account/AccountConfig.h"
#include "Services/Account/AuthError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace vorlen {

class AuthClient;

// The client of the account backend's data interface (under "rest/v1/"): database functions, upserts and selects
// on behalf of the signed-in user, whose access token each call takes (from Account::accessToken just before).
// Every request carries `Content-Type: application/json`, `apikey` and `Authorization: Bearer <token>` and goes
// through AuthClient::perform, so time-out and errors are the auth client's (a 401 stays rejected with status 401).
// Nothing is cached, batched or retried; table, function and column names come from the callers.
// Thread: main thread only; the network manager must outlive every task.
class SupabaseREST {
public:
    SupabaseREST(AccountConfig config, QNetworkAccessManager& http) : config_(std::move(config)), http_(&http) {}
    // Talks to the same backend over the same network manager as `client`.
    explicit SupabaseREST(const AuthClient& client);

    const AccountConfig& config() const { return config_; }

    // POST "rest/v1/rpc/<name>" with `args` as one JSON object; the answer's body unparsed.
    QCoro::Task<Result<QByteArray, AuthError>> rpc(QString name, JSONValue::Object args, QString token) const;
    // POST "rest/v1/<table>?on_conflict=id" with `rows` as one JSON array and
    // `Prefer: resolution=ignore-duplicates,return=minimal` (or merge-duplicates). Every row must carry an "id".
    // Returns once the backend accepted the rows.
    QCoro::Task<Result<void, AuthError>> upsert(QString table, JSONValue::Array rows, bool ignoreDuplicates,
                                                QString token) const;
    // GET "rest/v1/<table>" with `query` in the given order (no "?" when empty); the rows in the order received.
    // badResponse when the answer is not a JSON array of objects.
    QCoro::Task<Result<std::vector<JSONValue::Object>, AuthError>>
    select(QString table, QList<std::pair<QString, QString>> query, QString token) const;

private:
    AccountConfig config_;
    QNetworkAccessManager* http_;
};

} // namespace vorlen
