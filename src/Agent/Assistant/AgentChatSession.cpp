#include "Agent/Assistant/AgentChatSession.h"

#include "Agent/Assistant/OnDeviceAgent.h"
#include "Agent/Assistant/OnDeviceConversation.h"
#include "Agent/Assistant/TurnCancel.h"
#include "Agent/Context/AppAgentHost.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Core/Settings/Prefs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vorlen {

struct AgentChatSession::Turn {
    std::shared_ptr<TurnCancel> cancel = std::make_shared<TurnCancel>();
    std::shared_ptr<bool> alive;
    QString request;
    // Seconds the offline model's removals took out of the timeline so far in this turn.
    double removedSeconds = 0;
};

namespace {

const QString kCloudPrompt = QStringLiteral(
    "You are Vorlen's built-in editing agent inside a desktop screen-recording editor. You edit the user's open "
    "project by calling tools; every edit shows up live in the editor and can be undone. Times are seconds on the "
    "edited timeline. Prefer few, precise edits. Call get_project before structural edits; use render_frame to "
    "check a look when it matters. When done, answer in one or two short sentences in the user's language.\n");

const QString kOnDevicePrompt = QStringLiteral(
    "You edit the user's screen recording in the Vorlen video editor by calling tools. Times are seconds on the "
    "timeline. Use as few tool calls as needed, then answer in one short sentence in the user's language. Rules: "
    "never cut, delete or remove parts unless the user asks to remove something. If a tool answers ERROR, fix the "
    "arguments and call it again, or tell the user what failed. Never claim an edit you did not make. ");

const QString kSkippedRemoval = QStringLiteral(" — skipped: the request doesn't ask to remove anything");
const QString kRefusedRemoval = QStringLiteral("ERROR: The user did not ask to remove any part of the video, so "
                                               "nothing was cut. Do not cut; do only what was asked.");
const QString kSkippedLargeRemoval = QStringLiteral(" — skipped: the request doesn't ask to remove most of the video");
const QString kSkippedUnoffered = QStringLiteral(" — skipped: not one of the offline model's tools");

// Arguments that name files the tools read or write.
const QStringList kPathArguments{QStringLiteral("path"), QStringLiteral("folder"), QStringLiteral("image")};

QString chatSessionCount(std::size_t count)
{
    return QString::number(qulonglong(count));
}

// The path with its longest existing ancestor resolved through symbolic links.
QString chatSessionResolved(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            existing = QStringLiteral("/");
            break;
        }
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool chatSessionIsInside(const QString& path, const QString& root)
{
    const QString resolvedRoot = chatSessionResolved(root);
    return path == resolvedRoot || path.startsWith(resolvedRoot + QLatin1Char('/'));
}

// True when `phrase` occurs in `text` with no letter or digit right before or after it.
bool chatSessionHasWords(const QString& text, const QString& phrase)
{
    for (qsizetype at = text.indexOf(phrase); at >= 0; at = text.indexOf(phrase, at + 1)) {
        const qsizetype end = at + phrase.size();
        const bool startsWord = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool endsWord = end == text.size() || !text.at(end).isLetterOrNumber();
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

bool chatSessionHasAnyWords(const QString& request, const QStringList& phrases)
{
    // QString::toLower is the locale-independent mapping: "I" becomes "i", never the dotless one.
    const QString lowered = request.toLower();
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const QString& phrase) { return chatSessionHasWords(lowered, phrase.trimmed()); });
}

std::optional<double> chatSessionNumber(const JSONValue& object, const QString& key)
{
    const JSONValue* member = object[key];
    return member ? member->doubleValue() : std::nullopt;
}

QString chatSessionSeconds(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

QString chatSessionFirstGraphemes(const QString& text, qsizetype count, bool& cut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        ++seen;
        if (seen == count) {
            const qsizetype end = finder.position();
            cut = end < text.size();
            return text.left(end);
        }
    }
    cut = false;
    return text;
}

} // namespace

AgentChatSession::AgentChatSession(QString projectURL, QObject* parent)
    : QObject(parent), projectURL_(std::move(projectURL))
{
}

AgentChatSession::~AgentChatSession()
{
    *alive_ = false;
    if (turn_) {
        turn_->cancel->cancel();
    }
}

void AgentChatSession::append(Entry::Kind kind, const QString& text, const QString& toolName, bool ok)
{
    entries_.push_back({QUuid::createUuid(), kind, text, toolName, ok});
    emit entriesChanged();
}

void AgentChatSession::setBusy(bool busy)
{
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged(busy);
    }
}

bool AgentChatSession::isCurrent(const std::shared_ptr<Turn>& turn) const
{
    return turn && *turn->alive && turn_ == turn;
}

std::shared_ptr<AgentChatSession::Turn> AgentChatSession::beginTurn(const QString& request)
{
    failedRequest_.reset();
    append(Entry::Kind::user, request);
    auto turn = std::make_shared<Turn>();
    turn->alive = alive_;
    turn->request = request;
    turn_ = turn;
    setBusy(true);
    return turn;
}

void AgentChatSession::endTurn(const std::shared_ptr<Turn>& turn)
{
    if (isCurrent(turn)) {
        setBusy(false);
    }
}

void AgentChatSession::send(const QString& text, const LLMClient& client)
{
    const QString request = text.trimmed();
    if (request.isEmpty() || busy_) {
        return;
    }
    std::shared_ptr<Turn> turn = beginTurn(request);
    if (history_.empty()) {
        history_.push_back(LLMClient::Message::system(systemPrompt()));
    }
    closeUnansweredToolCalls(history_);
    // The same request again after it got no answer is asked once in the conversation, not twice.
    if (!isUnansweredRequest(history_, request)) {
        history_.push_back(LLMClient::Message::user(request));
    }
    // Runs until its first request is in flight, then on the event loop; it ends itself.
    cloudTurn(std::move(turn), client);
}

void AgentChatSession::sendOnDevice(const QString& text)
{
    const QString request = text.trimmed();
    if (request.isEmpty() || busy_) {
        return;
    }
    onDeviceRequest_ = request;
    onDeviceTurn(beginTurn(request), request);
}

void AgentChatSession::stop()
{
    if (turn_) {
        turn_->cancel->cancel();
    }
    setBusy(false);
}

void AgentChatSession::reset()
{
    std::shared_ptr<Turn> old = std::exchange(turn_, nullptr);
    if (old) {
        old->cancel->cancel();
    }
    entries_.clear();
    failedRequest_.reset();
    history_.clear();
    onDevice_.reset();
    onDeviceTurn_.reset();
    emit entriesChanged();
    setBusy(false);
}

QCoro::Task<void> AgentChatSession::cloudTurn(std::shared_ptr<Turn> turn, LLMClient client)
{
    const std::vector<LLMClient::Tool> tools = llmTools();
    if (maxSteps <= 0) {
        append(Entry::Kind::error, QStringLiteral("Stopped after %1 steps.").arg(maxSteps));
        endTurn(turn);
        co_return;
    }
    for (int step = 1;; ++step) {
        if (turn->cancel->isCancelled()) {
            break;
        }
        Result<LLMClient::Message, LLMClient::Failure> reply =
            co_await client.complete(history_, tools, 0.2, turn->cancel);
        // The session may be gone: nothing of it is touched then.
        if (!*turn->alive) {
            co_return;
        }
        if (!isCurrent(turn)) {
            break;
        }
        if (!reply) {
            failedRequest_ = turn->request;
            append(Entry::Kind::error, reply.error().description());
            break;
        }
        const LLMClient::Message message = reply.value();
        history_.push_back({QStringLiteral("assistant"), message.content, message.tool_calls, {}, {}});
        const bool asksForTools = message.tool_calls && !message.tool_calls->empty();
        if (!asksForTools && message.content && !message.content->trimmed().isEmpty()) {
            append(Entry::Kind::assistant, *message.content);
        }
        if (!asksForTools) {
            break;
        }
        bool stopped = false;
        for (const LLMClient::ToolCall& call : *message.tool_calls) {
            if (turn->cancel->isCancelled()) {
                stopped = true;
                break;
            }
            const QString answer = co_await runFor(turn, call);
            if (!*turn->alive || !isCurrent(turn)) {
                co_return;
            }
            history_.push_back({QStringLiteral("tool"), answer, {}, call.id, call.function.name});
        }
        if (stopped) {
            break;
        }
        if (step == maxSteps) {
            append(Entry::Kind::error, QStringLiteral("Stopped after %1 steps.").arg(maxSteps));
            break;
        }
    }
    if (isCurrent(turn)) {
        // A stopped turn leaves calls without answers, which services refuse in the next request.
        closeUnansweredToolCalls(history_);
    }
    endTurn(turn);
}

QCoro::Task<void> AgentChatSession::onDeviceTurn(std::shared_ptr<Turn> turn, QString request)
{
    if (!onDevice_) {
        const std::weak_ptr<bool> alive = alive_;
        QPointer<AgentChatSession> self(this);
        onDevice_ = std::make_shared<OnDeviceConversation>(
            [alive, self]() -> QString {
                return (alive.expired() || !self) ? QString() : self->onDeviceInstructions();
            },
            [alive, self](QString name, QString json) -> QCoro::Task<QString> {
                if (alive.expired() || !self || !*alive.lock()) {
                    co_return QStringLiteral("ERROR: the editor closed");
                }
                co_return co_await self->runTool(std::move(name), std::move(json));
            },
            [alive, self]() -> std::optional<LLMClient> {
                if (!self) {
                    return std::nullopt;
                }
                return self->onDeviceClient_ ? self->onDeviceClient_() : OnDeviceAgent::localClient();
            });
    }
    const std::shared_ptr<OnDeviceConversation> conversation = onDevice_;
    onDeviceTurn_ = turn;
    Result<QString, LLMClient::Failure> answer = co_await conversation->respond(request, turn->cancel);
    if (!*turn->alive) {
        co_return;
    }
    if (!isCurrent(turn) || turn->cancel->isCancelled()) {
        endTurn(turn);
        co_return;
    }
    if (answer) {
        if (!answer->trimmed().isEmpty()) {
            append(Entry::Kind::assistant, answer.value());
        }
    } else if (answer.error().kind == LLMClient::Failure::Kind::notConfigured) {
        append(Entry::Kind::error, OnDeviceAgent::availability().detail);
    } else {
        failedRequest_ = request;
        append(Entry::Kind::error, answer.error().description());
    }
    endTurn(turn);
}

QCoro::Task<AgentResult<ToolOutput>> AgentChatSession::execute(QString name, JSONValue arguments)
{
    if (toolRunner_) {
        co_return co_await toolRunner_(std::move(name), std::move(arguments));
    }
    AgentHost* host = AppAgentHost::shared();
    if (host == nullptr) {
        host = &HeadlessAgentHost::shared();
    }
    co_return co_await AgentToolbox::execute(std::move(name), std::optional<JSONValue>(std::move(arguments)), *host);
}

QCoro::Task<QString> AgentChatSession::run(LLMClient::ToolCall call)
{
    co_return co_await runFor(nullptr, std::move(call));
}

QCoro::Task<QString> AgentChatSession::runFor(std::shared_ptr<Turn> turn, LLMClient::ToolCall call, Wording wording)
{
    const QString name = call.function.name;
    const QString text = call.function.arguments.isEmpty() ? QStringLiteral("{}") : call.function.arguments;
    Result<JSONValue> parsed = JSONValue::parse(text);
    JSONValue arguments = parsed ? std::move(parsed).value() : JSONValue(JSONValue::Object{});
    if (JSONValue::Object* members = arguments.objectValue()) {
        (*members)[QStringLiteral("project")] = projectURL_;
    }
    const QString label = describe(name, arguments);
    const std::weak_ptr<bool> alive = alive_;
    AgentResult<ToolOutput> output = AgentError::failed(QString());
    if (const std::optional<AgentError> refused = confinedPaths(arguments)) {
        output = *refused;
    } else {
        output = co_await execute(name, arguments);
    }
    if (alive.expired() || !*alive.lock()) {
        co_return output ? QString() : QStringLiteral("ERROR: ") + output.error().description();
    }
    const bool records = !turn || isCurrent(turn);
    if (!output) {
        const QString description = wording ? wording(output.error().description()) : output.error().description();
        if (records) {
            append(Entry::Kind::tool, label + QStringLiteral(" — ") + description, name, false);
        }
        co_return QStringLiteral("ERROR: ") + description;
    }
    if (records) {
        append(Entry::Kind::tool, label, name, true);
    }
    if (JSONValue::Object* members = output->json.objectValue(); members != nullptr && wording) {
        if (const auto note = members->find(QStringLiteral("note"));
            note != members->end() && note->second.stringValue()) {
            note->second = wording(*note->second.stringValue());
        }
    }
    bool cut = false;
    QString answer = chatSessionFirstGraphemes(QString::fromUtf8(output->json.compact()), kMaxAnswerCharacters, cut);
    if (cut) {
        answer += QStringLiteral("…(truncated)");
    }
    if (!output->images.empty()) {
        answer += QStringLiteral("\n[%1 image(s) rendered; the user can see them in the editor preview]")
                      .arg(chatSessionCount(output->images.size()));
    }
    co_return answer;
}

QCoro::Task<QString> AgentChatSession::runTool(QString name, QString json)
{
    const std::shared_ptr<Turn> turn = onDeviceTurn_;
    const std::weak_ptr<bool> alive = alive_;
    const auto skip = [this, &turn, &name](const QString& reason) {
        if (!turn || isCurrent(turn)) {
            append(Entry::Kind::tool, name + reason, name, false);
        }
    };
    const std::vector<OnDeviceAgent::CompactTool> offered = OnDeviceAgent::compactTools();
    if (!OnDeviceAgent::offers(offered, name)) {
        QStringList names;
        for (const OnDeviceAgent::CompactTool& tool : offered) {
            names.append(tool.name);
        }
        skip(kSkippedUnoffered);
        co_return QStringLiteral("ERROR: There is no tool named %1 here, so nothing was done. Use only these tools: "
                                 "%2.")
            .arg(name, names.join(QStringLiteral(", ")));
    }
    if (const std::optional<QString> hidden = OnDeviceAgent::unofferedArgument(offered, name, json)) {
        skip(QStringLiteral(" — skipped: the argument %1 is not offered").arg(*hidden));
        const OnDeviceAgent::CompactTool& tool =
            *std::find_if(offered.begin(), offered.end(), [&](const auto& entry) { return entry.name == name; });
        QStringList arguments;
        for (const OnDeviceAgent::CompactProperty& property : tool.properties) {
            arguments.append(property.name);
        }
        co_return QStringLiteral("ERROR: %1 has no argument %2 here, so nothing was done. %3")
            .arg(name, *hidden,
                 arguments.isEmpty()
                     ? QStringLiteral("Call it without arguments.")
                     : QStringLiteral("Its arguments are: %1.").arg(arguments.join(QStringLiteral(", "))));
    }
    std::optional<std::pair<double, double>> measured;
    if (removingTools().contains(name)) {
        if (!asksToRemove(onDeviceRequest_)) {
            skip(kSkippedRemoval);
            co_return kRefusedRemoval;
        }
        if (!asksToRemoveMost(onDeviceRequest_)) {
            measured = co_await removalShare(name, json);
            if (alive.expired() || !*alive.lock()) {
                co_return QStringLiteral("ERROR: the editor closed");
            }
            // Removals earlier in the turn count too, so that several small cuts cannot add up to most of it.
            const double before = turn ? turn->removedSeconds : 0.0;
            if (measured && before + measured->first > (before + measured->second) / 2) {
                skip(kSkippedLargeRemoval);
                co_return QStringLiteral("ERROR: That would remove %1 s of the %2 s video, more than half of it, "
                                         "and the user did not ask to remove that much, so nothing was cut. Do not "
                                         "cut; do only what was asked.")
                    .arg(chatSessionSeconds(before + measured->first), chatSessionSeconds(before + measured->second));
            }
        }
    }
    LLMClient::ToolCall call{
        QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("function"), {name, json}};
    Wording wording = [offered, name](const QString& text) { return OnDeviceAgent::withinOffer(text, name, offered); };
    // A named task: g++ 12 destroys the captures of a temporary inside a co_await twice.
    QCoro::Task<QString> running = runFor(turn, std::move(call), std::move(wording));
    QString answer = co_await std::move(running);
    if (measured && turn && !answer.startsWith(QLatin1String("ERROR: "))) {
        turn->removedSeconds += measured->first;
    }
    co_return answer;
}

QCoro::Task<std::optional<std::pair<double, double>>> AgentChatSession::removalShare(QString name, QString json)
{
    Result<JSONValue> parsed = JSONValue::parse(json.isEmpty() ? QStringLiteral("{}") : json);
    if (!parsed || parsed->objectValue() == nullptr) {
        co_return std::nullopt;
    }
    JSONValue arguments = std::move(parsed).value();
    if (name == QLatin1String("cut_range")) {
        const std::optional<double> start = chatSessionNumber(arguments, QStringLiteral("start"));
        const std::optional<double> end = chatSessionNumber(arguments, QStringLiteral("end"));
        if (!start || !end) {
            co_return std::nullopt;
        }
        // Built before the co_await: g++ 12 cannot hold a braced list across the suspension.
        JSONValue reading = JSONValue::object({{QStringLiteral("project"), projectURL_}});
        QCoro::Task<AgentResult<ToolOutput>> asking = execute(QStringLiteral("get_project"), std::move(reading));
        const AgentResult<ToolOutput> project = co_await std::move(asking);
        const std::optional<double> duration =
            project ? chatSessionNumber(project->json, QStringLiteral("duration")) : std::nullopt;
        if (!duration) {
            co_return std::nullopt;
        }
        co_return std::pair{std::max(0.0, std::min(*end, *duration) - std::max(*start, 0.0)), *duration};
    }
    if (name == QLatin1String("remove_silences")) {
        // The same analysis the removal makes; its padding only keeps more of each silence.
        JSONValue::Object& members = *arguments.objectValue();
        members.erase(QStringLiteral("padding"));
        members[QStringLiteral("project")] = projectURL_;
        QCoro::Task<AgentResult<ToolOutput>> finding = execute(QStringLiteral("find_silences"), std::move(arguments));
        const AgentResult<ToolOutput> found = co_await std::move(finding);
        if (!found) {
            co_return std::nullopt;
        }
        const std::optional<double> total = chatSessionNumber(found->json, QStringLiteral("total"));
        const std::optional<double> duration = chatSessionNumber(found->json, QStringLiteral("duration"));
        if (!total || !duration) {
            co_return std::nullopt;
        }
        co_return std::pair{*total, *duration};
    }
    co_return std::nullopt;
}

std::optional<AgentError> AgentChatSession::confinedPaths(const JSONValue& arguments) const
{
    const JSONValue::Object* members = arguments.objectValue();
    if (members == nullptr) {
        return std::nullopt;
    }
    const QStringList roots{QFileInfo(projectURL_).absoluteFilePath(), Prefs::projectsFolder(), QDir::tempPath()};
    for (const QString& key : kPathArguments) {
        const auto found = members->find(key);
        if (found == members->end() || !found->second.stringValue() || found->second.stringValue()->isEmpty()) {
            continue;
        }
        const QString given = *found->second.stringValue();
        // A relative path is taken from the projects folder, not from wherever the program was started.
        const QString path = given.startsWith(QLatin1Char('/')) || given.startsWith(QLatin1Char('~'))
                                 ? Prefs::expand(given)
                                 : QDir(roots.at(1)).absoluteFilePath(given);
        const QString resolved = chatSessionResolved(path);
        const bool inside = std::any_of(roots.begin(), roots.end(),
                                        [&](const QString& root) { return chatSessionIsInside(resolved, root); });
        if (!inside) {
            return AgentError::invalidArgument(
                QStringLiteral("'%1' must be inside the project, the projects folder (%2) or the temporary folder")
                    .arg(key, roots.at(1)));
        }
    }
    return std::nullopt;
}

QString AgentChatSession::systemPrompt() const
{
    const Result<Project> project = ProjectBundle::load(projectURL_);
    if (!project) {
        return kCloudPrompt;
    }
    return kCloudPrompt + QStringLiteral("Current project: “%1”, %2 s, %3 clip(s), %4 zoom(s), %5 caption line(s), "
                                         "canvas %6.")
                              .arg(project->name, QString::number(project->duration(), 'f', 2),
                                   chatSessionCount(project->clips.size()), chatSessionCount(project->zooms.size()),
                                   chatSessionCount(project->captions.segments.size()), title(project->canvas.preset));
}

QString AgentChatSession::onDeviceInstructions() const
{
    const Result<Project> project = ProjectBundle::load(projectURL_);
    if (!project) {
        return kOnDevicePrompt;
    }
    return kOnDevicePrompt +
           QStringLiteral("The project is %1 s long with %2 clip(s), %3 zoom(s), %4 caption line(s); canvas %5; "
                          "camera %6.")
               .arg(QString::number(project->duration(), 'f', 1), chatSessionCount(project->clips.size()),
                    chatSessionCount(project->zooms.size()), chatSessionCount(project->captions.segments.size()),
                    title(project->canvas.preset), project->camera.show ? QStringLiteral("on") : QStringLiteral("off"));
}

std::vector<LLMClient::Tool> AgentChatSession::llmTools()
{
    static const QStringList kLeftOut{QStringLiteral("list_projects"), QStringLiteral("open_project"),
                                      QStringLiteral("create_project_from_video"), QStringLiteral("stat"),
                                      QStringLiteral("help")};
    std::vector<LLMClient::Tool> tools;
    for (const AgentTool& tool : AgentToolbox::all()) {
        if (kLeftOut.contains(tool.name)) {
            continue;
        }
        const JSONValue schema = tool.inputSchema();
        JSONValue::Object parameters = schema.objectValue()
                                           ? *schema.objectValue()
                                           : JSONValue::Object{{QStringLiteral("type"), QStringLiteral("object")}};
        if (JSONValue::Object* properties = parameters[QStringLiteral("properties")].objectValue()) {
            properties->erase(QStringLiteral("project"));
        }
        if (const auto required = parameters.find(QStringLiteral("required"));
            required != parameters.end() && required->second.arrayValue()) {
            JSONValue::Array& names = *required->second.arrayValue();
            std::erase_if(names, [](const JSONValue& name) { return name.stringValue() == QStringLiteral("project"); });
        }
        tools.emplace_back(tool.name, tool.description, parameters);
    }
    return tools;
}

QString AgentChatSession::describe(const QString& name, const JSONValue& arguments)
{
    const JSONValue::Object* members = arguments.objectValue();
    if (members == nullptr) {
        return name;
    }
    std::vector<std::pair<std::u32string, const JSONValue::Object::value_type*>> keys;
    for (const auto& member : *members) {
        if (member.first != QLatin1String("project")) {
            const QList<uint> ucs4 = member.first.toUcs4();
            keys.emplace_back(std::u32string(ucs4.begin(), ucs4.end()), &member);
        }
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList parts;
    for (std::size_t i = 0; i < keys.size() && i < 4; ++i) {
        parts.append(keys[i].second->first + QStringLiteral(": ") +
                     QString::fromUtf8(keys[i].second->second.compact()));
    }
    if (parts.isEmpty()) {
        return name;
    }
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool AgentChatSession::asksToRemove(const QString& request)
{
    static const QStringList kKeywords{
        QStringLiteral("cut"),    QStringLiteral("remove"),   QStringLiteral("delete"),  QStringLiteral("trim"),
        QStringLiteral("drop"),   QStringLiteral("get rid"),  QStringLiteral("shorten"), QStringLiteral("silence"),
        QStringLiteral("pause"),  QStringLiteral("dead air"), QStringLiteral("kes"),     QStringLiteral("sil"),
        QStringLiteral("çıkar"),  QStringLiteral("cikar"),    QStringLiteral("kırp"),    QStringLiteral("kirp"),
        QStringLiteral("at "),    QStringLiteral("kaldır"),   QStringLiteral("kaldir"),  QStringLiteral("temizle"),
        QStringLiteral("sessiz"), QStringLiteral("boşluk"),   QStringLiteral("bosluk")};
    // Whole words: inside longer words "at" would turn up in "what" and "that", "sil" in "silver".
    return chatSessionHasAnyWords(request, kKeywords);
}

bool AgentChatSession::asksToRemoveMost(const QString& request)
{
    static const QStringList kExtents{
        QStringLiteral("all"),      QStringLiteral("everything"), QStringLiteral("most"),     QStringLiteral("whole"),
        QStringLiteral("entire"),   QStringLiteral("rest"),       QStringLiteral("majority"), QStringLiteral("hepsi"),
        QStringLiteral("hepsini"),  QStringLiteral("tümü"),       QStringLiteral("tümünü"),   QStringLiteral("tumu"),
        QStringLiteral("tumunu"),   QStringLiteral("tamamı"),     QStringLiteral("tamamını"), QStringLiteral("tamami"),
        QStringLiteral("tamamini"), QStringLiteral("çoğu"),       QStringLiteral("çoğunu"),   QStringLiteral("cogu"),
        QStringLiteral("cogunu")};
    return chatSessionHasAnyWords(request, kExtents);
}

const std::set<QString>& AgentChatSession::removingTools()
{
    static const std::set<QString> names{QStringLiteral("cut_range"), QStringLiteral("remove_silences"),
                                         QStringLiteral("delete_clip"), QStringLiteral("trim_clip"),
                                         QStringLiteral("trim_to_in_out")};
    return names;
}

} // namespace vorlen
