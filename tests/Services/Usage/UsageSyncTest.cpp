#include "Services/Usage/UsageSync.h"
#include "Services/Account/AuthClient.h"
#include "Services/Usage/Usage.h"

#include "Services/Account/AccountBackendServer.h"
#include "Services/Account/AccountTaskWait.h"
#include "UsageFixtures.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace vorlen {
namespace {

// What the backend answers to one upload, in the order the uploads arrive; everything after the script is
// accepted with 201.
enum class UsageSyncAnswer { accept, unauthorized, forbidden, serverError };

BackendAnswer usageSyncBackendAnswer(UsageSyncAnswer answer)
{
    switch (answer) {
    case UsageSyncAnswer::accept:
        return {201, ""};
    case UsageSyncAnswer::unauthorized:
        return {401, R"({"code":"PGRST301","message":"JWT expired"})"};
    case UsageSyncAnswer::forbidden:
        return {403, R"({"code":"42501","message":"permission denied for table events"})"};
    case UsageSyncAnswer::serverError:
        return {503, "upstream down"};
    }
    return {};
}

// The account's tokens: "token-<n>" for the n-th request (from 0), "fresh-<n>" when forced; a scripted request
// fails with the given error instead.
struct UsageSyncTokens {
    std::vector<bool> requests;
    std::map<int, AuthError> failures;

    UsageSync::TokenSource source()
    {
        return [this](bool force) -> QCoro::Task<Result<QString, AuthError>> {
            const int index = static_cast<int>(requests.size());
            requests.push_back(force);
            if (failures.contains(index)) {
                co_return Result<QString, AuthError>(failures.at(index));
            }
            co_return QString(force ? QStringLiteral("fresh-%1") : QStringLiteral("token-%1")).arg(index);
        };
    }
};

class UsageSyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.start()) << server_.failure().toStdString();
        server_.setHandler([this](const BackendRequest&) {
            const int index = static_cast<int>(server_.requests().size()) - 1;
            if (duringUpload_) {
                duringUpload_(index);
            }
            return usageSyncBackendAnswer(index < static_cast<int>(script_.size()) ? script_[index]
                                                                                   : UsageSyncAnswer::accept);
        });
    }

    UsageSync sync()
    {
        UsageSync sync{SupabaseREST(AuthClient(server_.config(), network_)), tokens_.source(), {}, {}};
        sync.device = {{QStringLiteral("name"), "box"},
                       {QStringLiteral("id"), "replaced"},
                       {QStringLiteral("last_seen_at"), "replaced"}};
        sync.now = [] { return QDateTime::fromMSecsSinceEpoch(1741079107250, Qt::UTC); };
        return sync;
    }
    Result<void, AuthError> run(const std::shared_ptr<UsageStore>& store)
    {
        const UsageSync pass = sync();
        return waitForTask(pass.run(store));
    }
    std::shared_ptr<UsageStore> makeStore(int events)
    {
        writeUsageFileWithEvents(dir_.path(), events);
        return std::make_shared<UsageStore>(dir_.path());
    }
    static void addSession(UsageStore& store, const QDateTime& at)
    {
        UsageSample sample;
        sample.now = at;
        sample.elapsed = 30;
        sample.active = true;
        store.add(sample, QStringLiteral("v"));
    }
    // "POST /rest/v1/events" and so on, one per request.
    std::vector<QString> uploads() const
    {
        std::vector<QString> names;
        for (const BackendRequest& request : server_.requests()) {
            names.push_back(QString::fromLatin1(request.method + ' ' + request.path));
        }
        return names;
    }
    JSONValue::Array rowsOf(int index) const
    {
        return *JSONValue::parse(server_.requests().at(index).body).value().arrayValue();
    }
    QByteArray bearerOf(int index) const { return server_.requests().at(index).headers.value("authorization"); }

    AccountBackendServer server_;
    QNetworkAccessManager network_;
    QTemporaryDir dir_;
    UsageSyncTokens tokens_;
    std::vector<UsageSyncAnswer> script_;
    std::function<void(int index)> duringUpload_;
};

const QString kUsageSyncDevices = QStringLiteral("POST /rest/v1/devices");
const QString kUsageSyncEvents = QStringLiteral("POST /rest/v1/events");
const QString kUsageSyncSessions = QStringLiteral("POST /rest/v1/usage_sessions");

TEST_F(UsageSyncTest, SendsTheDeviceRowThenEventsInBatchesThenPendingSessions)
{
    auto store = makeStore(1001);
    addSession(*store, QDateTime::currentDateTimeUtc());
    const QString oldest = UsageStore::rowID(store->events().front().id);
    duringUpload_ = [&](int index) {
        if (index == 3) { // the last batch is in flight
            store->record(QStringLiteral("late"), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
        }
    };
    ASSERT_TRUE(run(store).has_value());

    EXPECT_EQ(uploads(), (std::vector<QString>{kUsageSyncDevices, kUsageSyncEvents, kUsageSyncEvents, kUsageSyncEvents,
                                               kUsageSyncEvents, kUsageSyncSessions}));
    const JSONValue::Array deviceRows = rowsOf(0);
    const JSONValue::Object& device = *deviceRows.at(0).objectValue();
    EXPECT_EQ(device.at(QStringLiteral("id")), JSONValue(UsageStore::rowID(store->deviceID())));
    EXPECT_EQ(device.at(QStringLiteral("last_seen_at")), JSONValue("2025-03-04T09:05:07.250Z"));
    EXPECT_EQ(device.at(QStringLiteral("name")), JSONValue("box"));
    EXPECT_EQ(server_.requests()[0].headers.value("prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(server_.requests()[1].headers.value("prefer"), "resolution=ignore-duplicates,return=minimal");
    EXPECT_EQ(server_.requests()[5].headers.value("prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(rowsOf(1).size(), 500u);
    EXPECT_EQ(rowsOf(2).size(), 500u);
    EXPECT_EQ(rowsOf(3).size(), 1u);
    ASSERT_EQ(rowsOf(4).size(), 1u);
    EXPECT_EQ(*rowsOf(1)[0].objectValue()->at(QStringLiteral("id")).stringValue(), oldest);
    EXPECT_EQ(*rowsOf(4)[0].objectValue()->at(QStringLiteral("kind")).stringValue(), QStringLiteral("late"));
    EXPECT_EQ(rowsOf(5).size(), 1u);
    EXPECT_TRUE(store->events().empty());
    ASSERT_EQ(store->sessions().size(), 1u);
    EXPECT_FALSE(store->sessions()[0].isPending());
    // Every upload asked for a token of its own.
    EXPECT_EQ(tokens_.requests, std::vector<bool>(6, false));
    EXPECT_EQ(bearerOf(5), "Bearer token-5");
    EXPECT_TRUE(UsageStore(dir_.path()).events().empty());
}

TEST_F(UsageSyncTest, WithNothingWaitingSendsTheDeviceAndStillPrunes)
{
    auto store = makeStore(0);
    addSession(*store, QDateTime::fromMSecsSinceEpoch(1741079107250 - 3600 * 1000, Qt::UTC));
    store->markSynced(store->sessions(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    ASSERT_EQ(store->sessions().size(), 1u);
    ASSERT_TRUE(run(store).has_value());
    EXPECT_EQ(uploads(), std::vector<QString>{kUsageSyncDevices});
    EXPECT_TRUE(store->sessions().empty());
}

TEST_F(UsageSyncTest, RetriesOnceWithAForcedTokenAfterA401AndOtherwiseStops)
{
    const AuthError unauthorized = AuthError::rejected(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
    struct Case {
        const char* name;
        std::map<int, AuthError> tokenFailures;
        std::vector<UsageSyncAnswer> script;
        std::optional<AuthError::Kind> failure;
        int failedStatus;
        std::vector<QString> uploads;
        std::vector<bool> tokenRequests;
        std::size_t eventsLeft;
    };
    using A = UsageSyncAnswer;
    const Case cases[] = {
        {"401 on the device, then accepted",
         {},
         {A::unauthorized},
         std::nullopt,
         0,
         {kUsageSyncDevices, kUsageSyncDevices, kUsageSyncEvents, kUsageSyncSessions},
         {false, true, false, false},
         0},
        {"401 twice on the device ends the pass",
         {},
         {A::unauthorized, A::unauthorized},
         AuthError::Kind::rejected,
         401,
         {kUsageSyncDevices, kUsageSyncDevices},
         {false, true},
         3},
        {"401 when getting the first token",
         {{0, unauthorized}},
         {},
         std::nullopt,
         0,
         {kUsageSyncDevices, kUsageSyncEvents, kUsageSyncSessions},
         {false, true, false, false},
         0},
        {"403 is not retried", {}, {A::forbidden}, AuthError::Kind::rejected, 403, {kUsageSyncDevices}, {false}, 3},
        {"a server error counts as offline and is not retried",
         {},
         {A::accept, A::serverError},
         AuthError::Kind::offline,
         0,
         {kUsageSyncDevices, kUsageSyncEvents},
         {false, false},
         3},
        {"a failed forced token ends the pass",
         {{1, AuthError::sessionEnded()}},
         {A::unauthorized},
         AuthError::Kind::sessionEnded,
         0,
         {kUsageSyncDevices},
         {false, true},
         3},
        {"a failed session upload keeps them pending",
         {},
         {A::accept, A::accept, A::forbidden},
         AuthError::Kind::rejected,
         403,
         {kUsageSyncDevices, kUsageSyncEvents, kUsageSyncSessions},
         {false, false, false},
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AccountBackendServer server;
        ASSERT_TRUE(server.start());
        const std::vector<UsageSyncAnswer> script = test.script;
        server.setHandler([&server, script](const BackendRequest&) {
            const int index = static_cast<int>(server.requests().size()) - 1;
            return usageSyncBackendAnswer(index < static_cast<int>(script.size()) ? script[index] : A::accept);
        });
        QTemporaryDir dir;
        writeUsageFileWithEvents(dir.path(), 3);
        auto store = std::make_shared<UsageStore>(dir.path());
        addSession(*store, QDateTime::currentDateTimeUtc());
        UsageSyncTokens tokens;
        tokens.failures = test.tokenFailures;
        const UsageSync pass{SupabaseREST(AuthClient(server.config(), network_)), tokens.source(), {}, {}};
        const Result<void, AuthError> result = waitForTask(pass.run(store));

        ASSERT_EQ(result.has_value(), !test.failure.has_value());
        if (test.failure) {
            EXPECT_EQ(result.error().kind, *test.failure);
            EXPECT_EQ(result.error().status, test.failedStatus);
        }
        std::vector<QString> seen;
        for (const BackendRequest& request : server.requests()) {
            seen.push_back(QString::fromLatin1(request.method + ' ' + request.path));
        }
        EXPECT_EQ(seen, test.uploads);
        EXPECT_EQ(tokens.requests, test.tokenRequests);
        EXPECT_EQ(store->events().size(), test.eventsLeft);
        EXPECT_EQ(store->sessions()[0].isPending(), test.failure.has_value());
        if (seen.size() > 1 && seen[1] == seen[0]) {
            // The repeat carries the forced-refresh token.
            EXPECT_EQ(server.requests()[1].headers.value("authorization"), "Bearer fresh-1");
        }
    }
}

TEST_F(UsageSyncTest, A401OnTheThirdBatchKeepsTheFirstTwoRemovedAndRepeatsTheThird)
{
    auto store = makeStore(1200);
    script_ = {UsageSyncAnswer::accept, UsageSyncAnswer::accept, UsageSyncAnswer::accept,
               UsageSyncAnswer::unauthorized};
    ASSERT_TRUE(run(store).has_value());
    EXPECT_EQ(uploads(), (std::vector<QString>{kUsageSyncDevices, kUsageSyncEvents, kUsageSyncEvents, kUsageSyncEvents,
                                               kUsageSyncEvents}));
    EXPECT_EQ(rowsOf(3), rowsOf(4));
    EXPECT_EQ(bearerOf(4), "Bearer fresh-4");
    EXPECT_TRUE(store->events().empty());
}

TEST_F(UsageSyncTest, AFailedBatchKeepsItAndEverythingAfterItForTheNextPass)
{
    auto store = makeStore(1200);
    script_ = {UsageSyncAnswer::accept, UsageSyncAnswer::accept, UsageSyncAnswer::accept, UsageSyncAnswer::forbidden};
    EXPECT_FALSE(run(store).has_value());
    EXPECT_EQ(store->events().size(), 200u);
    EXPECT_EQ(UsageStore(dir_.path()).events().size(), 200u);

    script_.clear();
    const int before = static_cast<int>(server_.requests().size());
    ASSERT_TRUE(run(store).has_value());
    EXPECT_EQ(static_cast<int>(server_.requests().size()) - before, 2); // the device, then the 200 left
    EXPECT_TRUE(store->events().empty());
}

QCoro::Task<Result<void, AuthError>> usageSyncPassForTest(UsageSync pass, std::shared_ptr<UsageStore> store)
{
    co_return co_await pass.run(std::move(store));
}

// The recorder's own pass against the backend: a failure leaves one log line with the error's sentence, and no
// token, in it or anywhere the pass wrote.
TEST_F(UsageSyncTest, AFailedPassIsLoggedOnceWithoutAnyToken)
{
    Usage& usage = Usage::shared();
    usage.resetForTesting();
    UsageAccountLink link;
    link.hasSession = [] { return true; };
    link.runSync = [this](std::shared_ptr<UsageStore> store) { return usageSyncPassForTest(sync(), std::move(store)); };
    usage.setAccountLink(std::move(link));
    usage.start(QStringLiteral("user"), dir_.path());
    Usage::record(QStringLiteral("export"), UsageProps{{QStringLiteral("took"), 4.0}});
    script_ = {UsageSyncAnswer::accept, UsageSyncAnswer::forbidden};

    testing::internal::CaptureStderr();
    waitForTask(usage.sync());
    const std::string log = testing::internal::GetCapturedStderr();
    usage.resetForTesting();

    EXPECT_NE(log.find("Vorlen usage sync: permission denied for table events"), std::string::npos) << log;
    EXPECT_EQ(log.find("token-"), std::string::npos) << log;
    EXPECT_FALSE(usage.lastSync().has_value());
    QFile file(QDir(dir_.path()).filePath(QStringLiteral("usage.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("token-"));
    EXPECT_EQ(UsageStore(dir_.path()).events().size(), 2u); // launch and export wait for the next pass
}

} // namespace
} // namespace vorlen
