#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

class ToolCall;

// One operation agents can call: its name, texts, argument schema, kind and handler. The same values serve the
// protocol server (mcpDescriptor), the command line and the in-app assistants (inputSchema).
// Thread: a plain value, copied freely. inputSchema, mcpDescriptor and the validation functions are pure and run
// on any thread; `run` is called on the main thread only.
struct AgentTool {
    // Stored and printed as "read", "edit", "app".
    enum class Kind { read, edit, app };
    // One declared argument: its name and JSON schema.
    using Property = std::pair<QString, JSONValue>;
    // The tool's work, on the main thread. The call outlives the returned task.
    using Handler = std::function<QCoro::Task<AgentResult<ToolOutput>>(ToolCall& call)>;

    QString name;        // lower-case ASCII with underscores ("cut_range"), unique in the catalogue
    QString title;       // short human title ("Cut range (ripple)")
    QString description; // for clients and models
    Kind kind = Kind::read;
    // The tool acts on one project: "project" is offered and accepted, and the handler gets it from
    // ToolCall::context(). Never listed in `properties`.
    bool needsProject = false;
    std::vector<Property> properties; // the tool's own arguments, in declaration order
    QStringList required;             // required argument names, in order; never "project"
    // Seconds a call may take: the application's bridge answers a call still running by then with a time-out (the
    // tool runs on), and a caller in another process waits this plus 30 s. Running the tool does not enforce it.
    double timeout = 60;
    // The tool may create or replace files outside the project (exports, pictures, subtitle files). Such a tool
    // is never advertised as read-only or idempotent, whatever its kind; as it replaces a file only when told to
    // (`overwrite`), writing alone does not make it destructive.
    bool writesFiles = false;
    Handler run;

    static QString rawValue(Kind kind);
    // Nothing for any text but "read", "edit", "app".
    static std::optional<Kind> kindFromRaw(const QString& raw);

    // {"type": "object", "properties": {...}, "additionalProperties": false, "required": [...]}: "project" first
    // when needsProject (a later property of the same name replaces it); "required" only when not empty.
    JSONValue inputSchema() const;
    // The entry of the protocol server's tool list: name, title, description, inputSchema, annotations.
    JSONValue mcpDescriptor() const;

    // ---- Argument validation (ArgumentValidation.cpp)
    //
    // Every failure is AgentError::invalidArgument with one sentence naming the argument by its path (name,
    // name.member, name[index]). The subset of JSON Schema understood: anyOf, type (number, integer, string,
    // boolean, array, object), minimum/maximum (tolerance 1e-9), enum on strings (compared after normalize),
    // minItems/maxItems, items, properties (other members refused), required. Other keywords are ignored; a
    // schema that is not an object, or is empty, accepts everything.

    // Checks a whole argument object: unknown names fail (a stray "project" is tolerated by every tool), null
    // counts as not given, each value is checked against its schema, then required names must be present and
    // not null. The first failure is returned; which of several wrong members is reported is not fixed.
    AgentResult<void> validate(const JSONValue::Object& arguments) const;
    // Checks one value against one schema; `path` names it in the message.
    static AgentResult<void> check(const JSONValue& value, const JSONValue& schema, const QString& path);
    // The "minimum"/"maximum" test of `schema` for a number.
    static AgentResult<void> checkRange(double value, const JSONValue& schema, const QString& path);
    // "'<path>' must be <expected> (got <type> <first 40 characters of the compact JSON>)".
    static AgentError typeError(const QString& path, const QString& expected, const JSONValue& got);
    // Lower-cased (full Unicode), with spaces, underscores and hyphens removed; everything else kept.
    // "Picture in Picture", "picture_in_picture" and "picture-in-picture" all give "pictureinpicture".
    static QString normalize(const QString& text);
};

// The number text of messages and summaries: whole numbers below 1e12 as integers ("60", "-2"; -0 gives "0");
// anything else with three decimals and trailing zeros removed ("0.25", "0.333", "2." for 2.0004). Independent of
// the C locale.
QString fmt(double value);

} // namespace vorlen
