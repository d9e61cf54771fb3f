#include "Agent/Framework/AgentDocs.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Base/JSONValue.h"

#include <QByteArray>
#include <QStringList>

namespace vorlen::AgentDocs {

namespace {

// In double quotes for a shell: the four characters that keep a meaning there get a backslash, so a path
// holding them still names the same file and runs nothing.
QString shellQuoted(const QString& path)
{
    QString escaped;
    escaped.reserve(path.size() + 2);
    escaped.append(QLatin1Char('"'));
    for (const QChar character : path) {
        if (character == QLatin1Char('\\') || character == QLatin1Char('"') || character == QLatin1Char('$') ||
            character == QLatin1Char('`')) {
            escaped.append(QLatin1Char('\\'));
        }
        escaped.append(character);
    }
    escaped.append(QLatin1Char('"'));
    return escaped;
}

QString jsonQuoted(const QString& text)
{
    QByteArray quoted;
    JSONValue::quote(text, quoted);
    return QString::fromUtf8(quoted);
}

} // namespace

QString executable()
{
    return AgentEnvironment::executablePath();
}

QString mcpConfigJSON(const QString& executable)
{
    return QStringList{
        QStringLiteral("{"),
        QStringLiteral("  \"mcpServers\": {"),
        QStringLiteral("    \"vorlen\": {"),
        QStringLiteral("      \"command\": %1,").arg(jsonQuoted(executable)),
        QStringLiteral("      \"args\": [\"mcp\"]"),
        QStringLiteral("    }"),
        QStringLiteral("  }"),
        QStringLiteral("}"),
    }
        .join(QLatin1Char('\n'));
}

std::vector<std::pair<QString, QString>> registrationCommands(const QString& executable)
{
    const QString quoted = shellQuoted(executable);
    return {
        {QStringLiteral("Claude Code"), QStringLiteral("claude mcp add --scope user vorlen -- %1 mcp").arg(quoted)},
        {QStringLiteral("Codex CLI"), QStringLiteral("codex mcp add vorlen -- %1 mcp").arg(quoted)},
        {QStringLiteral("Gemini CLI"), QStringLiteral("gemini mcp add --scope user vorlen %1 mcp").arg(quoted)},
        {QStringLiteral("Cursor"), QStringLiteral("add the \"vorlen\" entry below to ~/.cursor/mcp.json (or Settings "
                                                  "\u2192 MCP \u2192 Add new server)")},
        {QStringLiteral("Claude Desktop"), QStringLiteral("add the \"vorlen\" entry below to "
                                                          "~/.config/Claude/claude_desktop_config.json, then restart "
                                                          "Claude")},
    };
}

QString connectPromptMCP(const QString& executable)
{
    QStringList clients;
    for (const auto& [client, command] : registrationCommands(executable)) {
        clients.append(QStringLiteral("  %1: %2").arg(client, command));
    }
    return QStringLiteral("Connect yourself to Vorlen (screen recorder + video editor on this computer) as an MCP "
                          "server.") +
           QStringLiteral("\n\n") +
           QStringLiteral("Server: stdio, command %1 with argument \"mcp\".").arg(shellQuoted(executable)) +
           QStringLiteral("\nRegister it with the command for your client:\n") + clients.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nConfig file form (Cursor, Claude Desktop, Gemini settings.json):\n") +
           mcpConfigJSON(executable) +
           QStringLiteral("\n\nAfter connecting, call the `stat` tool, then `get_project` (no arguments = the project "
                          "open in my editor, i.e. \"this project\"). Tell me what you can do: cut silences, zoom, "
                          "restyle, caption, render frames to check your work, and export. Edits are live in the "
                          "editor when Vorlen is open and each one is undoable.");
}

QString connectPromptCLI(const QString& executable)
{
    const QString quoted = QStringLiteral("  ") + shellQuoted(executable);
    const QString column = QStringLiteral(" ");
    const QStringList lines{
        quoted + QStringLiteral(" agent <tool> [json-arguments | key=value \u2026]"),
        QStringLiteral("Examples:"),
        quoted + QStringLiteral(" agent list") + column.repeated(35) + QStringLiteral("# all tools"),
        quoted + QStringLiteral(" agent schema cut_range") + column.repeated(23) +
            QStringLiteral("# one tool's arguments"),
        quoted + QStringLiteral(" agent stat"),
        quoted + QStringLiteral(" agent get_project") + column.repeated(28) +
            QStringLiteral("# the project open in my editor (\"this project\")"),
        quoted + QStringLiteral(" agent cut_range start=12.5 end=18"),
        quoted + QStringLiteral(" agent render_frame time=3 path=/tmp/frame.png") + column.repeated(3) +
            QStringLiteral("# then look at the PNG"),
        quoted + QStringLiteral(" agent export preset=draft"),
    };
    return QStringLiteral("Connect yourself to the local Vorlen CLI on this computer (screen recorder + video "
                          "editor).") +
           QStringLiteral("\n\nRun tools with this exact command:\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\nOutput is JSON on stdout (exit code 1 + {\"error\": \u2026} on failure). Times are "
                          "timeline seconds.\n") +
           QStringLiteral("When Vorlen is running, edits show live in the editor and are undoable (agent undo).") +
           QStringLiteral("\n\nFirst run `agent stat` and `agent get_project`, then tell me what you can do. Don't "
                          "edit files inside the .vorlen package by hand \u2014 use the tools.");
}

QString mcpConnectPrompt()
{
    return connectPromptMCP(executable());
}

QString cliConnectPrompt()
{
    return connectPromptCLI(executable());
}

} // namespace vorlen::AgentDocs
