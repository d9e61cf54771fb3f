#include "Services/Usage/UsageSync.h"

#include <algorithm>
#include <set>

namespace vorlen {

QDateTime UsageSync::currentTime() const
{
    return now ? now() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<Result<void, AuthError>> UsageSync::authorisedUpload(QString table, JSONValue::Array rows,
                                                                 bool ignoreDuplicates) const
{
    const auto unauthorized = [](const AuthError& error) {
        return error.kind == AuthError::Kind::rejected && error.status == 401;
    };
    Result<QString, AuthError> bearer = co_await token(false);
    if (bearer.has_value()) {
        Result<void, AuthError> sent = co_await rest.upsert(table, rows, ignoreDuplicates, bearer.value());
        if (sent.has_value() || !unauthorized(sent.error())) {
            co_return sent;
        }
    } else if (!unauthorized(bearer.error())) {
        co_return Result<void, AuthError>(bearer.error());
    }
    Result<QString, AuthError> refreshed = co_await token(true);
    if (!refreshed.has_value()) {
        co_return Result<void, AuthError>(refreshed.error());
    }
    co_return co_await rest.upsert(table, std::move(rows), ignoreDuplicates, refreshed.value());
}

QCoro::Task<Result<void, AuthError>> UsageSync::run(std::shared_ptr<UsageStore> store) const
{
    JSONValue::Object deviceRow = device;
    deviceRow[QStringLiteral("id")] = UsageStore::rowID(store->deviceID());
    deviceRow[QStringLiteral("last_seen_at")] = UsageStore::isoText(currentTime());
    // A named array: g++ 12 cannot take a braced list as an argument inside co_await.
    JSONValue::Array deviceRows{JSONValue(std::move(deviceRow))};
    if (Result<void, AuthError> sent =
            co_await authorisedUpload(QStringLiteral("devices"), std::move(deviceRows), false);
        !sent.has_value()) {
        co_return sent;
    }

    // Events recorded while a batch is in flight were appended; the loop reads the store again for them.
    while (!store->events().empty()) {
        const std::size_t count = std::min<std::size_t>(store->events().size(), kEventBatch);
        JSONValue::Array rows;
        std::set<QUuid> ids;
        rows.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            const UsageEvent& event = store->events()[index];
            rows.emplace_back(store->row(event));
            ids.insert(event.id);
        }
        if (Result<void, AuthError> sent = co_await authorisedUpload(QStringLiteral("events"), std::move(rows), true);
            !sent.has_value()) {
            co_return sent;
        }
        store->markSent(ids);
    }

    std::vector<UsageSession> pending;
    for (const UsageSession& session : store->sessions()) {
        if (session.isPending()) {
            pending.push_back(session);
        }
    }
    if (!pending.empty()) {
        JSONValue::Array rows;
        rows.reserve(pending.size());
        for (const UsageSession& session : pending) {
            rows.emplace_back(store->row(session));
        }
        if (Result<void, AuthError> sent =
                co_await authorisedUpload(QStringLiteral("usage_sessions"), std::move(rows), false);
            !sent.has_value()) {
            co_return sent;
        }
    }
    store->markSynced(pending, currentTime());
    co_return Result<void, AuthError>();
}

} // namespace vorlen
