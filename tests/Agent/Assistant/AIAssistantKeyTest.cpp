#include "Agent/Assistant/AIAssistantKey.h"

#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Tools/RunTool.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using fixtures::LoopbackChatServer;

struct KeyTestCase {
    const char* name;
    QString baseURL; // "BASE" stands for the test server's base URL
    QString key;
    int modelsStatus;            // 0: the model list
    std::optional<QString> said; // none: accepted
    bool reachesServer;
    std::optional<QByteArray> authorization; // the header the server saw, none when absent
};

class AIAssistantKeyTest : public testing::TestWithParam<KeyTestCase> {};

TEST_P(AIAssistantKeyTest, AsksForTheModelListAndSaysWhatCameBack)
{
    const KeyTestCase& row = GetParam();
    LoopbackChatServer server;
    server.setModelsStatus(row.modelsStatus);
    QString base = row.baseURL;
    base.replace(QStringLiteral("BASE"), server.baseURL());
    const std::optional<QString> said = fixtures::waitForResult(AIAssistantKey::test(base, row.key));
    EXPECT_EQ(said, row.said);
    const std::vector<LoopbackChatServer::Request> requests = server.modelRequests();
    ASSERT_EQ(requests.size(), row.reachesServer ? 1U : 0U);
    if (row.reachesServer) {
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, "/v1/models");
        EXPECT_TRUE(requests[0].body.isEmpty());
        const auto header = requests[0].headers.find("authorization");
        EXPECT_EQ(header == requests[0].headers.end() ? std::nullopt : std::optional<QByteArray>(header->second),
                  row.authorization);
    }
}

const QString kInvalid = QStringLiteral("Enter a valid base URL.");

INSTANTIATE_TEST_SUITE_P(
    Rows, AIAssistantKeyTest,
    testing::Values(
        KeyTestCase{"accepted", "BASE", "sk-test", 0, std::nullopt, true, QByteArray("Bearer sk-test")},
        // Slashes and spaces at either end go; the address is the same.
        KeyTestCase{"trailingSlashAndSpaces", "  BASE/ ", "sk-test", 0, std::nullopt, true,
                    QByteArray("Bearer sk-test")},
        KeyTestCase{"noKeyNoHeader", "BASE", "", 0, std::nullopt, true, std::nullopt},
        KeyTestCase{"unauthorized", "BASE", "", 401, QStringLiteral("The server rejected the API key (HTTP 401)."),
                    true, std::nullopt},
        KeyTestCase{"forbidden", "BASE", "sk-bad", 403, QStringLiteral("The server rejected the API key (HTTP 403)."),
                    true, QByteArray("Bearer sk-bad")},
        KeyTestCase{"wrongPath", "BASE", "sk-test", 404, QStringLiteral("The server answered HTTP 404."), true,
                    QByteArray("Bearer sk-test")},
        KeyTestCase{"serverError", "BASE", "sk-test", 500, QStringLiteral("The server answered HTTP 500."), true,
                    QByteArray("Bearer sk-test")},
        KeyTestCase{"empty", "", "sk-test", 0, kInvalid, false, std::nullopt},
        KeyTestCase{"onlySlashes", " // ", "sk-test", 0, kInvalid, false, std::nullopt},
        KeyTestCase{"otherScheme", "ftp://127.0.0.1/v1", "sk-test", 0, kInvalid, false, std::nullopt},
        KeyTestCase{"noScheme", "127.0.0.1:8080/v1", "sk-test", 0, kInvalid, false, std::nullopt},
        // A key never crosses the network unencrypted.
        KeyTestCase{"keyInTheClearRefused", "http://models.example.com/v1", "sk-test", 0,
                    QStringLiteral("Use an https address for a service on another computer, so the key does not "
                                   "travel unencrypted."),
                    false, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AIAssistantKeyWireTest, AServerThatIsNotThereIsNamedByTheNetwork)
{
    const quint16 closedPort = [] {
        LoopbackChatServer gone;
        return gone.port();
    }();
    const std::optional<QString> said = fixtures::waitForResult(
        AIAssistantKey::test(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort), QStringLiteral("sk-test")));
    ASSERT_TRUE(said.has_value());
    EXPECT_FALSE(said->isEmpty());
    EXPECT_NE(*said, kInvalid);
}

TEST(AIAssistantKeyWireTest, AnHttpsAddressOfAPlainServerOnThisComputerIsNamedAsSuch)
{
    LoopbackChatServer server;
    const QString base = QStringLiteral("https://127.0.0.1:%1/v1").arg(server.port());
    const std::optional<QString> said = fixtures::waitForResult(AIAssistantKey::test(base, QStringLiteral("sk-test")));
    EXPECT_EQ(
        said,
        QStringLiteral("The server at %1 speaks plain http, not https: start its address with http://.").arg(base));
    // Asked in plain http, the server never saw the key.
    const std::vector<LoopbackChatServer::Request> requests = server.modelRequests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
}

} // namespace
} // namespace vorlen
