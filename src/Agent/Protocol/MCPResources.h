#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vorlen {

// The project resources and the fixed prompts of the protocol server. Every project bundle is offered as a
// read-only resource "vorlen://project/<absolute path without its leading slash, percent-encoded>" whose content
// is the get_project summary; the list comes from list_projects. Both tools run through the server's tool runner,
// so they reach the running application when it is there, like any tool call.
//
// Each answer function returns the whole JSON-RPC envelope (success or error) for the request `id`.
// Thread: main thread only (the runner's thread); the tables and pure helpers on any thread.
namespace MCPResources {

// The server's tool runner (MCPServer::Caller).
using Caller = std::function<QCoro::Task<AgentResult<ToolOutput>>(QString name, std::optional<JSONValue> arguments,
                                                                  ToolCall::Progress progress)>;

// "vorlen://project/"
QString uriPrefix();

// The resource URI of a bundle path: one leading "/" dropped, the rest percent-encoded (UTF-8 bytes as %XX with
// upper-case digits, except ASCII letters, digits and ! $ & ' ( ) * + , - . / : ; = _ ~ @).
QString uri(const QString& path);

// The project text a URI names, for get_project: the percent escapes decoded, and a "/" put in front when the
// text contains "/" but begins with neither "/" nor "~" (a bare name or alias stays as it is). Nothing when
// the URI lacks the prefix, an escape is not % and two hexadecimal digits, the bytes are not UTF-8, or nothing
// is left: such a URI names no project, and must not fall back to the default one.
std::optional<QString> projectText(const QString& uri);

// The resource object of one list_projects entry, or nothing when the entry is not an object with a string
// "path" or no folder exists at that path.
std::optional<JSONValue> resource(const JSONValue& entry);

// The result of "resources/templates/list": {"resourceTemplates": [the one template]}.
JSONValue templateList();

// "resources/list": runs list_projects {"limit": 200}; a runner error is -32603 "Could not list projects: ...".
QCoro::Task<JSONValue> list(JSONValue id, Caller caller);

// "resources/read": needs a string params "uri" (-32602 otherwise); a URI naming no project (see projectText)
// is -32002 "Resource not found: <uri>" with data {"uri"} and no tool runs; otherwise runs get_project, whose
// error is -32002 "Resource not found: <uri> — <description>". The content's "uri" is the text as requested.
QCoro::Task<JSONValue> read(JSONValue id, JSONValue params, Caller caller);

} // namespace MCPResources

// One fixed prompt: a ready-made editing workflow given to the client as a single user message.
// Thread: immutable.
struct MCPPrompt {
    struct Argument {
        QString name;
        QString description;
        bool required = false;
    };
    using Arguments = std::map<QString, QString>;

    QString name;
    QString title;
    QString description;
    std::vector<Argument> arguments;
    // The message text for the given arguments (lines joined by "\n", none after the last). Steps about tools
    // the catalogue lacks are left out.
    std::function<QString(const Arguments&)> text;
    // Tools the prompt cannot do without: it is offered only when the catalogue has them all.
    QStringList tools;
};

namespace MCPPrompts {

// polish-recording, make-short, add-captions, youtube-chapters, in this order; those whose tools the catalogue
// lacks are left out.
const std::vector<MCPPrompt>& all();

// The phrase naming the project in every prompt: the given non-empty "project" inserted as it is, else the
// current project.
QString target(const MCPPrompt::Arguments& arguments);

// The result of "prompts/list": {"prompts": [{"arguments", "description", "name", "title"}, ...]}.
JSONValue list();

// "prompts/get": the envelope for `id`. Errors (-32602): no string "name"; an unknown name (the message lists
// the four); a required argument absent or empty. Argument values that are not strings are taken as their
// compact JSON text; undeclared ones are ignored.
JSONValue get(const JSONValue& id, const JSONValue& params);

} // namespace MCPPrompts

} // namespace vorlen
