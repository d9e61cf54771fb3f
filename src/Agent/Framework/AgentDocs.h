#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace vorlen::AgentDocs {

// The texts that connect an outside agent to this program: the protocol server's configuration snippet, one
// registration command per known client, and two paste-in prompts (protocol server, agent command line).
// Lines end with LF; no text ends with a line break. The executable path is shown in double quotes; inside
// them it is escaped for a shell (\ " $ ` get a backslash), and in the configuration snippet for JSON, so any
// path stays usable. Pure; any thread.

// AgentEnvironment::executablePath().
QString executable();

// The eight-line JSON object that registers a stdio server "vorlen" started as `executable` with the one
// argument "mcp".
QString mcpConfigJSON(const QString& executable);

// Five rows (client name, command or instruction): Claude Code, Codex CLI, Gemini CLI, Cursor, Claude Desktop.
std::vector<std::pair<QString, QString>> registrationCommands(const QString& executable);

QString connectPromptMCP(const QString& executable);
QString connectPromptCLI(const QString& executable);

// The two prompts for executable().
QString mcpConnectPrompt();
QString cliConnectPrompt();

} // namespace vorlen::AgentDocs
