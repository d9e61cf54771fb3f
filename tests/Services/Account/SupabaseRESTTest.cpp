/*
 * Runs the REST client against a test server that records the requests it gets, and checks both
 * what was sent and what the caller receives. A test sets the answer for a method and path, or a
 * handler for all requests, then waits for the client's task and reads the recorded request. The
 * fixture keeps one server and one network manager for a whole test, so the request log grows with
 * each call: only() fits while there has been a single request, and later ones are read from the
 * end of the log.
 */
#include "Services/Account/SupabaseREST.h"

#include "Services/Account/AuthClient.h"

#include "AccountBackendServer.h"
#include "AccountTaskWait.h"

#include <QNetworkAccessManager>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

class SupabaseRESTTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()) << server_.failure().toStdString(); }

    // Builds a new client for each call, so the calls of a test have only the server and the
    // network manager in common.
    SupabaseREST rest() { return SupabaseREST(AuthClient(server_.config(), network_)); }

    // Needs at least one recorded request. The count check does not end the test: with more than
    // one it reports a failure, and the last request is still returned.
    const BackendRequest& only()
    {
        EXPECT_EQ(server_.requests().size(), 1);
        return server_.requests().back();
    }

    // The bearer value is the "tok-1" that the tests pass with each call, while the key is not
    // passed by them and must come from the server's config. The content type is expected on GET
    // requests too.
    static void expectCommonHeaders(const BackendRequest& request)
    {
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("apikey"), "test-publishable-key");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer tok-1");
    }

    // Members are destroyed in reverse order, so the network manager goes first, while the server
    // still exists.
    AccountBackendServer server_;
    QNetworkAccessManager network_;
};

TEST_F(SupabaseRESTTest, UpsertSendsRowsWithConflictOnIDAndTheResolution)
{
    // The flag must show in the Prefer header alone: true asks the server to leave rows with a
    // known id as they are, false to merge the new values into them. Method, query and body stay
    // the same in both rounds.
    for (const bool ignoreDuplicates : {true, false}) {
        server_.route("POST /rest/v1/events", BackendAnswer{201, ""});
        const JSONValue::Array rows{JSONValue::object(
            {{QStringLiteral("id"), JSONValue("e1")}, {QStringLiteral("name"), JSONValue("launch")}})};
        const Result<void, AuthError> sent =
            waitForTask(rest().upsert(QStringLiteral("events"), rows, ignoreDuplicates, QStringLiteral("tok-1")));
        ASSERT_TRUE(sent);
        const BackendRequest& request = server_.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.query, "on_conflict=id");
        expectCommonHeaders(request);
        EXPECT_EQ(request.headers.value("prefer"), ignoreDuplicates ? "resolution=ignore-duplicates,return=minimal"
                                                                    : "resolution=merge-duplicates,return=minimal");
        // Compared as parsed values rather than text, so spacing in the body does not matter.
        EXPECT_EQ(JSONValue::parse(request.body).value(), JSONValue(rows));
    }

    // An empty list of rows still makes a request, with an empty JSON array as its body. The route
    // of the last round answers it.
    const Result<void, AuthError> empty =
        waitForTask(rest().upsert(QStringLiteral("events"), {}, false, QStringLiteral("tok-1")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(server_.requests().back().body, "[]");
}

TEST_F(SupabaseRESTTest, RPCSendsArgumentsAndReturnsTheBodyUnread)
{
    // The body is deliberately no JSON: rpc() must hand over the bytes as they came and leave the
    // parsing to its caller.
    server_.route("POST /rest/v1/rpc/my_usage", BackendAnswer{200, "not json at all"});
    const Result<QByteArray, AuthError> usage = waitForTask(rest().rpc(
        QStringLiteral("my_usage"), {{QStringLiteral("tz"), JSONValue("Europe/Berlin")}}, QStringLiteral("tok-1")));
    ASSERT_TRUE(usage);
    EXPECT_EQ(*usage, "not json at all");
    // only() has to be used before the second call below, which brings the log to two requests.
    expectCommonHeaders(only());
    EXPECT_EQ(only().body, R"({"tz":"Europe/Berlin"})");

    // An answer of 204 without a body counts as success, and a call without arguments sends an
    // empty JSON object rather than nothing.
    server_.route("POST /rest/v1/rpc/delete_my_account", BackendAnswer{204, ""});
    ASSERT_TRUE(waitForTask(rest().rpc(QStringLiteral("delete_my_account"), {}, QStringLiteral("tok-1"))));
    EXPECT_EQ(server_.requests().back().body, "{}");
}

TEST_F(SupabaseRESTTest, SelectSendsTheQueryInOrderAndReadsRows)
{
    server_.route("GET /rest/v1/devices", BackendAnswer{200, R"([{"id":"d2","name":"b"},{"id":"d1","name":"a"}])"});
    const Result<std::vector<JSONValue::Object>, AuthError> rows = waitForTask(
        rest().select(QStringLiteral("devices"),
                      {{QStringLiteral("select"), QStringLiteral("id,name,model,os_version,app_version,last_seen_at")},
                       {QStringLiteral("order"), QStringLiteral("last_seen_at.desc")}},
                      QStringLiteral("tok-1")));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // The server lists d2 before d1, so finding d2 first shows that the rows were not sorted by
    // id.
    EXPECT_EQ(rows->at(0).at(QStringLiteral("id")), JSONValue("d2"));
    const BackendRequest& request = only();
    EXPECT_EQ(request.method, "GET");
    // The pairs keep the order they were given in, and the commas and dots inside the values stay
    // unescaped.
    EXPECT_EQ(request.query, "select=id,name,model,os_version,app_version,last_seen_at&order=last_seen_at.desc");
    expectCommonHeaders(request);

    // Without query items the URL must lose its question mark too, not just what follows it.
    const Result<std::vector<JSONValue::Object>, AuthError> none =
        waitForTask(rest().select(QStringLiteral("devices"), {}, QStringLiteral("tok-1")));
    EXPECT_FALSE(server_.requests().back().hasQuestionMark);
    ASSERT_TRUE(none);

    // Three bodies that are no list of objects: a single object, an array of numbers and text that
    // is not JSON. Each must end in the same error although the status is 200.
    for (const QByteArray& body : {QByteArray(R"({"id":"d1"})"), QByteArray("[1,2]"), QByteArray("oops")}) {
        server_.route("GET /rest/v1/devices", BackendAnswer{200, body});
        const Result<std::vector<JSONValue::Object>, AuthError> bad =
            waitForTask(rest().select(QStringLiteral("devices"), {}, QStringLiteral("tok-1")));
        ASSERT_FALSE(bad) << body.toStdString();
        EXPECT_EQ(bad.error(), AuthError::badResponse());
    }
    // An empty list, by contrast, is a valid answer: success with no rows.
    server_.route("GET /rest/v1/devices", BackendAnswer{200, "[]"});
    const Result<std::vector<JSONValue::Object>, AuthError> empty =
        waitForTask(rest().select(QStringLiteral("devices"), {}, QStringLiteral("tok-1")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(SupabaseRESTTest, AnExpiredTokenStaysARejection)
{
    server_.route("POST /rest/v1/usage_sessions", BackendAnswer{401, R"({"code":"PGRST301","message":"JWT expired"})"});
    const Result<void, AuthError> sent =
        waitForTask(rest().upsert(QStringLiteral("usage_sessions"), {}, false, QStringLiteral("tok-1")));
    ASSERT_FALSE(sent);
    // The status comes from the HTTP answer, the code and the message from its JSON body.
    EXPECT_EQ(sent.error(), AuthError::rejected(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired")));

    // The config has std::nullopt as its first field, so the call must end in notConfigured
    // without reaching the network.
    const SupabaseREST unconfigured(AccountConfig{std::nullopt, QStringLiteral("k")}, network_);
    const Result<QByteArray, AuthError> none =
        waitForTask(unconfigured.rpc(QStringLiteral("x"), {}, QStringLiteral("tok-1")));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), AuthError::notConfigured());
    // One request in total covers both calls: the rejected upsert was not tried again, and the
    // unconfigured client sent nothing.
    EXPECT_EQ(server_.requests().size(), 1);
}

TEST_F(SupabaseRESTTest, TheTokenNeverFollowsARedirectToAnotherServer)
{
    AccountBackendServer elsewhere;
    ASSERT_TRUE(elsewhere.start()) << elsewhere.failure().toStdString();
    elsewhere.route("GET /rest/v1/devices", BackendAnswer{200, "[]"});
    // Answers with a redirect to the same path on the second server, which has a route ready for
    // it. A client that followed it would get 200 and an empty list, and the test would see a
    // success.
    server_.setHandler([&elsewhere](const BackendRequest& request) {
        BackendAnswer moved{307, ""};
        moved.headers.append({"Location", elsewhere.url().toString().toUtf8() + request.path});
        return moved;
    });
    const Result<std::vector<JSONValue::Object>, AuthError> rows =
        waitForTask(rest().select(QStringLiteral("devices"), {}, QStringLiteral("tok-1")));
    ASSERT_FALSE(rows);
    // The redirect itself becomes the error: status 307, and because the body is empty, no code
    // and an empty message.
    EXPECT_EQ(rows.error(), AuthError::rejected(307, std::nullopt, QString()));
    // The error alone would not prove that the token stayed here, so the second server must have
    // seen no request at all.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
} // namespace vorlen
