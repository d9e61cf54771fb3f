#include "App/MCPFront.h"

#include "Agent/Protocol/MCPServer.h"
#include "Base/JSONValue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using Outcome = MCPFront::Outcome;

// The front built from the standard server's own description, and that server to hold it against.
class MCPFrontTest : public testing::Test {
protected:
    MCPFrontTest()
        : server_(MCPServer::standard([this](const QByteArray& line) { sent_.push_back(line); })),
          front_(MCPFront::fromDescription(server_->frontDescription().compact()).value())
    {
    }

    // What the server sends for one line as its transport hands it over; nothing when it sends nothing.
    std::optional<QByteArray> serverAnswer(const QByteArray& line)
    {
        sent_.clear();
        server_->receive(line);
        const QDeadlineTimer deadline(60000);
        while (server_->inFlight() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_EQ(server_->inFlight(), 0);
        EXPECT_LE(sent_.size(), 1u);
        return sent_.empty() ? std::nullopt : std::optional<QByteArray>(sent_.back());
    }

    std::vector<QByteArray> sent_;
    std::unique_ptr<MCPServer> server_;
    MCPFront front_;
};

struct FrontCase {
    const char* name;
    std::string line;
    Outcome outcome;
};

class MCPFrontLineTest : public MCPFrontTest, public testing::WithParamInterface<FrontCase> {};

// Whatever the front answers or ignores, it answers byte for byte as the server does, or stays silent where the
// server does; everything else goes to the worker.
TEST_P(MCPFrontLineTest, AnswersExactlyAsTheServerOrForwards)
{
    const QByteArray line = QByteArray::fromStdString(GetParam().line);
    const MCPFront::Reply reply = front_.reply(line);
    ASSERT_EQ(reply.outcome, GetParam().outcome);
    if (reply.outcome == Outcome::forward) {
        return;
    }
    const std::optional<QByteArray> expected = serverAnswer(line);
    if (reply.outcome == Outcome::ignored) {
        EXPECT_FALSE(expected.has_value()) << expected->constData();
        return;
    }
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(reply.line.toStdString(), expected->toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MCPFrontLineTest,
    testing::Values(
        FrontCase{"ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", Outcome::answered},
        FrontCase{"pingWithoutJsonrpcOrParams", R"({"id":"p","method":"ping","params":null})", Outcome::answered},
        FrontCase{"spacesAndCarriageReturn", " \t{\"jsonrpc\":\"2.0\", \"id\" : 2 ,\"method\":\"ping\"}\r",
                  Outcome::answered},
        FrontCase{"stringIDWithEscapes", R"({"jsonrpc":"2.0","id":"a\"b\u00e9\/\u2028","method":"ping"})",
                  Outcome::answered},
        FrontCase{"fractionalID", R"({"jsonrpc":"2.0","id":1.50,"method":"ping"})", Outcome::answered},
        FrontCase{"integralFractionID", R"({"jsonrpc":"2.0","id":7.0,"method":"ping"})", Outcome::answered},
        FrontCase{"hugeID", R"({"jsonrpc":"2.0","id":12345678901234567890,"method":"ping"})", Outcome::answered},
        FrontCase{"negativeExponentID", R"({"jsonrpc":"2.0","id":-25e-1,"method":"ping"})", Outcome::answered},
        FrontCase{"repeatedIDKeepsTheLast", R"({"jsonrpc":"2.0","id":1,"id":"b","method":"ping"})", Outcome::answered},
        FrontCase{"toolsList", R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})", Outcome::answered},
        FrontCase{
            "initializeOlderVersion",
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
            Outcome::answered},
        FrontCase{"initializeUnknownVersion",
                  R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})",
                  Outcome::answered},
        FrontCase{"initializeVersionNotAString",
                  R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":20250618}})",
                  Outcome::answered},
        FrontCase{"initializeArrayParams", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":["2024-11-05"]})",
                  Outcome::answered},
        FrontCase{"initializeNoParams", R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", Outcome::answered},
        FrontCase{"blank", " \t\r", Outcome::ignored},
        FrontCase{"initializedNotification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                  Outcome::ignored},
        FrontCase{"cancelOfNothing", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                  Outcome::ignored},
        FrontCase{"notificationWithNumberParams", R"({"jsonrpc":"2.0","method":"x","params":3})", Outcome::forward},
        FrontCase{"adoptSessionFromTheClient", R"({"jsonrpc":"2.0","method":"vorlen/adoptSession","params":{}})",
                  Outcome::forward},
        FrontCase{"nullID", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", Outcome::forward},
        FrontCase{"booleanID", R"({"jsonrpc":"2.0","id":true,"method":"ping"})", Outcome::forward},
        FrontCase{"objectID", R"({"jsonrpc":"2.0","id":{},"method":"ping"})", Outcome::forward},
        FrontCase{"oldJsonrpc", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", Outcome::forward},
        FrontCase{"numericJsonrpc", R"({"jsonrpc":2.0,"id":1,"method":"ping"})", Outcome::forward},
        FrontCase{"noMethod", R"({"jsonrpc":"2.0","id":1})", Outcome::forward},
        FrontCase{"clientAnswer", R"({"jsonrpc":"2.0","id":1,"result":{}})", Outcome::forward},
        FrontCase{"numericMethod", R"({"jsonrpc":"2.0","id":1,"method":7})", Outcome::forward},
        FrontCase{"stringParams", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":"x"})", Outcome::forward},
        FrontCase{"toolCall", R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"help"}})",
                  Outcome::forward},
        FrontCase{"resourcesList", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})", Outcome::forward},
        FrontCase{"unknownMethod", R"({"jsonrpc":"2.0","id":3,"method":"no/such"})", Outcome::forward},
        FrontCase{"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", Outcome::forward},
        FrontCase{"topLevelNumber", "3", Outcome::forward}, FrontCase{"malformed", "{not json", Outcome::forward},
        FrontCase{"trailingGarbage", R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)", Outcome::forward},
        FrontCase{"invalidUTF8", "{\"jsonrpc\":\"2.0\",\"id\":\"\xC3\x28\",\"method\":\"ping\"}", Outcome::forward},
        FrontCase{"loneSurrogate", R"({"jsonrpc":"2.0","id":"\ud800","method":"ping"})", Outcome::forward},
        FrontCase{"leadingZero", R"({"jsonrpc":"2.0","id":01,"method":"ping"})", Outcome::forward},
        FrontCase{"numberTooLarge", R"({"jsonrpc":"2.0","id":1e999,"method":"ping"})", Outcome::forward},
        FrontCase{"manyBrackets",
                  R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)" + std::string(63, '[') +
                      std::string(63, ']') + "}}",
                  Outcome::forward}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MCPFrontTest, OverlongLineIsForwarded)
{
    const QByteArray id(JSONRPC::kMaxLineBytes, 'x');
    EXPECT_EQ(front_.reply(R"({"jsonrpc":"2.0","method":"ping","id":")" + id + "\"}").outcome, Outcome::forward);
}

// The handover leaves the worker's server as the front's last answered initialize would have.
TEST_F(MCPFrontTest, HandoverCarriesTheLastInitialize)
{
    EXPECT_FALSE(front_.handoverLine().has_value());
    ASSERT_EQ(
        front_.reply(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})")
            .outcome,
        Outcome::answered);
    const QByteArray last =
        R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05","clientInfo":{"name":"t","version":"\u00e9"}}})";
    ASSERT_EQ(front_.reply(last).outcome, Outcome::answered);
    // Requests that are no initialize leave it alone.
    ASSERT_EQ(front_.reply(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})").outcome, Outcome::answered);
    ASSERT_EQ(front_.reply(R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":7})").outcome, Outcome::forward);

    const std::optional<QByteArray> handover = front_.handoverLine();
    ASSERT_TRUE(handover.has_value());
    EXPECT_FALSE(serverAnswer(*handover).has_value());
    const std::optional<QString> adoptedVersion = server_->negotiatedVersion();
    const std::optional<JSONValue> adoptedClient = server_->clientInfo();

    const std::unique_ptr<MCPServer> initialized = MCPServer::standard([](const QByteArray&) {});
    ASSERT_TRUE(QCoro::waitFor(initialized->handle(last)).has_value());
    EXPECT_EQ(adoptedVersion, initialized->negotiatedVersion());
    EXPECT_EQ(adoptedVersion, QStringLiteral("2024-11-05"));
    EXPECT_EQ(adoptedClient, initialized->clientInfo());
    ASSERT_TRUE(adoptedClient.has_value());
}

TEST(MCPFrontDescriptionTest, RefusesWhatIsNoDescription)
{
    for (const char* text :
         {"", "{", "[]", R"({"initialize":{},"tools":{}})", R"({"initialize":{},"tools":{},"versions":[]})",
          R"({"initialize":{},"tools":{},"versions":[7]})", R"({"initialize":[],"tools":{},"versions":["v"]})",
          R"({"initialize":{},"tools":"x","versions":["v"]})"}) {
        EXPECT_FALSE(MCPFront::fromDescription(QByteArray(text)).has_value()) << text;
    }
    EXPECT_TRUE(MCPFront::fromDescription(R"({"initialize":{},"tools":{},"versions":["v"]})").has_value());
}

} // namespace
} // namespace vorlen
