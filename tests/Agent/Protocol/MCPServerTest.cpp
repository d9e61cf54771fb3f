/*
 * Drives an MCPServer with raw JSON-RPC lines over fake tools and checks the exact replies, their
 * order and the session state left behind. Tests take one of two paths: answer() waits for
 * handle() and returns its reply, while receive() returns without one and the reply arrives
 * through the send callback in sent_. Tests on the second path that start tool calls turn the
 * event loop with waitUntil, usually until inFlight() is zero, before they count what was sent.
 * The fake runner notes started calls in ran_ and parks "slow" on latch_, so a test decides how
 * long a call stays running.
 */
#include "Agent/Protocol/MCPServer.h"
#include "Agent/Protocol/MCPTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using testing_mcp::Latch;
using testing_mcp::tool;
using testing_mcp::waitUntil;

// A server over three fake tools: "echo" answers its arguments, "fail" fails with invalidArgument, "vanish"
// fails with unknownTool, "slow" waits for the latch and reports progress through `reports`.
class MCPServerTest : public testing::Test {
protected:
    // Both callbacks capture this and touch members declared after server_, which do not exist yet
    // while server_ is constructed and are already gone when it is destroyed. A test that starts
    // "slow" therefore releases the latch and waits for inFlight() to reach zero before it ends.
    MCPServerTest()
        : server_(
              {tool("echo"), tool("fail"), tool("vanish"), tool("slow")},
              [this](QString name, std::optional<JSONValue> arguments, ToolCall::Progress progress) {
                  return run(std::move(name), std::move(arguments), std::move(progress));
              },
              [this](const QByteArray& line) { sent_.push_back(QString::fromUtf8(line)); })
    {
    }

    // A coroutine that takes its parameters by value, so name, arguments and progress live in its
    // frame and stay valid across the wait on the latch.
    QCoro::Task<AgentResult<ToolOutput>> run(QString name, std::optional<JSONValue> arguments,
                                             ToolCall::Progress progress)
    {
        // Recorded before any check, so ran_ lists calls that started, failed ones included. A
        // call cancelled while it still waits its turn leaves no entry.
        ran_.push_back(name);
        // The copy outlives the call, which lets a test report progress after the answer has gone
        // out.
        lastProgress_ = progress;
        // The caller looks names up, as the catalogue does.
        if (!std::set<QString>{"echo", "fail", "vanish", "slow"}.count(name)) {
            co_return AgentError::unknownTool(name);
        }
        if (name == QLatin1String("fail")) {
            co_return AgentError::invalidArgument(QStringLiteral("'x' must be a number"));
        }
        // "vanish" is in the server's tool list, yet the runner denies knowing it. The
        // runnerSaysUnknown row expects this to be answered just like a name that was never
        // listed: code -32602, not a result with isError.
        if (name == QLatin1String("vanish")) {
            co_return AgentError::unknownTool(name);
        }
        if (name == QLatin1String("slow")) {
            // These reports go out before the wait, so a test can see progress while the call is
            // still running. The final report of 1 comes after the latch opens.
            for (const double fraction : reports_) {
                if (progress) {
                    progress(fraction, std::nullopt);
                }
            }
            co_await latch_.wait();
            if (progress) {
                progress(1, QStringLiteral("done"));
            }
        }
        ToolOutput output;
        output.json = arguments.value_or(JSONValue());
        if (name == QLatin1String("echo")) {
            // The three bytes "PNG" are a stand-alone payload, not a real image; in base64 they
            // become the "UE5H" that the toolSucceeds row expects.
            output.images.push_back(AgentImage{QByteArray("PNG"), QStringLiteral("image/png")});
        }
        co_return output;
    }

    // Blocks until the server has finished with the line; nullopt means that it has no reply. Do
    // not use it for "slow" while the latch is closed, since the wait would not end.
    std::optional<QString> answer(const char* line)
    {
        const std::optional<QByteArray> text = QCoro::waitFor(server_.handle(QByteArray(line)));
        return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
    }

    // Does not wait for a tool call to finish, which lets a test queue several lines before it
    // opens the latch.
    void receive(const char* line) { server_.receive(QByteArray(line)); }

    MCPServer server_;
    // Lines in the order the server sent them, progress notifications and answers mixed.
    std::vector<QString> sent_;
    std::vector<QString> ran_;
    // Fractions of 1 that "slow" reports before it waits; set them before the call is received.
    std::vector<double> reports_;
    ToolCall::Progress lastProgress_;
    Latch latch_;
};

// The reply is compared as text, so expected must match the serialised form exactly, with object
// keys in alphabetical order: "error" before "id" before "jsonrpc" before "result".
struct LineCase {
    const char* name;
    const char* line;
    const char* expected; // nullptr: nothing is sent
};

class MCPServerLineTest : public MCPServerTest, public testing::WithParamInterface<LineCase> {};

TEST_P(MCPServerLineTest, AnswersOneLine)
{
    const std::optional<QString> got = answer(GetParam().line);
    if (GetParam().expected == nullptr) {
        // The message dereferences got, which is fine because it is evaluated only when the
        // expectation fails, that is, when there is a value.
        EXPECT_FALSE(got.has_value()) << got->toStdString();
    } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->toStdString(), std::string(GetParam().expected));
    }
}

// Some rows pin down which check wins. In wrongJsonrpc the version error comes before any
// complaint about the id or the missing method, and the id true is echoed. An explicit null id is
// an error, whereas a missing id makes a notification; that still gets an error if its params are
// a number. In batchInOrder four entries give three replies, as the notification adds none, and a
// batch with nothing but notifications gives no reply at all, not "[]". Row names become test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rows, MCPServerLineTest,
    testing::Values(
        LineCase{"ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        LineCase{"withoutJsonrpc", R"({"id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        LineCase{"emptyBatch", "[]",
                 R"({"error":{"code":-32600,"message":"Invalid Request: empty batch"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{
            "topLevelNumber", "3",
            R"({"error":{"code":-32600,"message":"Invalid Request: expected a JSON-RPC object"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{
            "batchInOrder",
            R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},"x",{"jsonrpc":"2.0","id":2,"method":"ping"}])",
            R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32600,"message":"Invalid Request: expected a JSON-RPC object"},"id":null,"jsonrpc":"2.0"},{"id":2,"jsonrpc":"2.0","result":{}}])"},
        LineCase{"batchOfNotifications", R"([{"jsonrpc":"2.0","method":"a"},{"method":"b"}])", nullptr},
        LineCase{
            "nullID", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
            R"({"error":{"code":-32600,"message":"Invalid Request: id must be a string or number"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{
            "wrongJsonrpc", R"({"jsonrpc":"1.0","id":true})",
            R"({"error":{"code":-32600,"message":"Invalid Request: jsonrpc must be \"2.0\""},"id":true,"jsonrpc":"2.0"})"},
        LineCase{"emptyObject", "{}",
                 R"({"error":{"code":-32600,"message":"Invalid Request: missing method"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{"clientAnswerDropped", R"({"jsonrpc":"2.0","id":4,"result":{}})", nullptr},
        LineCase{
            "notificationWithNumberParams", R"({"jsonrpc":"2.0","method":"x","params":3})",
            R"({"error":{"code":-32600,"message":"Invalid Request: params must be an object"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{"unknownMethod", R"({"jsonrpc":"2.0","id":5,"method":"tools/lost"})",
                 R"({"error":{"code":-32601,"message":"Method not found: tools/lost"},"id":5,"jsonrpc":"2.0"})"},
        LineCase{
            "argumentsArray",
            R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"echo","arguments":[]}})",
            R"({"error":{"code":-32602,"message":"Invalid params: `arguments` must be an object"},"id":6,"jsonrpc":"2.0"})"},
        LineCase{
            "paramsArray", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":["echo"]})",
            R"({"error":{"code":-32602,"message":"Invalid params: tools/call needs a tool `name`"},"id":7,"jsonrpc":"2.0"})"},
        LineCase{"unknownTool", R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"nope"}})",
                 R"({"error":{"code":-32602,"message":"Unknown tool: nope"},"id":8,"jsonrpc":"2.0"})"},
        LineCase{"runnerSaysUnknown", R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"vanish"}})",
                 R"({"error":{"code":-32602,"message":"Unknown tool: vanish"},"id":9,"jsonrpc":"2.0"})"},
        LineCase{
            "toolFails", R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"fail"}})",
            R"({"id":10,"jsonrpc":"2.0","result":{"content":[{"text":"Error: Invalid argument: 'x' must be a number","type":"text"}],"isError":true}})"},
        LineCase{
            "toolSucceeds",
            R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"echo","arguments":{"a":1}}})",
            R"({"id":11,"jsonrpc":"2.0","result":{"content":[{"text":"{\n  \"a\": 1\n}","type":"text"},{"data":"UE5H","mimeType":"image/png","type":"image"}],"isError":false}})"}),
    [](const auto& row) { return std::string(row.param.name); });

// The line breaks off after a readable "id":1, but the reply must still carry a null id. Only the
// start and end are compared, which leaves the parser's own wording in between free to change.
TEST_F(MCPServerTest, ParseErrorHasNullID)
{
    const std::optional<QString> got = answer("{\"id\":1,");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->startsWith(QStringLiteral(R"({"error":{"code":-32700,"message":"Parse error: )")));
    EXPECT_TRUE(got->endsWith(QStringLiteral(R"("id":null,"jsonrpc":"2.0"})")));
}

// The parser has to return an error here and not recurse until the stack runs out. The brackets
// are never closed, so a parse error is right whatever depth limit applies.
TEST_F(MCPServerTest, DeeplyNestedLineIsAParseError)
{
    const QByteArray line = QByteArray(100000, '[');
    const std::optional<QByteArray> got = QCoro::waitFor(server_.handle(line));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->contains("-32700"));
}

TEST_F(MCPServerTest, InitializeNegotiatesVersion)
{
    struct Row {
        const char* params;
        const char* version;
    };
    // A supported version is echoed; an unknown one, a number or a missing one falls back to
    // 2025-06-18. The rows share one server, so each initialize replaces what the previous one
    // negotiated.
    for (const Row& row : {Row{R"({"protocolVersion":"2024-11-05","clientInfo":{"name":"c"}})", "2024-11-05"},
                           Row{R"({"protocolVersion":"2099-01-01"})", "2025-06-18"},
                           Row{R"({"protocolVersion":7})", "2025-06-18"}, Row{"{}", "2025-06-18"}}) {
        const QByteArray line =
            QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + row.params + "}";
        const Result<JSONValue> got = JSONValue::parse(*QCoro::waitFor(server_.handle(line)));
        ASSERT_TRUE(got.has_value());
        const JSONValue& result = *got.value()["result"];
        EXPECT_EQ(result["protocolVersion"]->stringValue(), QString::fromLatin1(row.version)) << row.params;
        EXPECT_EQ(server_.negotiatedVersion(), QString::fromLatin1(row.version));
        EXPECT_EQ((*result["serverInfo"])["name"]->stringValue(), QStringLiteral("vorlen"));
        // Counts UTF-8 bytes, not QString's UTF-16 units. An edit that changes the length of the
        // instructions must change this number too.
        EXPECT_EQ(result["instructions"]->stringValue()->toUtf8().size(), 407);
    }
    // The first row did send a clientInfo, so this shows that a later initialize without one
    // clears it.
    EXPECT_FALSE(server_.clientInfo().has_value());
}

// A front process hands its session over with the params of the initialize it answered: the server is left as
// that initialize would have left it, and answers nothing.
TEST_F(MCPServerTest, AdoptedSessionIsRecordedSilently)
{
    struct Row {
        const char* params;
        const char* version;
        const char* clientInfo; // nullptr: none
    };
    // Order matters: the first row stores a clientInfo, and the next two must remove it again. The
    // last row shows that null params are accepted and take the fallback version.
    for (const Row& row :
         {Row{R"({"protocolVersion":"2024-11-05","clientInfo":{"name":"c","version":"2"}})", "2024-11-05",
              R"({"name":"c","version":"2"})"},
          Row{R"({"protocolVersion":"2099-01-01"})", "2025-06-18", nullptr}, Row{"null", "2025-06-18", nullptr}}) {
        const QByteArray line =
            QByteArray(R"({"jsonrpc":"2.0","method":"vorlen/adoptSession","params":)") + row.params + "}";
        EXPECT_FALSE(answer(line.constData()).has_value()) << row.params;
        EXPECT_EQ(server_.negotiatedVersion(), QString::fromLatin1(row.version)) << row.params;
        EXPECT_EQ(server_.clientInfo(),
                  row.clientInfo ? std::optional<JSONValue>(JSONValue::parse(QByteArray(row.clientInfo)).value())
                                 : std::nullopt)
            << row.params;
    }
    receive(R"({"jsonrpc":"2.0","method":"vorlen/adoptSession","params":{"protocolVersion":"2025-03-26"}})");
    EXPECT_EQ(server_.inFlight(), 0);
    // Gives a reply that was merely queued the chance to arrive; without this turn of the event
    // loop, an empty sent_ would prove less.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(server_.negotiatedVersion(), QStringLiteral("2025-03-26"));
}

TEST_F(MCPServerTest, FrontDescriptionIsWhatTheServerAnswers)
{
    // Taken before the initialize below, so the description cannot depend on a negotiated session.
    const JSONValue description = server_.frontDescription();
    const Result<JSONValue> initialized = JSONValue::parse(
        *QCoro::waitFor(server_.handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})")));
    const Result<JSONValue> listed =
        JSONValue::parse(*QCoro::waitFor(server_.handle(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")));
    ASSERT_TRUE(initialized.has_value() && listed.has_value());
    EXPECT_EQ(*description["initialize"], *initialized.value()["result"]);
    EXPECT_EQ(*description["tools"], *listed.value()["result"]);
    JSONValue::Array versions;
    for (const QString& version : MCPServer::supportedVersions()) {
        versions.push_back(version);
    }
    EXPECT_EQ(*description["versions"], JSONValue(versions));
    // Describing is no session: nothing was negotiated by it.
    MCPServer fresh({tool("echo")}, {}, [](const QByteArray&) {});
    // A second server is needed because server_ has negotiated a version by now. This one has an
    // empty runner, so describing must not run a tool.
    fresh.frontDescription();
    EXPECT_FALSE(fresh.negotiatedVersion().has_value());
}

TEST_F(MCPServerTest, ToolsListHasEveryDescriptorInOrder)
{
    const Result<JSONValue> got =
        JSONValue::parse(*QCoro::waitFor(server_.handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")));
    ASSERT_TRUE(got.has_value());
    const JSONValue::Array& tools = *(*got.value()["result"])["tools"]->arrayValue();
    ASSERT_EQ(tools.size(), 4u);
    // One descriptor is compared in full; the name of the last entry then confirms the order given
    // to the constructor.
    EXPECT_EQ(tools[0], tool("echo").mcpDescriptor());
    EXPECT_EQ(tools[3]["name"]->stringValue(), QStringLiteral("slow"));
}

TEST_F(MCPServerTest, BlankLineSendsNothing)
{
    receive(" \t \r\n");
    EXPECT_EQ(server_.inFlight(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent_.empty());
}

TEST_F(MCPServerTest, ProgressIsAPercentageThatOnlyRises)
{
    // 0.1234 is sent as 12.3, a percentage with one decimal. 0.1 would be 10, below 12.3, so it is
    // dropped; the closing 1 becomes 100. With the answer that makes three lines.
    reports_ = {0.1234, 0.1}; // the second would go backwards
    receive(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow","_meta":{"progressToken":"t"}}})");
    latch_.release();
    ASSERT_TRUE(waitUntil([&] { return server_.inFlight() == 0; }));
    ASSERT_EQ(sent_.size(), 3u);
    EXPECT_EQ(
        sent_[0],
        QStringLiteral(
            R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":12.3,"progressToken":"t","total":100}})"));
    EXPECT_EQ(
        sent_[1],
        QStringLiteral(
            R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"message":"done","progress":100,"progressToken":"t","total":100}})"));
    EXPECT_TRUE(sent_[2].startsWith(QStringLiteral(R"({"id":1,)")));
    // A report that arrives after the answer is dropped.
    lastProgress_(1, std::nullopt);
    EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(MCPServerTest, WithoutTokenNoProgressIsSent)
{
    // Together with the final report "slow" makes two reports here, yet the answer must be the
    // sole line sent.
    reports_ = {0.5};
    receive(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})");
    latch_.release();
    ASSERT_TRUE(waitUntil([&] { return server_.inFlight() == 0; }));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_TRUE(sent_[0].contains(QStringLiteral("\"isError\":false")));
}

TEST_F(MCPServerTest, ToolCallsRunOneAtATimeWhilePingIsAnswered)
{
    receive(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})");
    receive(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})");
    receive(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
    ASSERT_TRUE(waitUntil([&] { return !sent_.empty(); }));
    EXPECT_EQ(sent_[0], QStringLiteral(R"({"id":3,"jsonrpc":"2.0","result":{}})"));
    // "echo" has been received but must not start while "slow" holds the single tool slot; ping
    // does not need that slot.
    EXPECT_EQ(ran_, std::vector<QString>{QStringLiteral("slow")});
    // The running call and the waiting one both count; the answered ping no longer does.
    EXPECT_EQ(server_.inFlight(), 2);
    latch_.release();
    ASSERT_TRUE(waitUntil([&] { return server_.inFlight() == 0; }));
    ASSERT_EQ(sent_.size(), 3u);
    EXPECT_TRUE(sent_[1].startsWith(QStringLiteral(R"({"id":1,)")));
    EXPECT_TRUE(sent_[2].startsWith(QStringLiteral(R"({"id":2,)")));
}

TEST_F(MCPServerTest, CancelledCallsAreNotAnswered)
{
    reports_ = {0.2};
    receive(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow","_meta":{"progressToken":1}}})");
    receive(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})");
    // Same digit as the first request but a string, so cancelling the number 1 must not touch it.
    receive(R"({"jsonrpc":"2.0","id":"1","method":"tools/call","params":{"name":"echo"}})");
    // Waiting for this report makes sure that "slow" is already running, so the first cancellation
    // hits a running call and the second a waiting one.
    ASSERT_TRUE(waitUntil([&] { return sent_.size() == 1; })); // the first progress report
    receive(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    receive(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
    // No request has this id; the cancellation must be ignored without a reply.
    receive(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})");
    // Cancelling does not free the parked call. It has to run to its end before the call with id
    // "1" gets its turn.
    latch_.release();
    ASSERT_TRUE(waitUntil([&] { return server_.inFlight() == 0; }));
    // The running call finished without further progress or answer; the waiting one never ran; the string id
    // "1" is another request and is answered.
    EXPECT_EQ(ran_, (std::vector<QString>{QStringLiteral("slow"), QStringLiteral("echo")}));
    // The 20 percent report from before the cancellation, and the answer to "1".
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_TRUE(sent_[1].startsWith(QStringLiteral(R"({"id":"1",)")));
}

TEST_F(MCPServerTest, OverlongLineIsRefused)
{
    // The method takes no text, so there is no id to echo and the error carries null. The reply is
    // in sent_ as soon as the call returns, with no turn of the event loop.
    server_.receiveOverlongLine();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_TRUE(sent_[0].contains(QStringLiteral("-32700")));
    EXPECT_TRUE(sent_[0].contains(QStringLiteral("\"id\":null")));
}

} // namespace
} // namespace vorlen
