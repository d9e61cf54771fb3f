/*
 * Checks that an AgentError keeps its meaning when sent to another process as a kind and a
 * message. The table compares the description and both wire strings with literals, then feeds the
 * wire strings to fromWire and expects an equal error back. The remaining cases cover what the
 * receiver does with unknown kinds and repeated or absent prefixes, how errors compare, and how a
 * lower-layer Error is converted.
 */
#include "Agent/Framework/AgentError.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// The description is what people read; the wire message is what is sent. They are separate columns
// because they differ for an unknown tool.
struct ErrorCase {
    const char* name;
    AgentError error;
    const char* description;
    const char* wireKind;
    const char* wireMessage;
};

class AgentErrorCaseTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(AgentErrorCaseTest, DescribesAndTravelsWithItsKind)
{
    const ErrorCase& row = GetParam();
    EXPECT_EQ(row.error.description(), QString::fromUtf8(row.description));
    EXPECT_EQ(row.error.wireKind(), QString::fromUtf8(row.wireKind));
    EXPECT_EQ(row.error.wireMessage(), QString::fromUtf8(row.wireMessage));
    // The receiving side rebuilds the same case and text, so both sides show the same description.
    const AgentError rebuilt = AgentError::fromWire(row.error.wireMessage(), row.error.wireKind());
    EXPECT_EQ(rebuilt, row.error);
    EXPECT_EQ(rebuilt.description(), row.error.description());
}

// For an invalid argument the prefix travels with the message and has to come off again on
// arrival. For an unknown tool only the name "foo" is sent, and the receiver builds the sentence
// around it; sending the whole sentence would wrap it twice.
INSTANTIATE_TEST_SUITE_P(
    Rows, AgentErrorCaseTest,
    testing::Values(
        ErrorCase{"invalidArgument", AgentError::invalidArgument(QStringLiteral("'label' (string) is required")),
                  "Invalid argument: 'label' (string) is required", "invalid_argument",
                  "Invalid argument: 'label' (string) is required"},
        ErrorCase{"notFound", AgentError::notFound(QStringLiteral("No clip 4.")), "No clip 4.", "not_found",
                  "No clip 4."},
        ErrorCase{"appRequired", AgentError::appRequired(QStringLiteral("Open the app.")), "Open the app.",
                  "app_required", "Open the app."},
        ErrorCase{"failed", AgentError::failed(QStringLiteral("Disk full.")), "Disk full.", "failed", "Disk full."},
        ErrorCase{"unknownTool", AgentError::unknownTool(QStringLiteral("foo")),
                  "Unknown tool 'foo'. Call tools/list (or the `help` tool) to see the available tools.",
                  "unknown_tool", "foo"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AgentErrorTest, RebuildsUnknownKindsAsFailed)
{
    EXPECT_EQ(AgentError::fromWire(QStringLiteral("Boom."), QStringLiteral("exploded")),
              AgentError::failed(QStringLiteral("Boom.")));
    // The prefix stays in the text here: the kind decides whether it is removed, not the wording.
    EXPECT_EQ(AgentError::fromWire(QStringLiteral("Invalid argument: x"), QStringLiteral("")),
              AgentError::failed(QStringLiteral("Invalid argument: x")));
}

TEST(AgentErrorTest, RemovesTheInvalidArgumentPrefixOnceOnly)
{
    const QString kind = QStringLiteral("invalid_argument");
    // Only the first prefix was added by the sender; a second one belongs to the text and must
    // survive.
    EXPECT_EQ(AgentError::fromWire(QStringLiteral("Invalid argument: Invalid argument: x"), kind),
              AgentError::invalidArgument(QStringLiteral("Invalid argument: x")));
    // A peer that sent the bare problem still gives the same description.
    EXPECT_EQ(AgentError::fromWire(QStringLiteral("x is wrong"), kind).description(),
              QStringLiteral("Invalid argument: x is wrong"));
}

TEST(AgentErrorTest, EqualityNeedsCaseAndText)
{
    // The same text under two kinds is not equal, although both would print "a".
    EXPECT_NE(AgentError::notFound(QStringLiteral("a")), AgentError::failed(QStringLiteral("a")));
    EXPECT_NE(AgentError::failed(QStringLiteral("a")), AgentError::failed(QStringLiteral("b")));
}

TEST(AgentErrorTest, LowerLayerErrorsBecomeFailedWithTheirMessage)
{
    // The code and the detail "ENOENT" are both dropped: even a notFound code becomes failed, and
    // only the message is kept.
    const Error error =
        Error::make(Error::Code::notFound, QStringLiteral("The file x is missing."), QStringLiteral("ENOENT"));
    EXPECT_EQ(AgentError::fromError(error), AgentError::failed(QStringLiteral("The file x is missing.")));
}

} // namespace
} // namespace vorlen
