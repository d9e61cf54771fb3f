#include "Services/Usage/UsageSync.h"
#include "UsageFixtures.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace vorlen {
namespace {

const Error kUsageSyncUnauthorized =
    Error::make(Error::Code::generic, QStringLiteral("Sign-in failed (401)."), QStringLiteral("401"));
const Error kUsageSyncForbidden =
    Error::make(Error::Code::generic, QStringLiteral("Sign-in failed (403)."), QStringLiteral("403"));
const Error kUsageSyncOffline =
    Error::make(Error::Code::io, QStringLiteral("Vorlen can't reach its server. Check your connection and try again."));

struct UsageSyncCall {
    QString table;
    JSONValue::Array rows;
    bool ignoreDuplicates = false;
    QString token;
};

// A backend that answers uploads from a script: each entry is the answer to one upload (success when empty),
// and everything after the script succeeds.
class UsageSyncBackend {
public:
    std::vector<UsageSyncCall> calls;
    std::vector<bool> tokenRequests; // the force flag of each token request
    std::vector<std::optional<Error>> uploadAnswers;
    std::vector<std::optional<Error>> tokenAnswers;
    // Runs during the upload with this index (counted from 0), before it answers.
    std::function<void(int index)> duringUpload;

    UsageSync sync()
    {
        UsageSync sync;
        sync.upsert = [this](QString table, JSONValue::Array rows, bool ignoreDuplicates,
                             QString token) -> QCoro::Task<Result<void>> {
            const int index = static_cast<int>(calls.size());
            calls.push_back({table, std::move(rows), ignoreDuplicates, token});
            // A real upload gives up the main thread while it waits.
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(0);
            co_await wait;
            if (duringUpload) {
                duringUpload(index);
            }
            if (index < static_cast<int>(uploadAnswers.size()) && uploadAnswers[index]) {
                co_return Result<void>(*uploadAnswers[index]);
            }
            co_return Result<void>();
        };
        sync.token = [this](bool force) -> QCoro::Task<Result<QString>> {
            const int index = static_cast<int>(tokenRequests.size());
            tokenRequests.push_back(force);
            if (index < static_cast<int>(tokenAnswers.size()) && tokenAnswers[index]) {
                co_return Result<QString>(*tokenAnswers[index]);
            }
            co_return QString(force ? QStringLiteral("fresh-%1") : QStringLiteral("token-%1")).arg(index);
        };
        sync.device = {{QStringLiteral("name"), "box"},
                       {QStringLiteral("id"), "replaced"},
                       {QStringLiteral("last_seen_at"), "replaced"}};
        sync.isUnauthorized = [](const Error& error) { return error.detail == QStringLiteral("401"); };
        sync.now = [] { return QDateTime::fromMSecsSinceEpoch(1741079107250, Qt::UTC); };
        return sync;
    }

    std::vector<QString> tables() const
    {
        std::vector<QString> names;
        for (const UsageSyncCall& call : calls) {
            names.push_back(call.table);
        }
        return names;
    }
};

Result<void> usageSyncRun(const UsageSync& sync, const std::shared_ptr<UsageStore>& store)
{
    std::optional<Result<void>> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> { result.emplace(co_await sync.run(store)); }());
    return *result;
}

class UsageSyncTest : public testing::Test {
protected:
    std::shared_ptr<UsageStore> makeStore(int events)
    {
        writeUsageFileWithEvents(dir_.path(), events);
        return std::make_shared<UsageStore>(dir_.path());
    }
    void addSession(UsageStore& store, const QDateTime& at)
    {
        UsageSample sample;
        sample.now = at;
        sample.elapsed = 30;
        sample.active = true;
        store.add(sample, QStringLiteral("v"));
    }

    QTemporaryDir dir_;
    UsageSyncBackend backend_;
};

TEST_F(UsageSyncTest, SendsTheDeviceRowThenEventsInBatchesThenPendingSessions)
{
    auto store = makeStore(1001);
    addSession(*store, QDateTime::currentDateTimeUtc());
    const QString oldest = UsageStore::rowID(store->events().front().id);
    backend_.duringUpload = [&](int index) {
        if (index == 3) { // the last event batch is in flight
            store->record(QStringLiteral("late"), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
        }
    };
    ASSERT_TRUE(usageSyncRun(backend_.sync(), store).has_value());

    const std::vector<QString> expected{"devices", "events", "events", "events", "events", "usage_sessions"};
    EXPECT_EQ(backend_.tables(), expected);
    const JSONValue::Object& device = *backend_.calls[0].rows.at(0).objectValue();
    EXPECT_EQ(device.at(QStringLiteral("id")), JSONValue(UsageStore::rowID(store->deviceID())));
    EXPECT_EQ(device.at(QStringLiteral("last_seen_at")), JSONValue("2025-03-04T09:05:07.250Z"));
    EXPECT_EQ(device.at(QStringLiteral("name")), JSONValue("box"));
    EXPECT_FALSE(backend_.calls[0].ignoreDuplicates);
    EXPECT_EQ(backend_.calls[1].rows.size(), 500u);
    EXPECT_EQ(backend_.calls[2].rows.size(), 500u);
    EXPECT_EQ(backend_.calls[3].rows.size(), 1u);
    EXPECT_EQ(backend_.calls[4].rows.size(), 1u);
    EXPECT_EQ(*(*backend_.calls[1].rows[0].objectValue()).at(QStringLiteral("id")).stringValue(), oldest);
    EXPECT_EQ(*(*backend_.calls[4].rows[0].objectValue()).at(QStringLiteral("kind")).stringValue(),
              QStringLiteral("late"));
    EXPECT_TRUE(backend_.calls[1].ignoreDuplicates);
    EXPECT_FALSE(backend_.calls[5].ignoreDuplicates);
    EXPECT_TRUE(store->events().empty());
    ASSERT_EQ(store->sessions().size(), 1u);
    EXPECT_FALSE(store->sessions()[0].isPending());
    // Every upload asked for its own token.
    EXPECT_EQ(backend_.tokenRequests, std::vector<bool>(6, false));
    EXPECT_TRUE(UsageStore(dir_.path()).events().empty());
}

TEST_F(UsageSyncTest, WithNothingWaitingSendsTheDeviceAndStillPrunes)
{
    auto store = makeStore(0);
    addSession(*store, QDateTime::fromMSecsSinceEpoch(1741079107250 - 3600 * 1000, Qt::UTC));
    store->markSynced(store->sessions(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    ASSERT_EQ(store->sessions().size(), 1u);
    ASSERT_TRUE(usageSyncRun(backend_.sync(), store).has_value());
    EXPECT_EQ(backend_.tables(), std::vector<QString>{"devices"});
    EXPECT_TRUE(store->sessions().empty());
}

// Each case: the answers to the token requests and uploads, what the pass returns and what it sent.
TEST_F(UsageSyncTest, RetriesOnceWithAForcedTokenAfterA401AndOtherwiseStops)
{
    struct Case {
        const char* name;
        std::vector<std::optional<Error>> tokenAnswers;
        std::vector<std::optional<Error>> uploadAnswers;
        std::optional<Error> result;
        std::vector<QString> tables;
        std::vector<bool> tokenRequests;
        std::size_t eventsLeft;
    };
    const Case cases[] = {
        {"401 on the device, then accepted",
         {},
         {kUsageSyncUnauthorized},
         std::nullopt,
         {"devices", "devices", "events", "usage_sessions"},
         {false, true, false, false},
         0},
        {"401 twice on the device ends the pass",
         {},
         {kUsageSyncUnauthorized, kUsageSyncUnauthorized},
         kUsageSyncUnauthorized,
         {"devices", "devices"},
         {false, true},
         3},
        {"401 when getting the first token",
         {kUsageSyncUnauthorized},
         {},
         std::nullopt,
         {"devices", "events", "usage_sessions"},
         {false, true, false, false},
         0},
        {"403 is not retried", {}, {kUsageSyncForbidden}, kUsageSyncForbidden, {"devices"}, {false}, 3},
        {"offline is not retried",
         {},
         {std::nullopt, kUsageSyncOffline},
         kUsageSyncOffline,
         {"devices", "events"},
         {false, false},
         3},
        {"a failed forced token ends the pass",
         {std::nullopt, kUsageSyncOffline},
         {kUsageSyncUnauthorized},
         kUsageSyncOffline,
         {"devices"},
         {false, true},
         3},
        {"a failed session upload keeps them pending",
         {},
         {std::nullopt, std::nullopt, kUsageSyncForbidden},
         kUsageSyncForbidden,
         {"devices", "events", "usage_sessions"},
         {false, false, false},
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir dir;
        auto store = std::make_shared<UsageStore>(dir.path());
        for (int index = 0; index < 3; ++index) {
            store->record(QStringLiteral("e"), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
        }
        addSession(*store, QDateTime::currentDateTimeUtc());
        UsageSyncBackend backend;
        backend.tokenAnswers = test.tokenAnswers;
        backend.uploadAnswers = test.uploadAnswers;
        const Result<void> result = usageSyncRun(backend.sync(), store);
        ASSERT_EQ(result.has_value(), !test.result.has_value());
        if (test.result) {
            EXPECT_EQ(result.error(), *test.result);
        }
        EXPECT_EQ(backend.tables(), test.tables);
        EXPECT_EQ(backend.tokenRequests, test.tokenRequests);
        EXPECT_EQ(store->events().size(), test.eventsLeft);
        EXPECT_EQ(store->sessions()[0].isPending(), test.result.has_value());
        if (backend.calls.size() > 1 && backend.calls[1].table == backend.calls[0].table) {
            // The repeat carries the forced-refresh token.
            EXPECT_EQ(backend.calls[1].token, QStringLiteral("fresh-1"));
        }
    }
}

TEST_F(UsageSyncTest, A401OnTheThirdBatchKeepsTheFirstTwoRemovedAndRepeatsTheThird)
{
    auto store = makeStore(1200);
    backend_.uploadAnswers = {std::nullopt, std::nullopt, std::nullopt, kUsageSyncUnauthorized};
    ASSERT_TRUE(usageSyncRun(backend_.sync(), store).has_value());
    EXPECT_EQ(backend_.tables(), (std::vector<QString>{"devices", "events", "events", "events", "events"}));
    EXPECT_EQ(backend_.calls[3].rows, backend_.calls[4].rows);
    EXPECT_EQ(backend_.calls[4].token, QStringLiteral("fresh-4"));
    EXPECT_TRUE(store->events().empty());

    auto failing = makeStore(1200);
    UsageSyncBackend second;
    second.uploadAnswers = {std::nullopt, std::nullopt, std::nullopt, kUsageSyncForbidden};
    EXPECT_FALSE(usageSyncRun(second.sync(), failing).has_value());
    EXPECT_EQ(failing->events().size(), 200u);
}

} // namespace
} // namespace vorlen
