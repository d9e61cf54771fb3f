/*
 * Drives the account client against a backend on the loopback address and checks both directions:
 * the request that goes out, and how an answer, or the lack of one, becomes a session, a set of
 * names or an AuthError. The AuthClientTest fixture starts the server, and client() builds a
 * client from that server's configuration, so a test sets its routes first and then runs an
 * operation through waitForTask. The status and refresh suites add tables of answers to that
 * fixture. The token-answer and callback suites need no server, because session() and code() are
 * static and work on their arguments.
 */
#include "Services/Account/AuthClient.h"

#include "AccountBackendServer.h"
#include "AccountTaskWait.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

namespace vorlen {
namespace {

// A complete sign-in answer: both tokens, a lifetime in seconds and a user whose id is text. Tests
// that expect success depend on these fields, and SignInAnswersBecomeSessions compares their exact
// values, so change the two together.
const QByteArray kAuthTokenAnswer =
    R"({"access_token":"acc-1","refresh_token":"ref-1","expires_in":3600,"user":{"id":"u-1","email":"a@b.c"}})";

class AuthClientTest : public testing::Test {
protected:
    // ASSERT rather than EXPECT: a fatal failure in SetUp keeps the test body from running against
    // a server that didn't start, and the message carries the server's own reason.
    void SetUp() override { ASSERT_TRUE(server_.start()) << server_.failure().toStdString(); }

    // Builds a new client per call. The server must already be started, because its config() is
    // read here; SetUp sees to that.
    AuthClient client() const { return AuthClient(server_.config(), network_); }

    // A loopback address nothing listens on.
    static QUrl closedPortURL()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        // Listening without a port number lets the system pick a free one. It has to be read
        // before close(), since a QTcpServer that isn't listening reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
    }

    AccountBackendServer server_;
    // Mutable because client() is const but has to hand the manager on as a non-const object.
    // Clients made by client() use this manager, so they mustn't outlive the fixture.
    mutable QNetworkAccessManager network_;
};

// Reads a recorded request body for comparison. Text that doesn't parse comes back as a JSON
// string holding that text, which can't equal the objects the POST rows expect, so the check fails
// with the bad body kept in the value.
JSONValue authClientBody(const BackendRequest& request)
{
    const Result<JSONValue> json = JSONValue::parse(request.body);
    return json ? *json : JSONValue(QStringLiteral("<not JSON: %1>").arg(QString::fromUtf8(request.body)));
}

// Runs one table row per operation against the same server and compares the whole request: method,
// path, query, headers and body. A new operation needs a row here, and an answer from the handler
// that its parser accepts.
TEST_F(AuthClientTest, EachOperationSendsItsRequest)
{
    // The answer depends on the path alone. enabledProviders needs an "external" object, and an
    // empty one still counts as success; the other operations in the table get the token answer,
    // including those that return no session.
    server_.setHandler([](const BackendRequest& request) {
        if (request.path == "/auth/v1/settings") {
            return BackendAnswer{200, R"({"external":{}})"};
        }
        return BackendAnswer{200, kAuthTokenAnswer};
    });
    // A fixed verifier makes the challenge predictable: its SHA-256 digest in unpadded base64url
    // is the code_challenge expected in the sendCode row.
    const PKCE pkce(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    struct Row {
        const char* name;
        // Returns whether the operation succeeded. The signOut row returns a plain true, as that
        // operation has no failure to report.
        std::function<bool(const AuthClient&)> run;
        QByteArray method;
        QByteArray path;
        QByteArray query;
        // Empty means the authorization header must be absent, not merely blank. Only the two
        // sign-out rows carry an access token.
        std::optional<QByteArray> bearer;
        JSONValue body;
    };
    const QList<Row> rows{
        {"refresh", [](const AuthClient& c) { return bool(waitForTask(c.refresh(QStringLiteral("ref-0")))); }, "POST",
         "/auth/v1/token", "grant_type=refresh_token", std::nullopt,
         JSONValue::object({{QStringLiteral("refresh_token"), JSONValue("ref-0")}})},
        {"signOut",
         [](const AuthClient& c) {
             waitForTask(c.signOut(QStringLiteral("acc-0")));
             return true;
         },
         "POST", "/auth/v1/logout", "scope=local", QByteArray("Bearer acc-0"), JSONValue::object()},
        {"signOutOthers",
         [](const AuthClient& c) { return bool(waitForTask(c.signOutOthers(QStringLiteral("acc-0")))); }, "POST",
         "/auth/v1/logout", "scope=others", QByteArray("Bearer acc-0"), JSONValue::object()},
        {"sendCode",
         [pkce](const AuthClient& c) { return bool(waitForTask(c.sendCode(QStringLiteral(" Ada@X.org"), pkce))); },
         "POST", "/auth/v1/otp", "redirect_to=vorlen://auth/callback", std::nullopt,
         JSONValue::object(
             {{QStringLiteral("email"), JSONValue(" Ada@X.org")},
              {QStringLiteral("create_user"), JSONValue(true)},
              {QStringLiteral("code_challenge"), JSONValue("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")},
              {QStringLiteral("code_challenge_method"), JSONValue("s256")}})},
        {"verify",
         [](const AuthClient& c) {
             return bool(waitForTask(c.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"))));
         },
         "POST", "/auth/v1/verify", "", std::nullopt,
         JSONValue::object({{QStringLiteral("type"), JSONValue("email")},
                            {QStringLiteral("email"), JSONValue("a@b.c")},
                            {QStringLiteral("token"), JSONValue("123456")}})},
        {"exchange",
         [](const AuthClient& c) {
             return bool(waitForTask(c.exchange(QStringLiteral("code-9"), QStringLiteral("verifier-9"))));
         },
         "POST", "/auth/v1/token", "grant_type=pkce", std::nullopt,
         JSONValue::object({{QStringLiteral("auth_code"), JSONValue("code-9")},
                            {QStringLiteral("code_verifier"), JSONValue("verifier-9")}})},
        {"enabledProviders", [](const AuthClient& c) { return bool(waitForTask(c.enabledProviders())); }, "GET",
         "/auth/v1/settings", "", std::nullopt, JSONValue()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The server keeps requests from earlier rows, so the count is taken before the call and
        // must grow by exactly one. That catches a retry or an extra request as well as a missing
        // one.
        const qsizetype before = server_.requests().size();
        EXPECT_TRUE(row.run(client()));
        // Fatal, because the next line takes the last request and would otherwise read an empty
        // list or the previous row's request.
        ASSERT_EQ(server_.requests().size(), before + 1);
        const BackendRequest& request = server_.requests().back();
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.query, row.query);
        // An operation without a query must not leave a bare question mark behind its path. For
        // verify, with an empty query, the flag has to be false.
        EXPECT_EQ(request.hasQuestionMark, !row.query.isEmpty());
        EXPECT_EQ(request.headers.value("apikey"), "test-publishable-key");
        EXPECT_EQ(request.headers.contains("authorization"), row.bearer.has_value());
        if (row.bearer) {
            EXPECT_EQ(request.headers.value("authorization"), *row.bearer);
        }
        // A GET row must send neither a body nor a content type, so its JSONValue() body is only a
        // placeholder and isn't compared.
        if (row.method == "POST") {
            EXPECT_EQ(request.headers.value("content-type"), "application/json");
            EXPECT_EQ(authClientBody(request), row.body);
        } else {
            EXPECT_FALSE(request.headers.contains("content-type"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

TEST_F(AuthClientTest, SignInAnswersBecomeSessions)
{
    server_.route("POST /auth/v1/verify", BackendAnswer{200, kAuthTokenAnswer});
    // Taken before the call so that the expiry can be bracketed, as the arrival time itself isn't
    // known. If the call starts at 12:00:00 and the answer arrives at 12:00:01, the expiry is
    // 13:00:01, which lies between 13:00:00 and an hour after the final check.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Result<AuthSession, AuthError> session =
        waitForTask(client().verify(QStringLiteral("a@b.c"), QStringLiteral("123456")));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, QStringLiteral("acc-1"));
    EXPECT_EQ(session->refreshToken, QStringLiteral("ref-1"));
    EXPECT_EQ(session->user.email, QStringLiteral("a@b.c"));
    // expires_in counts from the moment the answer arrived.
    EXPECT_GE(session->expiresAt, before.addSecs(3600));
    EXPECT_LE(session->expiresAt, QDateTime::currentDateTimeUtc().addSecs(3600));
}

struct StatusCase {
    const char* name;
    int status;
    QByteArray body;
    // Empty means the answer must produce a session; otherwise it is the exact error, including
    // its status, code and message.
    std::optional<AuthError> expected;
};

// Takes the server from AuthClientTest and only adds the parameter. WithParamInterface is needed
// here because TestWithParam would bring in a second testing::Test base.
class AuthClientStatusTest : public AuthClientTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(AuthClientStatusTest, AnswersMapToOneError)
{
    server_.route("POST /auth/v1/verify", BackendAnswer{GetParam().status, GetParam().body});
    const Result<AuthSession, AuthError> session =
        waitForTask(client().verify(QStringLiteral("a@b.c"), QStringLiteral("123456")));
    // Success and failure must agree before going on: error() may only be read when the result
    // holds an error, and the fatal check guarantees that for the rows that expect one.
    ASSERT_EQ(session.has_value(), !GetParam().expected.has_value());
    if (GetParam().expected) {
        EXPECT_EQ(session.error(), *GetParam().expected);
    }
}

// Rules the rows pin: only text counts as a code, so {"code":400} gives no code while "msg" is
// still used. "msg" beats "message" even when empty, and error_code beats code. An unreadable or
// non-object body leaves the status alone. A 503 is offline whatever its body says, while a 200
// that lacks a token or has a numeric user id is a bad response. The row names become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthClientStatusTest,
    testing::Values(
        StatusCase{"ok", 200, kAuthTokenAnswer, std::nullopt},
        StatusCase{"numericCodeIsPassedOver", 400, R"({"code":400,"msg":"Token has expired"})",
                   AuthError::rejected(400, std::nullopt, QStringLiteral("Token has expired"))},
        StatusCase{"bodyNotJSON", 400, "<html>bad</html>", AuthError::rejected(400, std::nullopt, QString())},
        StatusCase{"emptyMsgWins", 400, R"({"msg":"","message":"other"})",
                   AuthError::rejected(400, std::nullopt, QString())},
        StatusCase{"errorCodeBeforeCode", 403, R"({"error_code":"otp_expired","code":"x","msg":"m"})",
                   AuthError::rejected(403, QStringLiteral("otp_expired"), QStringLiteral("m"))},
        StatusCase{"oauthStyleError", 400, R"({"error":"invalid_grant","error_description":"d"})",
                   AuthError::rejected(400, QStringLiteral("invalid_grant"), QStringLiteral("d"))},
        StatusCase{"arrayBody", 400, R"(["msg"])", AuthError::rejected(400, std::nullopt, QString())},
        StatusCase{"tooMany", 429, R"({})", AuthError::rejected(429, std::nullopt, QString())},
        StatusCase{"notFound", 404, R"({})", AuthError::rejected(404, std::nullopt, QString())},
        StatusCase{"serverError", 503, R"({"code":"x","msg":"y"})", AuthError::offline()},
        StatusCase{"okWithoutRefreshToken", 200, R"({"access_token":"a","user":{"id":"u"}})", AuthError::badResponse()},
        StatusCase{"okWithNumericUserID", 200, R"({"access_token":"a","refresh_token":"r","user":{"id":5}})",
                   AuthError::badResponse()},
        StatusCase{"okNotJSON", 200, "fine", AuthError::badResponse()}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

struct RefreshCase {
    const char* name;
    int status;
    // Not optional, unlike in StatusCase, because no row here expects a session.
    AuthError expected;
};

class AuthClientRefreshTest : public AuthClientTest, public testing::WithParamInterface<RefreshCase> {};

// The same body is sent with each status, so the status alone decides the outcome. With 401 the
// code is dropped and the session ends; with 429 the same code survives inside a rejected error.
TEST_P(AuthClientRefreshTest, RefusedTokensEndTheSessionOtherFailuresStay)
{
    server_.route("POST /auth/v1/token",
                  BackendAnswer{GetParam().status, R"({"error_code":"refresh_token_not_found"})"});
    const Result<AuthSession, AuthError> session = waitForTask(client().refresh(QStringLiteral("ref-0")));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), GetParam().expected);
}

// The border matters to callers: 400, 401 and 403 mean the refresh token was refused, while a 429
// or a 500 says nothing final about it and must not be reported as an ended session.
INSTANTIATE_TEST_SUITE_P(Cases, AuthClientRefreshTest,
                         testing::Values(RefreshCase{"badRequest", 400, AuthError::sessionEnded()},
                                         RefreshCase{"unauthorized", 401, AuthError::sessionEnded()},
                                         RefreshCase{"forbidden", 403, AuthError::sessionEnded()},
                                         RefreshCase{"rateLimited", 429,
                                                     AuthError::rejected(429, QStringLiteral("refresh_token_not_found"),
                                                                         QString())},
                                         RefreshCase{"serverError", 500, AuthError::offline()}),
                         [](const testing::TestParamInfo<RefreshCase>& info) { return info.param.name; });

// Covers two ways of getting no HTTP answer, a refused connection and a failed TLS handshake. Both
// must give the same offline error.
TEST_F(AuthClientTest, TransportFailuresAreOffline)
{
    // Declared before the clients that are given it, so it is destroyed after them.
    QNetworkAccessManager network;
    const AuthClient unreachable(AccountConfig{closedPortURL(), QStringLiteral("k")}, network);
    const Result<AuthSession, AuthError> refused = waitForTask(unreachable.refresh(QStringLiteral("r")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AuthError::offline());
    // Sign-out never fails, not even when nothing answers.
    waitForTask(unreachable.signOut(QStringLiteral("a")));

    // A backend whose certificate nobody vouches for is never spoken to.
    AccountBackendServer impostor(AccountBackendServer::Trust::untrusted);
    ASSERT_TRUE(impostor.start()) << impostor.failure().toStdString();
    // The route would answer with a valid session, so if the certificate check were skipped,
    // verify would succeed and the test would fail.
    impostor.route("POST /auth/v1/verify", BackendAnswer{200, kAuthTokenAnswer});
    const AuthClient untrusted(impostor.config(), network);
    const Result<AuthSession, AuthError> session =
        waitForTask(untrusted.verify(QStringLiteral("a@b.c"), QStringLiteral("123456")));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), AuthError::offline());
    // The handshake ends before any HTTP is sent, so the backend must have recorded nothing. This
    // shows that the address and code didn't leave the client.
    EXPECT_TRUE(impostor.requests().isEmpty());
}

TEST_F(AuthClientTest, UnconfiguredClientSendsNothing)
{
    // The key is present and only the URL is missing, so the missing URL alone must be enough for
    // notConfigured. Sign-out still has to finish in this state, and authorizeURL reports the
    // error directly, without a task to wait for.
    const AuthClient unconfigured(AccountConfig{std::nullopt, QStringLiteral("k")}, network_);
    const Result<AuthSession, AuthError> session = waitForTask(unconfigured.refresh(QStringLiteral("r")));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), AuthError::notConfigured());
    waitForTask(unconfigured.signOut(QStringLiteral("a")));
    const Result<QUrl, AuthError> url = unconfigured.authorizeURL(AuthProvider::github, PKCE());
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), AuthError::notConfigured());
}

// A name is kept only if its value is the JSON boolean true: "google" has the text "true" and
// drops out, as does "apple" with false. Names needn't be known to AuthProvider, which is why
// "email" and "workos" stay. Keys outside "external" are ignored.
TEST_F(AuthClientTest, EnabledProvidersAreTheLiterallyTrueOnes)
{
    server_.route("GET /auth/v1/settings",
                  BackendAnswer{200, R"({"external":{"github":true,"apple":false,"google":"true","email":true,)"
                                     R"("workos":true},"disable_signup":false})"});
    const Result<QSet<QString>, AuthError> names = waitForTask(client().enabledProviders());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QSet<QString>{QStringLiteral("github"), QStringLiteral("email"), QStringLiteral("workos")}));

    // A missing "external", one that is an array and a body that isn't JSON are errors, not an
    // empty set. Each pass sets the same route again and relies on the newest answer being the one
    // served.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"external":[]})"), QByteArray("nope")}) {
        server_.route("GET /auth/v1/settings", BackendAnswer{200, body});
        const Result<QSet<QString>, AuthError> bad = waitForTask(client().enabledProviders());
        ASSERT_FALSE(bad) << body.toStdString();
        EXPECT_EQ(bad.error(), AuthError::badResponse());
    }
}

// The whole URL is compared as encoded text, so a change in item order or in the escaping of the
// redirect address fails here. Building it must not contact the server, which the last check
// confirms.
TEST_F(AuthClientTest, AuthorizeURLListsItsItemsInOrder)
{
    const PKCE pkce(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    const Result<QUrl, AuthError> url = client().authorizeURL(AuthProvider::github, pkce);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              server_.url().toString() +
                  QStringLiteral("/auth/v1/authorize?provider=github&redirect_to=vorlen://auth/callback"
                                 "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                                 "&code_challenge_method=s256"));
    EXPECT_TRUE(server_.requests().isEmpty());
}

// One token answer and what must be read from it. An empty optional means the field must be absent
// from the user, which is not the same as an empty text.
struct TokenAnswerCase {
    const char* name;
    QByteArray body;
    // Seconds after `now` (1,000,000,000 s since 1970).
    qint64 expiresAfterNow;
    std::optional<QString> email;
    std::optional<QString> userName;
    std::optional<QString> avatarURL;
    std::optional<QString> provider;
};

class AuthClientTokenAnswerTest : public testing::TestWithParam<TokenAnswerCase> {};

TEST_P(AuthClientTokenAnswerTest, ReadsExpiryAndUserFields)
{
    // A fixed clock makes the expiry exact. With expires_at 1000000500 the result must be now plus
    // 500 seconds; with expires_in 3600 it is now plus 3600.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    const Result<AuthSession, AuthError> session = AuthClient::session(GetParam().body, now);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->expiresAt, now.addSecs(GetParam().expiresAfterNow));
    EXPECT_EQ(session->user.id, QStringLiteral("u"));
    EXPECT_EQ(session->user.email, GetParam().email);
    EXPECT_EQ(session->user.name, GetParam().userName);
    EXPECT_EQ(session->user.avatarURL, GetParam().avatarURL);
    EXPECT_EQ(session->user.provider, GetParam().provider);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthClientTokenAnswerTest,
    testing::Values(
        // expires_at 1,000,000,500 wins over expires_in.
        TokenAnswerCase{"expiresAtWins",
                        R"({"access_token":"a","refresh_token":"r","expires_at":1000000500,"expires_in":60,)"
                        R"("user":{"id":"u"}})",
                        500, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TokenAnswerCase{"expiresIn", R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u"}})",
                        3600, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TokenAnswerCase{"noExpiryMeansAnHour", R"({"access_token":"a","refresh_token":"r","user":{"id":"u"}})", 3600,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TokenAnswerCase{"textExpiryCountsAsMissing",
                        R"({"access_token":"a","refresh_token":"r","expires_at":"1000000500","user":{"id":"u"}})", 3600,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TokenAnswerCase{"metadataFallbacks",
                        R"({"access_token":"a","refresh_token":"r","user":{"id":"u","email":"",)"
                        R"("user_metadata":{"email":"m@x.org","full_name":"","name":"Ada","avatar_url":"",)"
                        R"("picture":"https://p/x.png"},"app_metadata":{"provider":"google"}}})",
                        3600, QStringLiteral("m@x.org"), QStringLiteral("Ada"), QStringLiteral("https://p/x.png"),
                        QStringLiteral("google")},
        TokenAnswerCase{"userNameLast",
                        R"({"access_token":"a","refresh_token":"r","user":{"id":"u","email":"e@x.org",)"
                        R"("user_metadata":{"email":"m@x.org","user_name":"ada_l","avatar_url":"https://a"},)"
                        R"("app_metadata":{"provider":""}}})",
                        3600, QStringLiteral("e@x.org"), QStringLiteral("ada_l"), QStringLiteral("https://a"),
                        std::nullopt},
        TokenAnswerCase{"metadataNotObjects",
                        R"({"access_token":"a","refresh_token":"r","user":{"id":"u","user_metadata":[1],)"
                        R"("app_metadata":"github"}})",
                        3600, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<TokenAnswerCase>& info) { return info.param.name; });

struct CallbackCase {
    const char* name;
    QString url;
    // Holds either the code or the error, so a row can give a plain string or an AuthError in the
    // same place.
    Result<QString, AuthError> expected;
};

class AuthClientCallbackTest : public testing::TestWithParam<CallbackCase> {};

TEST_P(AuthClientCallbackTest, ReadsTheCodeOrTheReportedError)
{
    const Result<QString, AuthError> code = AuthClient::code(QUrl(GetParam().url));
    // Both results must be of the same kind first, since the branches below read the value or the
    // error of each without checking again.
    ASSERT_EQ(code.has_value(), GetParam().expected.has_value());
    if (code) {
        EXPECT_EQ(*code, *GetParam().expected);
    } else {
        EXPECT_EQ(code.error(), GetParam().expected.error());
    }
}

// The query is searched before the fragment. A plus sign is kept in a code, so "a+b%2Bc" reads as
// "a+b+c", but becomes a space in error_description. error_code is preferred to error, and without
// a description the error text also serves as the message: access_denied appears twice. No HTTP
// status exists for a callback, so these errors carry 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthClientCallbackTest,
    testing::Values(
        CallbackCase{"queryCode", QStringLiteral("vorlen://auth/callback?code=abc"), QStringLiteral("abc")},
        CallbackCase{"queryBeforeFragment", QStringLiteral("vorlen://auth/callback?code=first#code=second"),
                     QStringLiteral("first")},
        CallbackCase{"fragmentCode", QStringLiteral("vorlen://auth/callback#code=frag"), QStringLiteral("frag")},
        CallbackCase{"plusStaysInCode", QStringLiteral("vorlen://auth/callback?code=a+b%2Bc"), QStringLiteral("a+b+c")},
        CallbackCase{"emptyCodeWithError", QStringLiteral("vorlen://auth/callback?code=&error=access_denied"),
                     AuthError::rejected(400, QStringLiteral("access_denied"), QStringLiteral("access_denied"))},
        CallbackCase{"nothing", QStringLiteral("vorlen://auth/callback"),
                     AuthError::rejected(400, std::nullopt, QStringLiteral("Sign-in didn't finish."))},
        // The first item of a name decides: an empty first "code" is no code.
        CallbackCase{"firstItemDecides", QStringLiteral("vorlen://auth/callback?code=#code=later"),
                     AuthError::rejected(400, std::nullopt, QStringLiteral("Sign-in didn't finish."))},
        CallbackCase{
            "descriptionPlusesBecomeSpaces",
            QStringLiteral("vorlen://auth/callback#error=server_error&error_code=bad_oauth_state"
                           "&error_description=OAuth+state+expired%21"),
            AuthError::rejected(400, QStringLiteral("bad_oauth_state"), QStringLiteral("OAuth state expired!"))}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return info.param.name; });

} // namespace
} // namespace vorlen
