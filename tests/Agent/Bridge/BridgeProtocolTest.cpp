#include "Agent/Bridge/BridgeProtocol.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using namespace BridgeProtocol;

TEST(BridgeProtocolTest, ProgressRoundsHalfAwayFromZeroAtFourDecimals)
{
    const struct {
        double in, out;
    } cases[] = {{0.123456, 0.1235}, {0.5, 0.5}, {0.00005, 0.0001}, {-0.00005, -0.0001}, {1, 1}, {0.99994, 0.9999}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundFraction(c.in), c.out) << c.in;
}

TEST(BridgeProtocolTest, LinesAreCompactSortedAndEndInOneLineFeed)
{
    EXPECT_EQ(requestLine("A-1", "get_project", std::nullopt),
              "{\"arguments\":{},\"id\":\"A-1\",\"tool\":\"get_project\"}\n");
    EXPECT_EQ(progressLine(JSONValue(7), 0.123456, std::nullopt), "{\"id\":7,\"progress\":0.1235}\n");
    EXPECT_EQ(progressLine(JSONValue(), 0.5, QString("half")), "{\"id\":null,\"message\":\"half\",\"progress\":0.5}\n");
    EXPECT_EQ(successLine("x", ToolOutput{JSONValue(1), {}}),
              "{\"id\":\"x\",\"ok\":true,\"result\":{\"images\":[],\"json\":1}}\n");
    EXPECT_EQ(errorLine("x", AgentError::invalidArgument("bad\nname")),
              "{\"error\":\"Invalid argument: bad\\nname\",\"id\":\"x\",\"kind\":\"invalid_argument\",\"ok\":false}\n");
    EXPECT_EQ(errorLine("x", AgentError::unknownTool("nope")),
              "{\"error\":\"nope\",\"id\":\"x\",\"kind\":\"unknown_tool\",\"ok\":false}\n");
}

TEST(BridgeProtocolTest, RequestsWithoutTextToolAreBad)
{
    const struct {
        const char* line;
        bool hasTool;
        JSONValue id;
    } cases[] = {
        {R"({"id":"a","tool":"t","arguments":{}})", true, "a"},
        {R"({"tool":"t"})", true, JSONValue()},
        {R"({"id":5,"tool":"t"})", true, 5},
        {R"({"id":5})", false, 5},
        {R"({"id":5,"tool":3})", false, 5},
        {R"(["tool"])", false, JSONValue()},
        {"not json", false, JSONValue()},
        {R"({"id":"a","tool":"t")", false, JSONValue()},
    };
    for (const auto& c : cases) {
        const Request request = parseRequest(c.line);
        EXPECT_EQ(request.tool.has_value(), c.hasTool) << c.line;
        EXPECT_EQ(request.id, c.id) << c.line;
    }
    EXPECT_FALSE(parseRequest(R"({"tool":"t"})").arguments);
    EXPECT_EQ(parseRequest(R"({"tool":"t","arguments":null})").arguments, JSONValue());
}

TEST(BridgeProtocolTest, RepliesAreRecognisedOrSkipped)
{
    EXPECT_FALSE(parseReply("garbage"));
    EXPECT_FALSE(parseReply("[1]"));
    EXPECT_FALSE(parseReply(R"({"id":"a"})"));
    EXPECT_FALSE(parseReply(R"({"progress":"0.5"})")) << "a text is not progress";

    auto progress = parseReply(R"({"progress":0.25,"ok":true,"message":3})");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->kind, Reply::Kind::progress) << "progress wins over ok";
    EXPECT_DOUBLE_EQ(progress->fraction, 0.25);
    EXPECT_FALSE(progress->message);

    auto bare = parseReply(R"({"ok":false})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->error, AgentError::failed("The Vorlen app reported an error"));

    auto invalid = parseReply(R"({"ok":false,"kind":"invalid_argument","error":"Invalid argument: x is 3"})");
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->error, AgentError::invalidArgument("x is 3"));
    EXPECT_EQ(invalid->error.description(), "Invalid argument: x is 3");

    auto unknownKind = parseReply(R"({"ok":false,"kind":"weird","error":"m"})");
    EXPECT_EQ(unknownKind->error, AgentError::failed("m"));

    auto empty = parseReply(R"({"ok":true})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind, Reply::Kind::success);
    EXPECT_EQ(empty->output, ToolOutput{});
}

TEST(BridgeProtocolTest, OnlyUtf8LinesWithContentAreRequests)
{
    EXPECT_TRUE(isRequestLine("{}"));
    EXPECT_TRUE(isRequestLine(" x\t"));
    EXPECT_FALSE(isRequestLine(""));
    EXPECT_FALSE(isRequestLine(" \t "));
    EXPECT_FALSE(isRequestLine("{\xff}"));
}

} // namespace
} // namespace vorlen
