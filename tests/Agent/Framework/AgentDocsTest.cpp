/*
 * Pins the text AgentDocs produces for connecting clients: the JSON snippet, the registration
 * commands, and one prompt each for the protocol and the command line. Four of the five cases pass
 * the same path with a space in it; the fifth passes one full of characters that shells and JSON
 * treat specially. Wording is mostly compared with literals, but the protocol prompt is checked
 * against mcpConfigJSON itself, so the two must stay in step. The cases share only a constant and
 * can run in any order.
 */
#include "Agent/Framework/AgentDocs.h"

#include "Base/JSONValue.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The space makes quoting visible: without quotes a shell would split this into /opt/My and
// Apps/vorlen.
const QString kSpacedPath = QStringLiteral("/opt/My Apps/vorlen");

TEST(AgentDocsTest, ConfigSnippetIsEightExactLines)
{
    // A space needs no escape in JSON, so the path appears unchanged. There is no line break after
    // the last brace; the protocol prompt adds its own.
    EXPECT_EQ(AgentDocs::mcpConfigJSON(kSpacedPath), QStringLiteral("{\n"
                                                                    "  \"mcpServers\": {\n"
                                                                    "    \"vorlen\": {\n"
                                                                    "      \"command\": \"/opt/My Apps/vorlen\",\n"
                                                                    "      \"args\": [\"mcp\"]\n"
                                                                    "    }\n"
                                                                    "  }\n"
                                                                    "}"));
}

TEST(AgentDocsTest, RegistrationCommandsQuoteThePath)
{
    const auto commands = AgentDocs::registrationCommands(kSpacedPath);
    // Stops the test here if the count is wrong, since the indexing below reaches up to 4. The
    // order of the entries is part of what is checked.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0],
              std::pair(QStringLiteral("Claude Code"),
                        QStringLiteral("claude mcp add --scope user vorlen -- \"/opt/My Apps/vorlen\" mcp")));
    EXPECT_EQ(commands[1], std::pair(QStringLiteral("Codex CLI"),
                                     QStringLiteral("codex mcp add vorlen -- \"/opt/My Apps/vorlen\" mcp")));
    // Unlike the two commands above, this one has no -- before the path.
    EXPECT_EQ(commands[2], std::pair(QStringLiteral("Gemini CLI"),
                                     QStringLiteral("gemini mcp add --scope user vorlen \"/opt/My Apps/vorlen\" mcp")));
    EXPECT_EQ(commands[3].first, QStringLiteral("Cursor"));
    // Gives no path but points to the entry "below", so this text only makes sense where the
    // snippet follows it.
    EXPECT_EQ(commands[3].second, QStringLiteral("add the \"vorlen\" entry below to ~/.cursor/mcp.json (or Settings "
                                                 "\u2192 MCP \u2192 Add new server)"));
    EXPECT_EQ(commands[4].first, QStringLiteral("Claude Desktop"));
    // Only the absence of the path is fixed here; the rest of the wording may change.
    EXPECT_FALSE(commands[4].second.contains(kSpacedPath));
}

TEST(AgentDocsTest, PathWithShellAndJSONCharactersStaysOnePath)
{
    // Unescaped, the folder is a"b$c`d\e. All four special characters matter inside shell double
    // quotes, but only the quote and the backslash need an escape in JSON.
    const QString awkward = QStringLiteral("/tmp/a\"b$c`d\\e/vorlen");
    // The snippet still parses, and names the same file.
    const Result<JSONValue> config = JSONValue::parse(AgentDocs::mcpConfigJSON(awkward));
    ASSERT_TRUE(config);
    const JSONValue* command = (*(*config)["mcpServers"])["vorlen"];
    ASSERT_TRUE(command);
    // Comparing the parsed value with the input proves that the escaping is undone exactly,
    // whatever escape form the snippet uses.
    EXPECT_EQ((*command)["command"]->stringValue(), awkward);
    // Inside double quotes a shell takes \" \$ \` \\ as the characters themselves.
    EXPECT_EQ(AgentDocs::registrationCommands(awkward)[1].second,
              QStringLiteral("codex mcp add vorlen -- \"/tmp/a\\\"b\\$c\\`d\\\\e/vorlen\" mcp"));
}

TEST(AgentDocsTest, ProtocolPromptListsTheClientsAndHoldsTheSnippet)
{
    const QString prompt = AgentDocs::connectPromptMCP(kSpacedPath);
    EXPECT_FALSE(prompt.endsWith(QLatin1Char('\n')));
    // The snippet must stand as its own block, starting right after the settings.json line and
    // followed by an empty line.
    EXPECT_TRUE(prompt.contains(QStringLiteral("settings.json):\n") + AgentDocs::mcpConfigJSON(kSpacedPath) +
                                QStringLiteral("\n\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("Server: stdio, command \"/opt/My Apps/vorlen\" with argument \"mcp\".\n"
                                               "Register it with the command for your client:\n"
                                               "  Claude Code: claude mcp add")));
    QStringList clients;
    for (const QString& line : prompt.split(QLatin1Char('\n'))) {
        // Client lines have two spaces, then a letter. Lines of the JSON snippet are indented too,
        // but have a quote, a brace or another space at index 2, so they drop out.
        if (line.startsWith(QStringLiteral("  ")) && line.at(2).isLetter() && line.contains(QStringLiteral(": "))) {
            // In "  Claude Code: claude …" the separator is at 13, so 11 characters from index 2
            // give the name.
            clients.append(line.mid(2, line.indexOf(QStringLiteral(": ")) - 2));
        }
    }
    EXPECT_EQ(clients,
              (QStringList{QStringLiteral("Claude Code"), QStringLiteral("Codex CLI"), QStringLiteral("Gemini CLI"),
                           QStringLiteral("Cursor"), QStringLiteral("Claude Desktop")}));
}

TEST(AgentDocsTest, CommandLinePromptAlignsItsComments)
{
    const QString prompt = AgentDocs::connectPromptCLI(kSpacedPath);
    EXPECT_FALSE(prompt.endsWith(QLatin1Char('\n')));
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    // Guards the fixed indexes 3 and 4 below.
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[3], QStringLiteral("  \"/opt/My Apps/vorlen\" agent <tool> [json-arguments | key=value \u2026]"));
    EXPECT_EQ(lines[4], QStringLiteral("Examples:"));
    int commented = 0;
    for (const QString& line : lines) {
        const qsizetype hash = line.indexOf(QStringLiteral("# "));
        if (line.startsWith(QStringLiteral("  \"")) && hash > 0 && !line.contains(QStringLiteral("PNG"))) {
            // Searching from 3 skips the opening quote at index 2 and finds the one that closes
            // the path. With this 19-character path that is index 22, which puts the # at 69.
            const qsizetype closingQuote = line.indexOf(QLatin1Char('"'), 3);
            EXPECT_EQ(hash - closingQuote, 47) << line.toStdString(); // 46 characters between them
            ++commented;
        }
    }
    // Without this count the loop would also pass when no line matched its filter.
    EXPECT_EQ(commented, 3);
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("by hand \u2014 use the tools.")));
}

} // namespace
} // namespace vorlen
