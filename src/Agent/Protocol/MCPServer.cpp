/*
 * Turns lines of JSON-RPC text into answer lines and runs tool work one body at a time. Every
 * non-blank line starts its own coroutine: it is parsed, sorted into request or notification,
 * routed by method name, and the answer returns up the same chain to the sender. Work that runs
 * tools first waits for the lane ticket of the body before it, while other methods finish without
 * waiting. A cancel finds its request through the pending set, the cancelled set and the progress
 * gates, which share the compact text of the request id as key.
 */
#include "Agent/Protocol/MCPServer.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/AgentRouter.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Protocol/JSONRPC.h"
#include "Agent/Protocol/MCPResources.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <cmath>
#include <coroutine>
#include <utility>

namespace vorlen {

// Open while its request may still report; closed at cancel and just before the answer.
struct MCPServer::ProgressGate {
    bool open = true;
    // Lies below the lowest real percentage, so a first report of 0 still counts as an advance and
    // is sent.
    double lastSent = -1;
};

// One body on the serial lane; the next body waits until this one is finished.
struct MCPServer::LaneTicket {
    bool finished = false;
    // Holds at most one handle, because serialCall makes each ticket the predecessor of a single
    // later body.
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        // Resumed from the event loop, so a long lane never nests resumptions on the stack.
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
            // The queued lambda holds just the coroutine handle, so it does not depend on this
            // ticket still existing when the event loop runs it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
};

namespace {

const QString kInstructions = QStringLiteral(
    "Vorlen video editor. Start with get_project (omit `project` for the frontmost editor / latest project), look "
    "with render_contact_sheet or render_frame, then edit. Times are timeline seconds; coordinates are normalized "
    "0\u20131 from the top-left. Each edit is one undo step (undo / redo). When the Vorlen app is running, edits to "
    "open projects show live in the editor. Use the `help` tool for the full workflow.");

// The JSON text keeps ids of different types apart: the number 1 gives 1, while the string "1"
// keeps its quotes, so cancelling one does not touch the other.
QString requestKey(const JSONValue& id)
{
    return QString::fromUtf8(id.compact());
}

// Gives a default value for an absent member, so callers can chain stringValue() or a further
// lookup without testing a pointer.
JSONValue memberValue(const JSONValue& value, const char* key)
{
    const JSONValue* found = value[key];
    return found ? *found : JSONValue();
}

JSONValue toolResult(const ToolOutput& output)
{
    JSONValue::Array content{JSONValue::object(
        {{QStringLiteral("text"), QString::fromUtf8(output.json.pretty())}, {QStringLiteral("type"), "text"}})};
    for (const AgentImage& image : output.images) {
        content.push_back(JSONValue::object({{QStringLiteral("data"), QString::fromLatin1(image.data.toBase64())},
                                             {QStringLiteral("mimeType"), image.mimeType},
                                             {QStringLiteral("type"), "image"}}));
    }
    return JSONValue::object(
        {{QStringLiteral("content"), JSONValue(std::move(content))}, {QStringLiteral("isError"), false}});
}

// callTool wraps this in a JSON-RPC result, so a tool that ran and failed reaches the client as an
// answer marked isError. JSON-RPC errors are kept for malformed parameters and unknown tools.
JSONValue toolFailure(const QString& description)
{
    return JSONValue::object({{QStringLiteral("content"),
                               JSONValue::array({JSONValue::object({{QStringLiteral("text"), "Error: " + description},
                                                                    {QStringLiteral("type"), "text"}})})},
                              {QStringLiteral("isError"), true}});
}

} // namespace

// Waits until a lane ticket is finished; an absent ticket is an empty lane.
// Holds a plain pointer: g++ 12 destroys non-trivial members of a temporary awaiter twice.
struct MCPServer::LaneWait {
    // Does not own the ticket: the `previous` shared pointer in serialCall's coroutine frame keeps
    // it alive while the body is suspended.
    LaneTicket* ticket = nullptr;
    // When the ticket ahead is already finished the body goes on without suspending, so an idle
    // lane costs no trip through the event loop.
    bool await_ready() const noexcept { return !ticket || ticket->finished; }
    void await_suspend(std::coroutine_handle<> waiter) { ticket->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

const QStringList& MCPServer::supportedVersions()
{
    // The order matters: latestVersion() takes the first entry, and that is also the fallback for
    // a version not in this list.
    static const QStringList versions{QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
                                      QStringLiteral("2024-11-05")};
    return versions;
}

QString MCPServer::latestVersion()
{
    return supportedVersions().front();
}

MCPServer::MCPServer(std::vector<AgentTool> tools, Caller caller, Send send)
    : tools_(std::move(tools)), caller_(std::move(caller)), send_(std::move(send))
{
}

std::unique_ptr<MCPServer> MCPServer::standard(Send send)
{
    return std::make_unique<MCPServer>(
        AgentToolbox::all(),
        [](QString name, std::optional<JSONValue> arguments, ToolCall::Progress progress) {
            return AgentRouter::call(std::move(name), std::move(arguments), std::move(progress));
        },
        std::move(send));
}

void MCPServer::receive(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    // Raised before the coroutine starts and lowered after send_ has returned, so a count of 0
    // means that no received line still owes an answer.
    ++inFlight_;
    // The server and the text are parameters rather than captures: parameters are copied into the
    // coroutine frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](MCPServer* server, QByteArray text) -> QCoro::Task<void> {
        const std::optional<QByteArray> answer = co_await server->handle(std::move(text));
        if (answer) {
            server->send_(*answer);
        }
        --server->inFlight_;
    }(this, trimmed);
}

void MCPServer::receiveOverlongLine()
{
    // Sent directly and not counted in inFlight_, so it can go out ahead of answers to earlier
    // lines that are still running.
    send_(JSONRPC::overlongLineError().compact());
}

QCoro::Task<std::optional<QByteArray>> MCPServer::handle(QByteArray line)
{
    if (line.size() > JSONRPC::kMaxLineBytes) {
        co_return JSONRPC::overlongLineError().compact();
    }
    Result<JSONValue> parsed = JSONValue::parse(line);
    if (!parsed) {
        // No id can be read from text that does not parse, so the error carries a null one.
        co_return JSONRPC::error(JSONValue(), JSONRPC::parseError, "Parse error: " + parsed.error().message).compact();
    }
    if (const JSONValue::Array* batch = parsed.value().arrayValue()) {
        if (batch->empty()) {
            co_return JSONRPC::error(JSONValue(), JSONRPC::invalidRequest,
                                     QStringLiteral("Invalid Request: empty batch"))
                .compact();
        }
        JSONValue::Array answers;
        const JSONValue::Array elements = *batch;
        for (const JSONValue& element : elements) {
            // Elements are awaited one by one, so a later element is not looked at before this one
            // is answered. In a batch of a tools/call with id 5 followed by a cancel of id 5, the
            // call has already finished when the cancel is read, and its answer stays in the
            // batch.
            std::optional<JSONValue> answer = co_await dispatch(element);
            if (answer) {
                answers.push_back(std::move(*answer));
            }
        }
        // A batch of notifications or cancelled requests alone produces no line at all, rather
        // than an empty array.
        if (answers.empty()) {
            co_return std::nullopt;
        }
        co_return JSONValue(std::move(answers)).compact();
    }
    const std::optional<JSONValue> answer = co_await dispatch(std::move(parsed.value()));
    if (!answer) {
        co_return std::nullopt;
    }
    co_return answer->compact();
}

QCoro::Task<std::optional<JSONValue>> MCPServer::dispatch(JSONValue message)
{
    JSONRPC::Message checked = JSONRPC::check(message);
    switch (checked.kind) {
    case JSONRPC::Message::Kind::invalid:
        co_return std::move(checked.answer);
    // This server sends answers and notifications but no requests, so no caller is waiting for a
    // response.
    case JSONRPC::Message::Kind::response:
        co_return std::nullopt;
    case JSONRPC::Message::Kind::notification:
        notification(checked.method, checked.params);
        co_return std::nullopt;
    case JSONRPC::Message::Kind::request:
        break;
    }
    const JSONValue id = checked.id;
    const JSONValue params = checked.params;
    const QString method = checked.method;
    const QString key = requestKey(id);
    // Registered before the first suspension, so a cancel read as the very next line already finds
    // the request.
    pending_.insert(key);
    // Requests that share an id each get their own gate in the multimap, and the iterator kept
    // here removes exactly this one.
    const auto gate = gates_.emplace(key, std::make_shared<ProgressGate>());
    JSONValue answer = co_await route(method, id, key, params, gate->second);
    // The progress function holds the gate too and may be called after this point; closing it
    // before the answer is returned keeps such late reports from being sent.
    gate->second->open = false;
    gates_.erase(gate);
    pending_.erase(key);
    // The erase both tests and clears the mark, so a later request that reuses the id is not
    // silenced by this cancel.
    if (cancelled_.erase(key) > 0) {
        co_return std::nullopt;
    }
    co_return answer;
}

// Names are compared exactly, and one without a branch ends in methodNotFound. Branches that do
// not use serialCall return without suspending, so a ping can be answered before a tool call
// received earlier.
QCoro::Task<JSONValue> MCPServer::route(QString method, JSONValue id, QString key, JSONValue params,
                                        std::shared_ptr<ProgressGate> gate)
{
    if (method == QLatin1String("initialize")) {
        co_return JSONRPC::result(id, initialize(params));
    }
    if (method == QLatin1String("ping")) {
        co_return JSONRPC::result(id, JSONValue::object());
    }
    if (method == QLatin1String("tools/list")) {
        co_return JSONRPC::result(id, toolList());
    }
    if (method == QLatin1String("tools/call")) {
        co_return co_await serialCall(LaneJob::toolCall, std::move(id), std::move(key), std::move(params),
                                      std::move(gate));
    }
    if (method == QLatin1String("resources/list")) {
        co_return co_await serialCall(LaneJob::listResources, std::move(id), std::move(key), std::move(params),
                                      std::move(gate));
    }
    if (method == QLatin1String("resources/templates/list")) {
        co_return JSONRPC::result(id, MCPResources::templateList());
    }
    if (method == QLatin1String("resources/read")) {
        co_return co_await serialCall(LaneJob::readResource, std::move(id), std::move(key), std::move(params),
                                      std::move(gate));
    }
    if (method == QLatin1String("prompts/list")) {
        co_return JSONRPC::result(id, MCPPrompts::list());
    }
    if (method == QLatin1String("prompts/get")) {
        co_return MCPPrompts::get(id, params);
    }
    co_return JSONRPC::error(id, JSONRPC::methodNotFound, "Method not found: " + method);
}

void MCPServer::notification(const QString& method, const JSONValue& params)
{
    // Records the same session data as "initialize" does, but as a notification it yields no
    // answer.
    if (method == QLatin1String(JSONRPC::kAdoptSessionMethod)) {
        adoptSession(params);
        return;
    }
    if (method != QLatin1String("notifications/cancelled")) {
        return;
    }
    const JSONValue* requestId = params["requestId"];
    if (!requestId) {
        return;
    }
    const QString key = requestKey(*requestId);
    // A cancel for an id that is not pending is dropped. Keeping it would leave a mark in
    // cancelled_ that swallows the answer of a future request with that id.
    if (pending_.count(key) > 0) {
        cancelled_.insert(key);
        closeGates(key);
    }
}

void MCPServer::closeGates(const QString& key)
{
    const auto [first, last] = gates_.equal_range(key);
    for (auto gate = first; gate != last; ++gate) {
        gate->second->open = false;
    }
}

JSONValue MCPServer::initialize(const JSONValue& params)
{
    return initializeResult(adoptSession(params));
}

QString MCPServer::adoptSession(const JSONValue& params)
{
    const QString requested = memberValue(params, "protocolVersion").stringValue().value_or(QString());
    const QString version = supportedVersions().contains(requested) ? requested : latestVersion();
    negotiatedVersion_ = version;
    const JSONValue* info = params["clientInfo"];
    // Absent client info clears the stored value, so a second handshake does not keep the previous
    // client's data.
    clientInfo_ = info ? std::optional<JSONValue>(*info) : std::nullopt;
    return version;
}

// Depends on no session state, which lets frontDescription() hand out the same object that a live
// handshake gets for that version.
JSONValue MCPServer::initializeResult(const QString& version)
{
    // An empty object still announces its capability; listChanged is false because no notification
    // about a changed tool list is sent.
    return JSONValue::object(
        {{QStringLiteral("capabilities"),
          JSONValue::object({{QStringLiteral("prompts"), JSONValue::object()},
                             {QStringLiteral("resources"), JSONValue::object()},
                             {QStringLiteral("tools"), JSONValue::object({{QStringLiteral("listChanged"), false}})}})},
         {QStringLiteral("instructions"), kInstructions},
         {QStringLiteral("protocolVersion"), version},
         {QStringLiteral("serverInfo"),
          JSONValue::object({{QStringLiteral("name"), "vorlen"},
                             {QStringLiteral("title"), "Vorlen"},
                             {QStringLiteral("version"), AgentEnvironment::version()}})}});
}

JSONValue MCPServer::frontDescription() const
{
    JSONValue::Array versions;
    for (const QString& version : supportedVersions()) {
        versions.push_back(version);
    }
    return JSONValue::object({{QStringLiteral("initialize"), initializeResult(latestVersion())},
                              {QStringLiteral("tools"), toolList()},
                              {QStringLiteral("versions"), JSONValue(std::move(versions))}});
}

JSONValue MCPServer::toolList() const
{
    JSONValue::Array descriptors;
    for (const AgentTool& tool : tools_) {
        descriptors.push_back(tool.mcpDescriptor());
    }
    return JSONValue::object({{QStringLiteral("tools"), JSONValue(std::move(descriptors))}});
}

QCoro::Task<JSONValue> MCPServer::serialCall(LaneJob job, JSONValue id, QString key, JSONValue params,
                                             std::shared_ptr<ProgressGate> gate)
{
    // Reading the last ticket and putting this body's own in its place happens without a
    // suspension between, so lane order is order of receipt. With calls A, B and C, B waits on A's
    // ticket and C on B's.
    const std::shared_ptr<LaneTicket> previous = lane_;
    const auto mine = std::make_shared<LaneTicket>();
    lane_ = mine;
    co_await LaneWait{previous.get()};
    JSONValue answer;
    Caller caller = caller_;
    switch (job) {
    case LaneJob::toolCall:
        // A call cancelled while it waited is not run; its empty answer is dropped at completion.
        if (cancelled_.count(key) == 0) {
            answer = co_await callTool(std::move(id), std::move(params), std::move(gate));
        }
        break;
    case LaneJob::listResources:
        answer = co_await MCPResources::list(std::move(id), std::move(caller));
        break;
    case LaneJob::readResource:
        answer = co_await MCPResources::read(std::move(id), std::move(params), std::move(caller));
        break;
    }
    // Cancelled calls that were skipped come through here too: a ticket left unfinished would keep
    // every later body waiting.
    mine->finish();
    co_return answer;
}

QCoro::Task<JSONValue> MCPServer::callTool(JSONValue id, JSONValue params, std::shared_ptr<ProgressGate> gate)
{
    const std::optional<QString> name = memberValue(params, "name").stringValue();
    if (!name || name->isEmpty()) {
        co_return JSONRPC::error(id, JSONRPC::invalidParams,
                                 QStringLiteral("Invalid params: tools/call needs a tool `name`"));
    }
    std::optional<JSONValue> arguments;
    if (const JSONValue* given = params["arguments"]) {
        // Absent arguments stay nullopt, and null or an object is passed on as given; an array,
        // string or number is refused before the tool runner is called.
        if (!given->isNull() && !given->objectValue()) {
            co_return JSONRPC::error(id, JSONRPC::invalidParams,
                                     QStringLiteral("Invalid params: `arguments` must be an object"));
        }
        arguments = *given;
    }
    ToolCall::Progress progress;
    const JSONValue meta = memberValue(params, "_meta");
    // The token is echoed back unchanged in each report; without one, `progress` stays empty and
    // the gate goes unused.
    if (const JSONValue* token = meta["progressToken"]) {
        progress = progressFunction(*token, std::move(gate));
    }
    const AgentResult<ToolOutput> output = co_await caller_(*name, std::move(arguments), std::move(progress));
    if (output) {
        co_return JSONRPC::result(id, toolResult(output.value()));
    }
    // An unknown name is the one runner error answered as a JSON-RPC error; the others become
    // isError results.
    if (output.error().kind == AgentError::Kind::unknownTool) {
        co_return JSONRPC::error(id, JSONRPC::invalidParams, "Unknown tool: " + output.error().text);
    }
    co_return JSONRPC::result(id, toolFailure(output.error().description()));
}

ToolCall::Progress MCPServer::progressFunction(const JSONValue& token, std::shared_ptr<ProgressGate> gate) const
{
    // Captures copies and not `this`, so the function stays callable for as long as a tool keeps
    // it.
    return [send = send_, token, gate = std::move(gate)](double fraction, const std::optional<QString>& message) {
        // Rounds to one decimal: 0.12345 becomes 123.45, then 123, then 12.3. A following 0.1234
        // also gives 12.3 and is dropped below as no advance.
        const double percent = std::round(fraction * 100 * 10) / 10;
        // The finite test is needed because NaN compares false with everything and would pass the
        // `<=` check, while a stored infinity would block all later reports.
        if (!gate->open || !std::isfinite(percent) || percent <= gate->lastSent) {
            return;
        }
        gate->lastSent = percent;
        JSONValue params = JSONValue::object({{QStringLiteral("progress"), percent},
                                              {QStringLiteral("progressToken"), token},
                                              {QStringLiteral("total"), 100}});
        if (message) {
            (*params.objectValue())[QStringLiteral("message")] = *message;
        }
        send(JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                                {QStringLiteral("method"), "notifications/progress"},
                                {QStringLiteral("params"), std::move(params)}})
                 .compact());
    };
}

} // namespace vorlen
