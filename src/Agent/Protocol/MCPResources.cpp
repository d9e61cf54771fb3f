/*
 * Answers MCP's resource and prompt requests. For resources, a coroutine picks a tool and its
 * arguments, awaits the caller it was handed, and plain helper functions turn the outcome into a
 * JSON-RPC answer; project paths travel as percent-encoded URIs, so the encoder and the decoder
 * have to agree for a listed resource to be readable. For prompts, a table pairs metadata with
 * text builders, and the toolbox decides which prompts and which steps are offered. Listing and
 * fetching prompts draw on one list built once, so a name that was listed can be fetched.
 */
#include "Agent/Protocol/MCPResources.h"

#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Protocol/JSONRPC.h"
#include "Base/PercentDecoding.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

const QString kMiddleDot = QStringLiteral(" \u00B7 ");

// MCP's code for a resource that is not there.
constexpr int kResourceNotFound = -32002;

// The URI goes into the error's data member as well, so a client can tell which resource failed
// without parsing the message.
JSONValue notFound(const JSONValue& id, const QString& uri, const QString& message)
{
    return JSONRPC::error(id, kResourceNotFound, message, JSONValue::object({{QStringLiteral("uri"), uri}}));
}

// printf's "%.1f" without the C locale's say in the decimal separator.
QString oneDecimal(double value)
{
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    // to_chars writes no terminating zero, so the length has to come from written.ptr; 12.34 gives
    // the four characters "12.3".
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

const JSONValue* memberOf(const JSONValue& value, const char* key)
{
    return value[key];
}

QString listTool()
{
    return QStringLiteral("list_projects");
}

JSONValue listArguments()
{
    return JSONValue::object({{QStringLiteral("limit"), 200}});
}

// A failed tool run is an error, but an output whose "projects" is missing or not an array gives
// an empty resource list. Entries that resource() turns down are left out without a word to the
// client.
JSONValue listAnswer(const JSONValue& id, const AgentResult<ToolOutput>& output)
{
    if (!output) {
        return JSONRPC::error(id, JSONRPC::internalError, "Could not list projects: " + output.error().description());
    }
    JSONValue::Array resources;
    const JSONValue* projects = memberOf(output.value().json, "projects");
    if (projects && projects->arrayValue()) {
        for (const JSONValue& entry : *projects->arrayValue()) {
            if (std::optional<JSONValue> made = MCPResources::resource(entry)) {
                resources.push_back(std::move(*made));
            }
        }
    }
    return JSONRPC::result(id, JSONValue::object({{QStringLiteral("resources"), JSONValue(std::move(resources))}}));
}

std::optional<QString> requestedURI(const JSONValue& params)
{
    const JSONValue* uriValue = memberOf(params, "uri");
    return uriValue ? uriValue->stringValue() : std::nullopt;
}

// The answer to a read that runs no tool: no URI, or one that names no project.
JSONValue readRefusal(const JSONValue& id, const std::optional<QString>& requested)
{
    // An empty optional means `uri` was missing or not text, which is a fault in the params. A URI
    // that is text but names no project falls through to the not-found answer, which quotes it.
    if (!requested) {
        return JSONRPC::error(id, JSONRPC::invalidParams,
                              QStringLiteral("Invalid params: resources/read needs a `uri`"));
    }
    return notFound(id, *requested, "Resource not found: " + *requested);
}

QString readTool()
{
    return QStringLiteral("get_project");
}

JSONValue readArguments(const QString& project)
{
    return JSONValue::object({{QStringLiteral("project"), project}});
}

// Whatever made the tool fail, the client gets the not-found code; the real reason survives only
// as the description after the dash.
JSONValue readAnswer(const JSONValue& id, const QString& requested, const AgentResult<ToolOutput>& output)
{
    if (!output) {
        return notFound(id, requested,
                        "Resource not found: " + requested + QStringLiteral(" \u2014 ") + output.error().description());
    }
    // The project goes out as pretty-printed JSON inside a text member, not as nested JSON. The
    // URI is echoed as the client wrote it and not rebuilt from the path, so it matches the
    // request.
    return JSONRPC::result(
        id, JSONValue::object({{QStringLiteral("contents"),
                                JSONValue::array({JSONValue::object(
                                    {{QStringLiteral("mimeType"), "application/json"},
                                     {QStringLiteral("text"), QString::fromUtf8(output.value().json.pretty())},
                                     {QStringLiteral("uri"), requested}})})}}));
}

} // namespace

namespace MCPResources {

QString uriPrefix()
{
    return QStringLiteral("vorlen://project/");
}

QString uri(const QString& path)
{
    const QString relative = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    return uriPrefix() + QString::fromLatin1(relative.toUtf8().toPercentEncoding("!$&'()*+,/:;=@"));
}

// Gives the text that the project tool takes as its `project` argument: an absolute path, a path
// from "~", or a bare name. Nothing is returned for another prefix, for text that cannot be
// decoded and for an empty remainder.
std::optional<QString> projectText(const QString& uri)
{
    if (!uri.startsWith(uriPrefix())) {
        return std::nullopt;
    }
    // Decoding comes before the slash test below, so a slash written as "%2F" counts as one.
    std::optional<QString> text = percentDecoded(uri.mid(uriPrefix().size()));
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // A slash marks the text as a path whose leading slash uri() took off: "home/me/demo" becomes
    // "/home/me/demo". "Demo" has no slash and stays a name, and "~/demo" stays as it is.
    if (text->contains(QLatin1Char('/')) && !text->startsWith(QLatin1Char('/')) &&
        !text->startsWith(QLatin1Char('~'))) {
        text->prepend(QLatin1Char('/'));
    }
    return text;
}

// Describes one project from the tool's list, or returns nothing when its path is missing, not
// text or not a directory at this moment. With a duration of 12.34 and the project open, the
// description reads "Vorlen project · 12.3 s · open in editor".
std::optional<JSONValue> resource(const JSONValue& entry)
{
    const JSONValue* pathValue = memberOf(entry, "path");
    const std::optional<QString> path = pathValue ? pathValue->stringValue() : std::nullopt;
    if (!path || !QFileInfo(*path).isDir()) {
        return std::nullopt;
    }
    QString description = QStringLiteral("Vorlen project");
    // The test asks whether there is a number, not whether it is above zero, so a duration of 0 is
    // shown as "0.0 s".
    if (const JSONValue* duration = memberOf(entry, "duration"); duration && duration->doubleValue()) {
        description += kMiddleDot + oneDecimal(*duration->doubleValue()) + QStringLiteral(" s");
    }
    if (const JSONValue* open = memberOf(entry, "open"); open && open->boolValue().value_or(false)) {
        description += kMiddleDot + QStringLiteral("open in editor");
    }
    const JSONValue* nameValue = memberOf(entry, "name");
    // Without a text name the path stands in, so both name and title have a value.
    const QString name = nameValue && nameValue->stringValue() ? *nameValue->stringValue() : *path;
    return JSONValue::object({{QStringLiteral("description"), description},
                              {QStringLiteral("mimeType"), "application/json"},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("title"), name},
                              {QStringLiteral("uri"), uri(*path)}});
}

// The template has to match what uri() builds and projectText() reads: the same prefix, then the
// path without its first slash.
JSONValue templateList()
{
    return JSONValue::object(
        {{QStringLiteral("resourceTemplates"),
          JSONValue::array({JSONValue::object(
              {{QStringLiteral("description"),
                "Summary of the Vorlen project at the absolute path {path} (leading slash omitted)."},
               {QStringLiteral("mimeType"), "application/json"},
               {QStringLiteral("name"), "Vorlen project"},
               {QStringLiteral("uriTemplate"), "vorlen://project/{path}"}})})}});
}

// The id and the caller are taken by value because the coroutine frame must own them: the id is
// needed again after the await, when a reference to the sender's message could dangle.
QCoro::Task<JSONValue> list(JSONValue id, Caller caller)
{
    // Arguments built outside the awaiting expression: g++ 12 cannot place QStringLiteral temporaries there.
    QString tool = listTool();
    std::optional<JSONValue> arguments = listArguments();
    // Left default-constructed, so the tool gets no progress callback; the answer is the one thing
    // this request sends back.
    ToolCall::Progress quiet;
    const AgentResult<ToolOutput> output = co_await caller(std::move(tool), std::move(arguments), std::move(quiet));
    co_return listAnswer(id, output);
}

// Refuses before any tool runs when the URI is missing or names no project; otherwise one tool
// call is awaited and its outcome wrapped. Params are owned by the frame, like the id.
QCoro::Task<JSONValue> read(JSONValue id, JSONValue params, Caller caller)
{
    const std::optional<QString> requested = requestedURI(params);
    const std::optional<QString> project = requested ? projectText(*requested) : std::nullopt;
    // Past this check `requested` holds a value as well, since a project is derived only from a
    // requested URI; the dereference in the last line relies on that.
    if (!project) {
        co_return readRefusal(id, requested);
    }
    QString tool = readTool();
    std::optional<JSONValue> arguments = readArguments(*project);
    ToolCall::Progress quiet;
    const AgentResult<ToolOutput> output = co_await caller(std::move(tool), std::move(arguments), std::move(quiet));
    co_return readAnswer(id, *requested, output);
}

} // namespace MCPResources

namespace MCPPrompts {

namespace {

// An absent argument and an empty one look the same here, so callers that must tell them apart ask
// has() first.
QString entry(const MCPPrompt::Arguments& arguments, const QString& name)
{
    const auto found = arguments.find(name);
    return found == arguments.end() ? QString() : found->second;
}

bool has(const MCPPrompt::Arguments& arguments, const QString& name)
{
    return arguments.count(name) > 0;
}

// The target length of a short: the whole entry as a plain decimal number, used when it is a positive length.
double shortLength(const MCPPrompt::Arguments& arguments)
{
    constexpr double kDefaultSeconds = 45;
    // The pattern is anchored, so the whole entry must be a number: "30", ".5" and "1e2" pass,
    // while "30s", "inf" and an absent entry fall back to 45. It is static, so it is compiled
    // once.
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    const QString text = entry(arguments, QStringLiteral("length"));
    if (!decimal.match(text).hasMatch()) {
        return kDefaultSeconds;
    }
    const double value = text.toDouble();
    // The pattern lets signs and huge exponents through, so the range is checked on the value:
    // "0", "-5" and "1e999" all end up as 45.
    return std::isfinite(value) && value > 0 ? value : kDefaultSeconds;
}

QString lines(const QStringList& all)
{
    return all.join(QLatin1Char('\n'));
}

// True when the catalogue has every tool of `names`: a prompt names only tools a client can call, and a step
// about tools still to come is left out.
bool available(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!AgentToolbox::tool(QString::fromLatin1(name))) {
            return false;
        }
    }
    return true;
}

// The steps numbered from 1, one per line.
QStringList numbered(const QStringList& steps)
{
    QStringList result;
    // Numbers are given after the optional steps have been chosen, so a step left out leaves no
    // gap in the sequence.
    for (qsizetype index = 0; index < steps.size(); ++index) {
        result << QString::number(index + 1) + QStringLiteral(". ") + steps[index];
    }
    return result;
}

// Builds the step list in order and numbers it at the end. Four steps come first, the caption step
// joins only when both of its tools exist, and two more follow, so the text has seven steps or
// six.
QString polishRecording(const MCPPrompt::Arguments& arguments)
{
    const QString look = has(arguments, QStringLiteral("look"))
                             ? "aim for \"" + entry(arguments, QStringLiteral("look")) + "\""
                             : QStringLiteral("pick a tasteful look");
    QStringList steps{
        QStringLiteral("get_project to learn the duration, clips, zooms and captions; render_contact_sheet to see the "
                       "whole video."),
        QStringLiteral("find_silences (minDuration 0.8). Show me the ranges, then remove_silences with padding 0.15 "
                       "unless they cut into speech."),
        QStringLiteral("auto_zoom (intensity 1.5) when there are clicks; otherwise add_zoom on the important moments "
                       "(2\u20134 s each, focus follow)."),
        "Style: " + look +
            QStringLiteral(" \u2014 apply_style_preset or set_background (list_backgrounds for ids), set_screen "
                           "(rounded, soft shadow), set_cursor (size ~1.6, ripple clicks)."),
    };
    // This has to stay between the style step and the render step, so that the check of key
    // moments also covers the new captions.
    if (available({"transcribe", "set_caption_style"})) {
        steps << QStringLiteral("If there is speech and no captions: transcribe, then set_caption_style (style "
                                "highlight, bottom).");
    }
    steps << QStringLiteral("render_frame at 3\u20134 key moments and check the result; fix anything that looks off.")
          << QStringLiteral("Summarise what changed (old \u2192 new duration) and ask before exporting (export preset "
                            "youtube or draft).");
    // The heading, the empty string that makes a blank line and the closing note are joined
    // outside numbered(), so they carry no number.
    return lines(QStringList{"Polish " + target(arguments) + " with the Vorlen tools.", QString()} + numbered(steps) +
                 QStringList{QStringLiteral(
                     "All times are timeline seconds; every edit is one undo step (undo if a result is worse).")});
}

// Turns the arguments into a short's instructions, with the captions used for the search and for
// styling only where the tools allow. Three steps come first and two last, so there are six with
// caption styling and five without.
QString makeShort(const MCPPrompt::Arguments& arguments)
{
    // Formatted once and used in both the search step and the heading, so the two cannot name
    // different lengths.
    const QString seconds = fmt(shortLength(arguments));
    const QString about =
        has(arguments, QStringLiteral("topic")) ? " about " + entry(arguments, QStringLiteral("topic")) : QString();
    // Both caption tools are needed for the first wording, as it tells the client to transcribe
    // when there are no captions. Otherwise the search rests on the contact sheet alone.
    const QString find =
        available({"get_captions", "transcribe"})
            ? "get_project and get_captions (transcribe first if there are none) to find the most self-contained, "
              "engaging " +
                  seconds + " s" + about + ". render_contact_sheet helps to see it."
            : "get_project, then render_contact_sheet to find the most self-contained, engaging " + seconds + " s" +
                  about + ".";
    QStringList steps{
        find,
        QStringLiteral("set_in_out around that part, then trim_to_in_out. remove_silences (padding 0.12) to keep it "
                       "tight."),
        QStringLiteral("set_canvas preset \"9:16\" with fitting \"fill\"; add_zoom where the UI is small; set_camera "
                       "position \"bottom\", shape \"circle\", size 0.3 if there is a camera."),
    };
    if (available({"set_caption_style"})) {
        steps << QStringLiteral(
            "set_caption_style style \"karaoke\", position \"bottom\", fontSize 64, maxWordsPerLine 3.");
    }
    steps << QStringLiteral("Add a hook with add_text in the first 2 s (top area, y \u2248 0.08).")
          << QStringLiteral("render_frame at the start, middle and end to verify, then export preset \"social\" (9:16 "
                            "1080\u00D71920).");
    return lines(
        QStringList{"Make a vertical short (about " + seconds + " s) from " + target(arguments) + ".", QString()} +
        numbered(steps));
}

// The steps are numbered by hand because none is ever left out: all() offers this prompt only when
// the five caption tools listed for it in every() exist. A new step that uses another optional
// tool needs that tool in the list too.
QString addCaptions(const MCPPrompt::Arguments& arguments)
{
    const QString locale = has(arguments, QStringLiteral("locale"))
                               ? " with locale \"" + entry(arguments, QStringLiteral("locale")) + "\""
                               : QString();
    return lines({
        "Add captions to " + target(arguments) + ".",
        "1. transcribe" + locale + " (needs the Vorlen app for speech permission).",
        QStringLiteral("2. get_captions and fix obvious recognition mistakes with edit_caption (keep the timing)."),
        QStringLiteral("3. set_caption_style (style highlight, position bottom) and check with render_frame on a "
                       "captioned moment."),
        QStringLiteral("4. export_subtitles format srt next to the project, and tell me the path."),
    });
}

// Only the wording about captions depends on the catalogue. The chapters tool is named without a
// check because every() lists it as a requirement of this prompt.
QString youtubeChapters(const MCPPrompt::Arguments& arguments)
{
    return lines({
        "Create YouTube chapters for " + target(arguments) + ".",
        QString(available({"get_captions", "transcribe"}) ? "Use get_captions (transcribe if needed) and " : "Use ") +
            QStringLiteral("render_contact_sheet to find topic changes, add_marker at each section start with a short "
                           "note as title (first at 0), then call chapters and give me the text."),
    });
}

// The false marks the argument as not required. The name is read as Latin-1 and so has to stay
// ASCII, while the description may hold any UTF-8 text.
MCPPrompt::Argument optionalArgument(const char* name, const char* description)
{
    return {QString::fromLatin1(name), QString::fromUtf8(description), false};
}

// Text is used as it is and anything else as its compact JSON, so a client may send length as the
// number 30 or the text "30" with the same effect.
QString argumentText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text ? *text : QString::fromUtf8(value.compact());
}

// Every prompt, whether or not the catalogue has the tools it needs.
std::vector<MCPPrompt> every()
{
    // Each entry gives name, title, description, arguments, text builder and required tools, in
    // that order. Empty tools mean the prompt is offered whatever the catalogue holds; its builder
    // then has to check for optional tools itself.
    return {
        {QStringLiteral("polish-recording"),
         QStringLiteral("Polish a screen recording"),
         QStringLiteral("Turn a raw screen recording into a clean, watchable video: tighten pauses, add zooms, style "
                        "it and verify visually."),
         {optionalArgument("project", "Project path or name (optional)"),
          optionalArgument("look", "Desired look, e.g. \"clean light\", \"dark minimal\" (optional)")},
         polishRecording,
         {}},
        {QStringLiteral("make-short"),
         QStringLiteral("Make a vertical short"),
         QStringLiteral("Cut a 9:16 short (Reels / Shorts / TikTok) from the best part of a recording."),
         {optionalArgument("project", "Project path or name (optional)"),
          optionalArgument("length", "Target length in seconds (default 45)"),
          optionalArgument("topic", "What the short should be about (optional)")},
         makeShort,
         {}},
        {QStringLiteral("add-captions"),
         QStringLiteral("Caption a video"),
         QStringLiteral("Transcribe, clean up and style captions, and export SRT."),
         {optionalArgument("project", "Project path or name (optional)"),
          optionalArgument("locale", "Language, e.g. en-US, tr-TR (optional)")},
         addCaptions,
         {QStringLiteral("transcribe"), QStringLiteral("get_captions"), QStringLiteral("edit_caption"),
          QStringLiteral("set_caption_style"), QStringLiteral("export_subtitles")}},
        {QStringLiteral("youtube-chapters"),
         QStringLiteral("YouTube chapters"),
         QStringLiteral("Mark the sections of a video and produce YouTube chapter text."),
         {optionalArgument("project", "Project path or name (optional)")},
         youtubeChapters,
         {QStringLiteral("chapters")}},
    };
}

} // namespace

const std::vector<MCPPrompt>& all()
{
    // The filter runs once, on first use, so a change in the toolbox after that does not alter the
    // offer. It also keeps the elements in place, which get() relies on when it holds a pointer to
    // one.
    static const std::vector<MCPPrompt> prompts = [] {
        std::vector<MCPPrompt> offered;
        for (MCPPrompt& prompt : every()) {
            // all_of is true for an empty range, so a prompt without required tools passes.
            if (std::all_of(prompt.tools.begin(), prompt.tools.end(),
                            [](const QString& tool) { return AgentToolbox::tool(tool).has_value(); })) {
                // Moving out of the loop variable is fine because every() returns a fresh vector
                // that is discarded after the loop.
                offered.push_back(std::move(prompt));
            }
        }
        return offered;
    }();
    return prompts;
}

// Names the project in the middle of a sentence, so the text has no capital or full stop of its
// own. An empty project counts as none. For "Demo" it gives: the Vorlen project "Demo" (pass
// project: "Demo" to every tool).
QString target(const MCPPrompt::Arguments& arguments)
{
    const QString project = entry(arguments, QStringLiteral("project"));
    if (project.isEmpty()) {
        return QStringLiteral("the current Vorlen project (omit `project` to use the frontmost editor / latest "
                              "project)");
    }
    return "the Vorlen project \"" + project + "\" (pass project: \"" + project + "\" to every tool)";
}

// Publishes metadata only; the prompt text is not built until get() is called with the arguments.
JSONValue list()
{
    JSONValue::Array prompts;
    for (const MCPPrompt& prompt : all()) {
        JSONValue::Array arguments;
        for (const MCPPrompt::Argument& argument : prompt.arguments) {
            arguments.push_back(JSONValue::object({{QStringLiteral("description"), argument.description},
                                                   {QStringLiteral("name"), argument.name},
                                                   {QStringLiteral("required"), argument.required}}));
        }
        prompts.push_back(JSONValue::object({{QStringLiteral("arguments"), JSONValue(std::move(arguments))},
                                             {QStringLiteral("description"), prompt.description},
                                             {QStringLiteral("name"), prompt.name},
                                             {QStringLiteral("title"), prompt.title}}));
    }
    return JSONValue::object({{QStringLiteral("prompts"), JSONValue(std::move(prompts))}});
}

// Looks the prompt up among those offered, turns the given arguments into text, checks the
// required ones and then builds the message. Each refusal uses the invalid-params code, and a
// prompt withheld by all() is answered as unknown.
JSONValue get(const JSONValue& id, const JSONValue& params)
{
    const JSONValue* nameValue = memberOf(params, "name");
    const std::optional<QString> name = nameValue ? nameValue->stringValue() : std::nullopt;
    if (!name) {
        return JSONRPC::error(id, JSONRPC::invalidParams, QStringLiteral("Invalid params: prompts/get needs a `name`"));
    }
    const MCPPrompt* prompt = nullptr;
    QStringList names;
    // The loop goes on after a match because it also gathers the names for the error below, which
    // must list them in full.
    for (const MCPPrompt& candidate : all()) {
        names.append(candidate.name);
        if (candidate.name == *name) {
            prompt = &candidate;
        }
    }
    if (!prompt) {
        return JSONRPC::error(id, JSONRPC::invalidParams,
                              "Unknown prompt: " + *name + ". Available: " + names.join(QStringLiteral(", ")));
    }
    MCPPrompt::Arguments arguments;
    // Arguments that are not an object are treated as absent, not refused. Names the prompt does
    // not declare are copied too, and no error is raised for them.
    if (const JSONValue* given = memberOf(params, "arguments"); given && given->objectValue()) {
        for (const auto& [key, value] : *given->objectValue()) {
            arguments[key] = argumentText(value);
        }
    }
    for (const MCPPrompt::Argument& argument : prompt->arguments) {
        // An empty text counts as missing, since entry() returns the same for both.
        if (argument.required && entry(arguments, argument.name).isEmpty()) {
            return JSONRPC::error(id, JSONRPC::invalidParams, "Missing required prompt argument: " + argument.name);
        }
    }
    // The whole prompt goes out as a single text message in the user's role.
    return JSONRPC::result(
        id, JSONValue::object(
                {{QStringLiteral("description"), prompt->description},
                 {QStringLiteral("messages"),
                  JSONValue::array({JSONValue::object(
                      {{QStringLiteral("content"), JSONValue::object({{QStringLiteral("text"), prompt->text(arguments)},
                                                                      {QStringLiteral("type"), "text"}})},
                       {QStringLiteral("role"), "user"}})})}}));
}

} // namespace MCPPrompts

} // namespace vorlen
