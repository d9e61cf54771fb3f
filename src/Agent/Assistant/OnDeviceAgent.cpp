/*
 * Ties the assistant to a model server on the user's own computer and cuts the tool catalogue down
 * to what that model is offered. The first half reads the address from the settings, accepts it
 * only for a loopback host and lists the server's models; probe() keeps the verdict and the first
 * model name in one process-wide state, which availability() and localClient() read without
 * sending a request. The second half joins a curated table with the catalogue's schemas into
 * compact tools, and modelTools() turns those into LLMClient::Tool. The same compact list is then
 * used to check the names and arguments of a call and to drop sentences that point to something
 * not on offer.
 */
#include "Agent/Assistant/OnDeviceAgent.h"

#include "Agent/Framework/AgentToolbox.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Network/Loopback.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vorlen::OnDeviceAgent {

namespace {

// Applies to each request and restarts whenever bytes move. A listing that tries https and then
// plain http can therefore wait about 6 s on a silent server.
constexpr int kProbeTimeoutMs = 3000;
constexpr qsizetype kMaxDescription = 140;
constexpr qsizetype kMaxEnumChoices = 16;

const QString kAvailableDetail = QStringLiteral("Local model · on this computer, offline");

// Written by probe() alone. `last` stays empty until a probe with a usable address has finished.
// No lock guards it, so the functions that touch it must run on one thread.
struct OnDeviceProbeState {
    std::optional<Availability> last;
    QString probedModel; // the server's first model, used when none is configured
};

OnDeviceProbeState& onDeviceProbeState()
{
    static OnDeviceProbeState state;
    return state;
}

QString onDeviceTrimmed(const QString& text)
{
    return text.trimmed();
}

// The configured address, or the sentence that says why it cannot be used.
Result<QUrl, QString> onDeviceConfiguredURL()
{
    const QString text = onDeviceTrimmed(Prefs::value(Prefs::agentLocalBaseURL));
    // Strict parsing rejects a malformed address instead of repairing it. "localhost:8080" is
    // refused as well: it parses as scheme "localhost" with path "8080" and has no host.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return QStringLiteral("Set the address of a model server on this computer (llama-server, Ollama…) to use "
                              "the offline model.");
    }
    // serverModels() and localClient() both take their URL from here, so this test is what keeps
    // their requests on this computer. It comes after the syntax test so that a missing address
    // gets the sentence on how to set one.
    if (!Loopback::isLoopbackURL(url)) {
        return QStringLiteral("The offline model must run on this computer: its address has to be localhost, "
                              "127.0.0.1 or [::1], so nothing leaves your computer.");
    }
    return url;
}

// The coroutine may resume from inside the reply's own finished signal; deleting the reply at once
// would destroy an object that is still emitting, so it is left to the event loop.
struct OnDeviceReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// What a GET brought back: the HTTP status (none when no HTTP reply came: no connection, time-out, a failed
// handshake) and the body.
struct OnDeviceAnswer {
    std::optional<int> status;
    QByteArray body;
};

// `network` is held by reference and must outlive the task, as it does in the frame of
// serverModels(). `url` is taken by value because the coroutine still needs it after the caller's
// expression has ended.
QCoro::Task<OnDeviceAnswer> onDeviceGet(QNetworkAccessManager& network, QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kProbeTimeoutMs);
    // A 3xx comes back as its own status. Following it would let a loopback server send the
    // request on to another host, past the check on the address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply, OnDeviceReplyDeleter> reply(network.get(request));
    // A reply that has already finished does not emit the signal again, and awaiting it would
    // never resume.
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    // The status decides, not the reply's error: Qt reports a 404 as an error too, yet it proves
    // that something answered in HTTP, which serverModels() has to tell apart from silence.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // Nothing to read: a reply that failed this way is closed.
        co_return OnDeviceAnswer{};
    }
    co_return OnDeviceAnswer{status.toInt(), reply->readAll()};
}

// The schema description cut to its first sentence and to 140 characters.
QString onDeviceShortDescription(const QString& description)
{
    QString text = description;
    // The stop must be followed by a space, so "1.5" does not end a sentence, and text whose only
    // stop is its last character stays as it is.
    if (const qsizetype stop = text.indexOf(QLatin1String(". ")); stop >= 0) {
        text = text.left(stop) + QLatin1Char('.');
    }
    // Lengths are in UTF-16 units, as QString counts them: a sentence of 200 becomes 139 and the
    // ellipsis, 140 in all.
    if (text.size() > kMaxDescription) {
        text = text.left(kMaxDescription - 1) + QStringLiteral("…");
    }
    return text;
}

} // namespace

// The address is read again on every call, so clearing it shows at once even after a good probe.
// The remembered verdict dates from the last probe; run probe() again after changing the address
// or the model.
Availability availability()
{
    const Result<QUrl, QString> url = onDeviceConfiguredURL();
    if (!url) {
        return {false, url.error()};
    }
    if (const std::optional<Availability>& last = onDeviceProbeState().last) {
        return *last;
    }
    return {false, QStringLiteral("The offline model has not been checked yet.")};
}

// Gives the ids in the server's order, or a sentence for the user. An empty list is a success: the
// server answered with a 2xx but its body held no readable ids, and probe() still counts that as
// available.
QCoro::Task<Result<QStringList, QString>> serverModels()
{
    const Result<QUrl, QString> url = onDeviceConfiguredURL();
    if (!url) {
        co_return url.error();
    }
    QUrl models = url.value();
    QString path = models.path();
    // Trailing slashes go first so that exactly one precedes "models": "/v1/" and "/v1" both give
    // "/v1/models", and an address without a path gives "/models".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    models.setPath(path + QStringLiteral("/models"));
    // A manager of the listing's own: its connection thread ends with it. A manager kept until the process ends
    // closes its https connections after Qt's TLS layer is gone, which warns (Qt 6.4).
    QNetworkAccessManager network;
    const OnDeviceAnswer answer = co_await onDeviceGet(network, models);
    // A name and password written into the address are left out of the text shown to the user.
    const QString shown = url->toString(QUrl::RemoveUserInfo);
    if (!answer.status || *answer.status < 200 || *answer.status > 299) {
        // Only when no HTTP reply came at all: an https server that answers 500 has already shown
        // that it speaks https, so a second request would tell nothing new.
        if (!answer.status && models.scheme() == QLatin1String("https")) {
            // A server that speaks plain http cannot answer the encrypted greeting; over loopback, asking it in
            // plain http leaks nothing and tells the user what to write instead.
            QUrl plain = models;
            plain.setScheme(QStringLiteral("http"));
            // Any status counts here, even 404, since the question is only whether the server
            // speaks plain http.
            if ((co_await onDeviceGet(network, plain)).status) {
                co_return QStringLiteral(
                    "The model server at %1 speaks plain http, not https: start its address with http://.")
                    .arg(shown);
            }
        }
        co_return QStringLiteral("The model server at %1 is not answering.").arg(shown);
    }
    QStringList ids;
    // A body that is not JSON is not an error; it leaves the list empty.
    if (Result<JSONValue> parsed = JSONValue::parse(answer.body)) {
        const JSONValue* data = (*parsed)[QStringLiteral("data")];
        // Ollama's own listing says "models"; the compatible one says "data".
        if (data == nullptr || data->arrayValue() == nullptr) {
            data = (*parsed)[QStringLiteral("models")];
        }
        if (data != nullptr && data->arrayValue() != nullptr) {
            for (const JSONValue& entry : *data->arrayValue()) {
                const JSONValue* id = entry[QStringLiteral("id")];
                if (id != nullptr && id->stringValue()) {
                    ids.append(*id->stringValue());
                }
            }
        }
    }
    co_return ids;
}

// Lists the models and turns the outcome into a verdict, a failed listing included. The state is
// updated before the result is returned, so availability() and localClient() already agree with it
// when the caller resumes.
QCoro::Task<Availability> probe()
{
    const Result<QStringList, QString> ids = co_await serverModels();
    // Checked again after the wait, because the setting may have changed while the listing ran.
    if (!onDeviceConfiguredURL()) {
        // Not kept: the address alone says it, and availability() reads it from the settings.
        co_return Availability{false, ids ? QString() : ids.error()};
    }
    Availability result{false, ids ? QString() : ids.error()};
    if (ids) {
        const QString wanted = Prefs::value(Prefs::agentLocalModel);
        // Stored before the configured name is checked, so it is set even when that name is
        // refused. A failed listing does not reach this line and leaves the earlier name in place.
        onDeviceProbeState().probedModel = ids->isEmpty() ? QString() : ids->first();
        // The match is exact: with "llama3" configured and only "llama3:latest" listed, the
        // verdict is negative. With no name configured, or with an empty listing, there is nothing
        // to compare and the server counts as available.
        if (!wanted.isEmpty() && !ids->isEmpty() && !ids->contains(wanted)) {
            result.detail = QStringLiteral("The model server has no model named %1.").arg(wanted);
        } else {
            result = {true, kAvailableDetail};
        }
    }
    onDeviceProbeState().last = result;
    co_return result;
}

// None only when the address cannot be used; whether the server answers is not checked. The client
// gets no key, so its requests carry no key headers. Without a configured model the name comes
// from the last successful listing and is empty before one, so probe() has to run first.
std::optional<LLMClient> localClient()
{
    const Result<QUrl, QString> url = onDeviceConfiguredURL();
    if (!url) {
        return std::nullopt;
    }
    QString model = Prefs::value(Prefs::agentLocalModel);
    if (model.isEmpty()) {
        model = onDeviceProbeState().probedModel;
    }
    return LLMClient(url.value(), model);
}

// The hand-written offer; each entry holds the name, description, options, hints by option and
// choices by option, in that order. Names and options must match the catalogue's spelling exactly,
// because compactTools() silently skips what it does not find there.
const std::vector<Curated>& toolset()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const std::vector<Curated> entries = [] {
        const auto s = [](const char* text) { return QString::fromUtf8(text); };
        std::vector<Curated> list;
        list.push_back({s("cut_range"),
                        s("Removes the part of the video between start and end (seconds). Only when the user asks "
                          "to cut, delete or remove a part."),
                        {s("start"), s("end")},
                        {},
                        {}});
        list.push_back({s("remove_silences"), s("Removes the pauses where nobody speaks."), {}, {}, {}});
        list.push_back({s("split_at"),
                        s("Splits the clip in two at a time in seconds; nothing is removed."),
                        {s("time")},
                        {},
                        {}});
        // A range in a hint is only told to the model: modelTools() writes no minimum or maximum,
        // and nothing here checks the value that comes back.
        list.push_back({s("add_zoom"),
                        s("Zooms in on the screen from start to end seconds."),
                        {s("start"), s("end"), s("scale")},
                        {{s("scale"), s("How much to zoom in, 1.2 to 3 (1.5 is typical)")}},
                        {}});
        list.push_back(
            {s("auto_zoom"),
             s("Turns automatic zooms on every click on or off, and sets how the camera moves."),
             {s("enabled"), s("motion"), s("keepZoomedIn")},
             {{s("motion"), s("stable = calm and easy to read, fluid = smooth and floating, bouncy = energetic")},
              {s("keepZoomedIn"), s("true = stay zoomed in between nearby clicks")}},
             {}});
        // The hint maps the user's words to a value ("Reels" to 9:16), while the choices become
        // the enum the model has to pick from.
        list.push_back({s("set_canvas"),
                        s("Changes the video's shape (aspect ratio) without removing anything."),
                        {s("preset")},
                        {{s("preset"), s("9:16 = vertical for TikTok, Reels, YouTube Shorts and stories; 16:9 = "
                                         "YouTube / landscape; 1:1 = square; 4:5 = Instagram post")}},
                        {{s("preset"), {s("9:16"), s("16:9"), s("1:1"), s("4:5"), s("4:3")}}}});
        // The 18 gradient names exceed kMaxEnumChoices but still reach the model, because that
        // limit applies only to enums taken from a schema.
        list.push_back(
            {s("set_background"),
             s("Changes the background behind the screen recording."),
             {s("kind"), s("gradient"), s("color"), s("padding")},
             {{s("kind"), s("gradient, color (a solid #RRGGBB color), wallpaper or none (transparent)")},
              {s("gradient"), s("violet or monterey = purple, ocean or bigsur = blue, sunset or ventura or peach = "
                                "orange, flamingo or candy = pink, lime or mint or sonoma = green, aurora = teal, "
                                "midnight or royal = dark, graphite = gray")},
              {s("color"), s("Solid color as #RRGGBB")},
              {s("padding"), s("Space around the screen, 0 to 0.3")}},
             {{s("kind"), {s("gradient"), s("color"), s("wallpaper"), s("none")}},
              {s("gradient"),
               {s("bigsur"), s("monterey"), s("ventura"), s("sonoma"), s("sequoia"), s("ocean"), s("sunset"),
                s("aurora"), s("midnight"), s("peach"), s("lime"), s("graphite"), s("violet"), s("flamingo"), s("mint"),
                s("dusk"), s("royal"), s("candy")}}}});
        // Options with neither hint nor choices, such as position and shape, take their
        // description and enum from the catalogue's schema.
        list.push_back({s("set_camera"),
                        s("Shows or hides the webcam bubble and sets where it sits, its shape and size."),
                        {s("show"), s("position"), s("shape"), s("size")},
                        {{s("size"), s("Width as a share of the video width, 0.1 to 0.4")}},
                        {}});
        list.push_back(
            {s("transcribe"), s("Creates captions (subtitles) from what is said in the video."), {}, {}, {}});
        list.push_back({s("set_caption_style"), s("Changes how captions look."), {s("style")}, {}, {}});
        list.push_back({s("add_text"),
                        s("Shows a text title on the video from start to end seconds."),
                        {s("text"), s("start"), s("end")},
                        {},
                        {}});
        list.push_back({s("add_music"),
                        s("Adds background music that loops under the whole video."),
                        {s("genre"), s("track")},
                        {{s("track"), s("1, 2 or 3")}},
                        {}});
        list.push_back({s("add_sound_effect"),
                        s("Adds a short sound effect at a time in seconds."),
                        {s("effect"), s("at")},
                        {},
                        {}});
        list.push_back({s("set_audio"),
                        s("Audio mix: ducking lowers the music while someone speaks, enhance removes background "
                          "noise from the microphone, volumes are 0 to 1."),
                        {s("ducking"), s("enhance"), s("systemVolume"), s("micVolume")},
                        {},
                        {}});
        list.push_back({s("undo"), s("Undoes the last edit."), {}, {}, {}});
        return list;
    }();
    return entries;
}

// Depends on its arguments alone. Tools keep the order of `entries`, and an entry whose schema is
// missing or lacks a "properties" object is dropped.
std::vector<CompactTool> compactTools(const std::vector<Curated>& entries, const std::map<QString, JSONValue>& schemas)
{
    std::vector<CompactTool> tools;
    for (const Curated& entry : entries) {
        const auto found = schemas.find(entry.name);
        if (found == schemas.end()) {
            continue;
        }
        const JSONValue& schema = found->second;
        const JSONValue* properties = schema[QStringLiteral("properties")];
        // An empty "properties" object passes, which lets a tool without arguments, such as undo,
        // stay in the offer.
        if (schema.objectValue() == nullptr || schema.objectValue()->empty() || properties == nullptr ||
            properties->objectValue() == nullptr) {
            continue;
        }
        QStringList required;
        if (const JSONValue* list = schema[QStringLiteral("required")]; list && list->arrayValue()) {
            for (const JSONValue& name : *list->arrayValue()) {
                if (name.stringValue()) {
                    required.append(*name.stringValue());
                }
            }
        }
        CompactTool tool{entry.name, entry.description, {}};
        // The loop follows the curated options, not the schema, so an argument left out of the
        // table never reaches the model. One that the schema requires must therefore be listed in
        // the entry to be asked for.
        for (const QString& option : entry.options) {
            const JSONValue* argument = (*properties)[option];
            if (argument == nullptr || argument->objectValue() == nullptr || argument->objectValue()->empty()) {
                continue;
            }
            const JSONValue* type = (*argument)[QStringLiteral("type")];
            const std::optional<QString> typeName = type ? type->stringValue() : std::nullopt;
            static const QStringList kSimpleTypes{QStringLiteral("string"), QStringLiteral("number"),
                                                  QStringLiteral("integer"), QStringLiteral("boolean")};
            // Only a single simple type name is taken. Objects, arrays and a "type" that is itself
            // a list of names lose the argument, not the whole tool.
            if (!typeName || !kSimpleTypes.contains(*typeName)) {
                continue;
            }
            CompactProperty property{option, *typeName, std::nullopt, QString(), required.contains(option)};
            // Curated choices replace the schema's enum entirely and are not limited in number.
            if (const auto curated = entry.choices.find(option); curated != entry.choices.end()) {
                property.choices = curated->second;
            } else if (const JSONValue* values = (*argument)[QStringLiteral("enum")]; values && values->arrayValue()) {
                QStringList strings;
                for (const JSONValue& value : *values->arrayValue()) {
                    if (value.stringValue()) {
                        strings.append(*value.stringValue());
                    }
                }
                // A longer enum is left out whole, not cut: 17 values give a plain argument
                // without choices, whereas the first 16 alone would present a valid value as
                // forbidden.
                if (!strings.isEmpty() && strings.size() <= kMaxEnumChoices) {
                    property.choices = strings;
                }
            }
            // A hint is used in full; only the schema's own description is shortened. An empty
            // hint counts as none.
            if (const auto hint = entry.hints.find(option); hint != entry.hints.end() && !hint->second.isEmpty()) {
                property.description = hint->second;
            } else if (const JSONValue* text = (*argument)[QStringLiteral("description")];
                       text && text->stringValue()) {
                property.description = onDeviceShortDescription(*text->stringValue());
            }
            tool.properties.push_back(std::move(property));
        }
        tools.push_back(std::move(tool));
    }
    return tools;
}

// Asks the catalogue for every schema on each call and keeps nothing between calls.
std::vector<CompactTool> compactTools()
{
    std::map<QString, JSONValue> schemas;
    for (const auto& [name, tool] : AgentToolbox::byName()) {
        schemas.emplace(name, tool.inputSchema());
    }
    return compactTools(toolset(), schemas);
}

bool offers(const std::vector<CompactTool>& offered, const QString& name)
{
    return std::any_of(offered.begin(), offered.end(), [&](const CompactTool& tool) { return tool.name == name; });
}

// Gives the first argument name that was not offered. None does not mean the call is valid: an
// unknown tool and arguments that are not a JSON object give none too, so those need their own
// check, offers() for the tool. If split_at offers only "time", then {"time": 4, "track": 1} gives
// "track", and {"time": 4, "track": null} gives none. "project" passes although no curated entry
// lists it.
std::optional<QString> unofferedArgument(const std::vector<CompactTool>& offered, const QString& name,
                                         const QString& json)
{
    const auto tool =
        std::find_if(offered.begin(), offered.end(), [&](const CompactTool& entry) { return entry.name == name; });
    const Result<JSONValue> parsed = JSONValue::parse(json);
    if (tool == offered.end() || !parsed || parsed->objectValue() == nullptr) {
        return std::nullopt;
    }
    for (const auto& member : *parsed->objectValue()) {
        const QString& key = member.first;
        // A null is no value: the catalogue reads it as absent.
        const bool isOffered = key == QLatin1String("project") || member.second.isNull() ||
                               std::any_of(tool->properties.begin(), tool->properties.end(),
                                           [&](const CompactProperty& property) { return property.name == key; });
        if (!isOffered) {
            return key;
        }
    }
    return std::nullopt;
}

// Drops the sentences of `text` that name a tool outside the offer or an argument hidden from the
// model, so that it is not sent after something it cannot call. The first sentence stays whatever
// it names.
QString withinOffer(const QString& text, const QString& toolName, const std::vector<CompactTool>& offered)
{
    const auto found =
        std::find_if(offered.begin(), offered.end(), [&](const CompactTool& tool) { return tool.name == toolName; });
    const auto isOfferedArgument = [&](const QString& name) {
        return found != offered.end() &&
               std::any_of(found->properties.begin(), found->properties.end(),
                           [&](const CompactProperty& property) { return property.name == name; });
    };
    const std::map<QString, AgentTool>& catalogue = AgentToolbox::byName();
    const auto called = catalogue.find(toolName);
    // Hidden means that the catalogue's version of the called tool has the argument but the
    // compact one does not. For a tool the catalogue does not know, nothing is hidden.
    const auto isHiddenArgument = [&](const QString& name) {
        if (called == catalogue.end() || isOfferedArgument(name)) {
            return false;
        }
        return std::any_of(called->second.properties.begin(), called->second.properties.end(),
                           [&](const AgentTool::Property& property) { return property.first == name; });
    };
    // Plain words such as "export" or "undo" are tool names too; only the names with an underscore are taken as
    // pointers to a tool.
    const auto pointsElsewhere = [&](const QString& sentence) {
        // The underscore belongs to a word, so "split_at," yields "split_at" and not two halves.
        static const QRegularExpression kWord(QStringLiteral("[A-Za-z0-9_]+"));
        for (auto match = kWord.globalMatch(sentence); match.hasNext();) {
            const QRegularExpressionMatch word = match.next();
            const QString name = word.captured();
            if (name.contains(QLatin1Char('_')) && catalogue.contains(name) && !offers(offered, name)) {
                return true;
            }
            const qsizetype after = word.capturedEnd();
            // An argument counts as mentioned only with a colon directly after it, as in "scale:
            // 2"; the bare word in prose passes. The bounds test comes first because a word may
            // end the sentence, where there is no next character to read.
            if (after < sentence.size() && sentence.at(after) == QLatin1Char(':') && isHiddenArgument(name)) {
                return true;
            }
        }
        return false;
    };
    QString kept;
    qsizetype start = 0;
    bool first = true;
    while (start < text.size()) {
        const qsizetype stop = text.indexOf(QLatin1String(". "), start);
        // Each piece keeps its own ". ", so the kept ones join up without repair. "Done. Next
        // step." splits at 6 into "Done. " and "Next step."; the last piece finds no separator and
        // runs to the end.
        const qsizetype end = stop < 0 ? text.size() : stop + 2;
        const QString sentence = text.mid(start, end - start);
        if (first || !pointsElsewhere(sentence)) {
            kept += sentence;
        }
        first = false;
        start = end;
    }
    // When the last sentence was dropped, the one before it still carries its separating space.
    while (kept.endsWith(QLatin1Char(' '))) {
        kept.chop(1);
    }
    return kept;
}

// Writes each compact tool as a JSON Schema object, the form LLMClient::Tool takes. Tools keep
// their order.
std::vector<LLMClient::Tool> modelTools(const std::vector<CompactTool>& tools)
{
    std::vector<LLMClient::Tool> result;
    for (const CompactTool& tool : tools) {
        JSONValue::Object properties;
        JSONValue::Array required;
        for (const CompactProperty& property : tool.properties) {
            JSONValue::Object schema{{QStringLiteral("type"), property.type}};
            if (!property.description.isEmpty()) {
                schema[QStringLiteral("description")] = property.description;
            }
            if (property.choices) {
                JSONValue::Array values;
                for (const QString& choice : *property.choices) {
                    values.push_back(choice);
                }
                // A choice is always a string, whatever the argument's own type.
                schema[QStringLiteral("type")] = QStringLiteral("string");
                schema[QStringLiteral("enum")] = JSONValue(std::move(values));
            }
            properties[property.name] = JSONValue(std::move(schema));
            if (property.required) {
                required.push_back(property.name);
            }
        }
        // "properties" is present even when empty, for tools without arguments.
        // "additionalProperties": false tells the model that the list is complete;
        // unofferedArgument() tests the call that comes back against the same list.
        JSONValue::Object parameters{{QStringLiteral("type"), QStringLiteral("object")},
                                     {QStringLiteral("properties"), JSONValue(std::move(properties))},
                                     {QStringLiteral("additionalProperties"), false}};
        // Left out when empty, since some drafts of JSON Schema do not accept an empty "required"
        // array.
        if (!required.empty()) {
            parameters[QStringLiteral("required")] = JSONValue(std::move(required));
        }
        result.emplace_back(tool.name, tool.description, parameters);
    }
    return result;
}

} // namespace vorlen::OnDeviceAgent
