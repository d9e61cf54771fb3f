#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

// The `agent` verb: runs one agent tool from a shell (`vorlen agent <tool> '{json}'` or key=value pairs), lists
// the tools (`list`, `tools`) and prints a tool's schema (`schema <tool>`). `help <tool>` is the help tool asked
// about one tool, as `help '{"tool": "<tool>"}'` is. Results are printed as pretty JSON on
// standard output, progress lines go to standard error. Exit status: 0 success, 1 a failed tool call, 2 a usage
// or argument error.
// Thread: main thread only.
class AgentCommand {
public:
    AgentCommand() = delete;

    // Runs a tool; the router's shape.
    using Caller =
        std::function<QCoro::Task<AgentResult<ToolOutput>>(QString name, JSONValue arguments, ToolCall::Progress)>;
    // Receives UTF-8 text exactly as it is to appear.
    using Writer = std::function<void(const QByteArray& text)>;

    // What main() works with; tests replace every part.
    struct Setup {
        std::vector<AgentTool> tools; // the catalogue, in listing order
        Caller call;
        Writer out;
        Writer err;
        // Where the private folder for the images of a result is made.
        QString temporaryFolder;
    };

    // The process's own: the catalogue, the router with the headless host, stdout and stderr, QDir::tempPath().
    static Setup standardSetup();

    // The verb dispatcher's entry: `arguments` follow the word "agent". Adopts the application's preferences,
    // runs main() with standardSetup() in a local event loop (blocking), flushes standard output and returns the
    // exit status.
    static int run(const QStringList& arguments);

    // The whole verb. Images of a successful result whose JSON is an object without "path" are written as PNG
    // files into a new private folder (mode 0700) in setup.temporaryFolder, named
    // "vorlen-<tool>-<UUID>-<index>.png", and their paths set as "imageFiles" of the printed object; a file
    // that cannot be written is left out silently, its path listed all the same.
    static QCoro::Task<int> main(QStringList arguments, Setup setup);

    // The tool arguments after the tool name as one JSON object: none gives {}; a single argument beginning with
    // "{" (after spaces and tabs) is read as a JSON object; otherwise each argument is key=value, the value read
    // as JSON when it reads as a number, boolean, null, array or object, or as a quoted text, and taken as plain
    // text otherwise; a later key wins. Fails with invalidArgument ("arguments must be a JSON object",
    // "expected key=value, got \"<argument>\"") or, for malformed JSON, `failed` with the reader's message.
    static AgentResult<JSONValue> parseArguments(const QStringList& arguments);

    // The nine usage lines, each ending in a line feed.
    static QString usageText();
    // One progress line: the fraction in whole percent (cut toward zero), "% ", the message, a line feed.
    static QString progressLine(double fraction, const std::optional<QString>& message);
};

} // namespace vorlen
