#pragma once

#include "Agent/Assistant/LLMClient.h"
#include "Base/Result.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace vorlen {

// The offline engine: a chat-completions server the user runs on this computer (llama-server, Ollama…), reached
// only over loopback so that nothing leaves the computer, and offered a short curated list of tools with compact
// argument schemas that small models handle.
// Thread: main thread only.
namespace OnDeviceAgent {

struct Availability {
    bool available = false;
    QString detail; // one sentence for the user
    bool operator==(const Availability&) const = default;
};

// One curated tool: the catalogue tool of that name with its own short description, only the `options` arguments
// offered, per-argument hints replacing the schema's descriptions and choices replacing its enumerations.
struct Curated {
    QString name;
    QString description;
    QStringList options;
    std::map<QString, QString> hints;
    std::map<QString, QStringList> choices;
};

struct CompactProperty {
    QString name;
    QString type; // "string", "number", "integer" or "boolean"
    std::optional<QStringList> choices;
    QString description;
    bool required = false;
    bool operator==(const CompactProperty&) const = default;
};

struct CompactTool {
    QString name;
    QString description;
    std::vector<CompactProperty> properties;
    bool operator==(const CompactTool&) const = default;
};

// The result of the last probe(); before any probe, what the settings alone say (a refused address, or "not
// checked yet" as unavailable). Never blocks.
Availability availability();
// The models the configured server lists (GET <base>/models, at most 3 s), in its order; else the sentence that
// says why not (the address unusable or not loopback, no answer, plain http behind an https address). Keeps
// nothing.
QCoro::Task<Result<QStringList, QString>> serverModels();
// Asks the configured server for its models (GET <base>/models, at most 3 s) and keeps the answer for
// availability(). Unavailable when the address is not loopback, the server does not answer, or it lacks the
// configured model.
QCoro::Task<Availability> probe();

// The client of the local server from "agent.local.baseURL" and "agent.local.model" (the probed first model when
// empty); none when the address is unusable or not loopback. No key is ever sent.
std::optional<LLMClient> localClient();

// The 15 curated tools, in their fixed order.
const std::vector<Curated>& toolset();
// The curated tools the catalogue has, in toolset order, reduced to their simple arguments.
std::vector<CompactTool> compactTools();
// The same for a given list of curated entries and a name → input schema index; for the tests.
std::vector<CompactTool> compactTools(const std::vector<Curated>& entries, const std::map<QString, JSONValue>& schemas);
// Whether `offered` holds a tool called `name`.
bool offers(const std::vector<CompactTool>& offered, const QString& name);
// The first member of the call's arguments (JSON text) with a value that the offered tool `name` does not offer,
// "project" aside (the session sets it); none when all are offered or the text is no JSON object (the catalogue
// refuses that).
std::optional<QString> unofferedArgument(const std::vector<CompactTool>& offered, const QString& name,
                                         const QString& json);
// A catalogue text (a failure, a note) as the offline model may read it: every sentence after the first that points
// to a catalogue tool it is not offered (a name with an underscore, such as remove_zoom) or to an argument of
// `toolName` it is not offered (written as "replace:") is left out. The first sentence, which says what happened,
// always stays.
QString withinOffer(const QString& text, const QString& toolName, const std::vector<CompactTool>& offered);
// One function tool per compact tool: an object schema of the compact properties ("enum" from the choices,
// "required" from the required flags, no other members allowed).
std::vector<LLMClient::Tool> modelTools(const std::vector<CompactTool>& tools);

} // namespace OnDeviceAgent

} // namespace vorlen
