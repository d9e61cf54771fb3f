#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Services/Account/AuthError.h"
#include "Services/Account/SupabaseREST.h"
#include "Services/Usage/UsageStore.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace vorlen {

// One synchronisation pass of a usage store to the account backend: the device row to "devices" (merged), the
// waiting events to "events" in batches of at most 500, oldest first (duplicates ignored, each accepted batch
// removed from the store at once), then the pending sessions to "usage_sessions" in one request (merged), whose
// accepted revisions the store records. Every upload asks for a token anew; a 401 rejection, of the token or of
// the upload, fetches a forced-refresh token and repeats that upload once. The first failure that is not
// recovered ends the pass and is returned; what was accepted before it stays removed or marked.
// Thread: main thread only; made for one pass, and must outlive it.
struct UsageSync {
    using TokenSource = std::function<QCoro::Task<Result<QString, AuthError>>(bool forceRefresh)>;

    static constexpr int kEventBatch = 500;

    SupabaseREST rest;
    // The account's bearer token (Account::accessToken).
    TokenSource token;
    // This device's columns ("name", "model", "os_version", "app_version").
    JSONValue::Object device;
    // The current time; the system clock when empty.
    std::function<QDateTime()> now;

    QCoro::Task<Result<void, AuthError>> run(std::shared_ptr<UsageStore> store) const;

private:
    QCoro::Task<Result<void, AuthError>> authorisedUpload(QString table, JSONValue::Array rows,
                                                          bool ignoreDuplicates) const;
    QDateTime currentTime() const;
};

} // namespace vorlen
