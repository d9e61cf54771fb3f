/*
 * Saves one project, copies its bundle so each road has its own, sends the same three calls down
 * both, and checks each road's answers before comparing the two.
 */
#include "App/AgentFrontEnds.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Both roads give the same answer and the same error text for the same calls.
TEST(AgentFrontEndsTest, BothRoadsAnswerAlike)
{
    const VorlenProcess vorlen;
    const QString first = QDir(vorlen.workFolder()).filePath(QStringLiteral("One.vorlen"));
    const QString second = QDir(vorlen.workFolder()).filePath(QStringLiteral("Two.vorlen"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("Roads")), first).has_value());
    ASSERT_TRUE(AgentFrontEnds::copyBundle(first, second));

    // The checks below go by position: 0 succeeds, 1 names an unknown tool, 2 gives a known tool
    // an argument it refuses.
    const std::vector<FrontEndCall> calls{
        {QStringLiteral("get_project")},
        {QStringLiteral("no_such_tool")},
        {QStringLiteral("get_project"), JSONValue::object({{QStringLiteral("bogus"), 1}})},
    };
    // Holds `vorlen` by reference, so `vorlen` must outlive it.
    const AgentFrontEnds roads(vorlen);
    const std::vector<FrontEndAnswer> agent = roads.throughAgent(first, calls);
    const std::vector<FrontEndAnswer> mcp = roads.throughMCP(second, calls);
    for (const std::vector<FrontEndAnswer>& answers : {agent, mcp}) {
        // throughMCP returns an empty list when its process does not start, so the size must be
        // settled before any indexing.
        ASSERT_EQ(answers.size(), calls.size());
        ASSERT_FALSE(answers[0].isError) << answers[0].error.toStdString();
        ASSERT_TRUE(answers[0].json["name"]);
        EXPECT_EQ(answers[0].json["name"]->stringValue(), QStringLiteral("Roads"));
        EXPECT_TRUE(answers[1].isError);
        EXPECT_TRUE(answers[2].isError);
        EXPECT_TRUE(answers[2].error.startsWith(QStringLiteral("Invalid argument: ")))
            << answers[2].error.toStdString();
    }
    // An unknown tool is a tool error on the command line and a protocol error over the protocol.
    EXPECT_FALSE(agent[1].protocolError);
    EXPECT_TRUE(agent[1].error.startsWith(QStringLiteral("Unknown tool 'no_such_tool'.")))
        << agent[1].error.toStdString();
    EXPECT_TRUE(mcp[1].protocolError);
    EXPECT_EQ(mcp[1].error, QStringLiteral("Unknown tool: no_such_tool"));
    // Only the refused argument's text is compared across roads, since the unknown tool is worded
    // differently on each.
    EXPECT_EQ(agent[2].error, mcp[2].error);
}

} // namespace
} // namespace vorlen
