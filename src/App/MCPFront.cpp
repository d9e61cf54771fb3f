#include "App/MCPFront.h"

#include "Agent/Protocol/LineReader.h"
#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/FileDescriptor.h"

#include <QFile>

#include <utility>
#include <vector>

namespace vorlen {

namespace {

// Deeper requests are left to the worker: its reader has a nesting limit of its own.
constexpr qsizetype kMaxOpenBrackets = 64;
constexpr qsizetype kReadChunkBytes = 65536;

Error descriptionError(const QString& why)
{
    return Error::make(Error::Code::decoding, QStringLiteral("The protocol front's catalogue is unreadable: ") + why);
}

void logLine(const QByteArray& text)
{
    const QByteArray line = text + '\n';
    FileDescriptor::writeAll(StandardStreams::kError, line.constData(), line.size());
}

// The worker `vorlen-engine mcp`: its standard input is a pipe from the front, standard output and error shared.
class Worker {
public:
    explicit Worker(const QByteArray& enginePath)
    {
        Result<ChildProcess> started = ChildProcess::start(enginePath, {enginePath, QByteArrayLiteral("mcp")});
        if (started) {
            process_.emplace(std::move(started.value()));
        } else {
            startError_ = started.error().message.toLocal8Bit();
        }
    }

    bool isRunning() const { return process_ && process_->input().isValid(); }
    int input() const { return process_ ? process_->input().get() : -1; }

    bool write(const char* data, qsizetype size) const { return isRunning() && process_->input().writeAll(data, size); }
    bool write(const QByteArray& bytes) const { return write(bytes.constData(), bytes.size()); }

    // Closes the worker's input and waits for its end.
    void finish()
    {
        if (process_) {
            exit_ = process_->wait();
        }
    }

    // The front's exit status for the worker's end, after finish(): a plain exit's status passes through (when
    // `toldUnlessZero`, any status but 0 is told and gives 1); anything else is told and gives 1.
    int exitStatus(bool toldUnlessZero) const
    {
        if (startError_.isEmpty() && !exit_.signalled) {
            if (!toldUnlessZero || exit_.code == 0) {
                return exit_.code;
            }
        }
        logLine("vorlen mcp: the engine stopped: " + (startError_.isEmpty() ? exit_.description() : startError_));
        return 1;
    }

private:
    std::optional<ChildProcess> process_;
    QByteArray startError_; // "cannot start <path>: <reason>"
    ChildProcess::Exit exit_;
};

// The session loop of run(): answering, then forwarding.
class Session {
public:
    Session(std::optional<MCPFront> front, Worker& worker) : front_(std::move(front)), worker_(worker) {}

    int serve()
    {
        if (!front_) {
            if (const std::optional<int> ended = startForwarding({})) {
                return *ended;
            }
        }
        std::vector<char> buffer(kReadChunkBytes);
        for (;;) {
            const int watched = forwarding_ && worker_.isRunning() ? worker_.input() : -1;
            const FileDescriptor::Readiness ready = FileDescriptor::waitForInput(StandardStreams::kInput, watched);
            if (ready == FileDescriptor::Readiness::failed) {
                break;
            }
            if (ready == FileDescriptor::Readiness::hungUp) {
                return workerGone();
            }
            const qsizetype read = FileDescriptor::readSome(StandardStreams::kInput, buffer.data(), buffer.size());
            if (read <= 0) {
                break;
            }
            if (forwarding_) {
                if (!worker_.write(buffer.data(), read)) {
                    return workerGone();
                }
                continue;
            }
            std::vector<LineReader::Line> lines;
            const bool withinLimit = reader_.append(buffer.data(), read, lines);
            if (const std::optional<int> ended = answerLines(lines)) {
                return *ended;
            }
            if (!forwarding_ && !withinLimit) {
                // A line beyond the limit: the worker answers it.
                if (const std::optional<int> ended = startForwarding(reader_.takeRest())) {
                    return *ended;
                }
            }
        }
        if (!forwarding_) {
            // The last line may lack its line feed; the worker would still take it.
            if (const std::optional<int> ended = answerLastLine()) {
                return *ended;
            }
        }
        worker_.finish();
        return worker_.exitStatus(false);
    }

private:
    // Answers complete lines in order; at the first it cannot answer, hands that line and every byte after it
    // over. A status when the front must end.
    std::optional<int> answerLines(std::vector<LineReader::Line>& lines)
    {
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const MCPFront::Reply reply = front_->reply(lines[index].bytes);
            if (reply.outcome == MCPFront::Outcome::forward) {
                QByteArray rest;
                for (std::size_t later = index; later < lines.size(); ++later) {
                    rest += lines[later].bytes + '\n';
                }
                return startForwarding(rest + reader_.takeRest());
            }
            if (reply.outcome == MCPFront::Outcome::answered && !answer(reply.line)) {
                return clientGone();
            }
        }
        return std::nullopt;
    }

    // Handles what is left as the last line of input.
    std::optional<int> answerLastLine()
    {
        const std::optional<LineReader::Line> last = reader_.finish();
        if (!last) {
            return std::nullopt;
        }
        const MCPFront::Reply reply = front_->reply(last->bytes);
        if (reply.outcome == MCPFront::Outcome::forward) {
            return startForwarding(last->bytes);
        }
        if (reply.outcome == MCPFront::Outcome::answered && !answer(reply.line)) {
            return clientGone();
        }
        return std::nullopt;
    }

    static bool answer(const QByteArray& line)
    {
        const QByteArray bytes = line + '\n';
        return FileDescriptor::writeAll(StandardStreams::kOutput, bytes.constData(), bytes.size());
    }

    // Hands the session and `bytes` over to the worker; a status when the front must end.
    std::optional<int> startForwarding(const QByteArray& bytes)
    {
        forwarding_ = true;
        // Only the worker answers from here on; without the front's copy, a client sees the end of output when
        // the worker ends.
        StandardStreams::silenceOutput();
        if (!worker_.isRunning()) {
            return workerGone();
        }
        if (front_) {
            if (const std::optional<QByteArray> handover = front_->handoverLine()) {
                if (!worker_.write(*handover + '\n')) {
                    return workerGone();
                }
            }
        }
        if (!worker_.write(bytes)) {
            return workerGone();
        }
        return std::nullopt;
    }

    // The worker ended before its input did. It ends by itself with 0 only when the client stopped reading.
    int workerGone()
    {
        worker_.finish();
        return worker_.exitStatus(true);
    }

    // Nobody reads the answers any more: the worker is told by the end of its input.
    int clientGone()
    {
        worker_.finish();
        return 0;
    }

    std::optional<MCPFront> front_;
    Worker& worker_;
    // Lines beyond the limit stop the reader, so their bytes go to the worker unread.
    LineReader reader_{JSONRPC::kMaxLineBytes, LineReader::Overlong::stop};
    bool forwarding_ = false;
};

} // namespace

Result<MCPFront> MCPFront::fromDescription(const QByteArray& json)
{
    const Result<JSONValue> parsed = JSONValue::parse(json);
    if (!parsed) {
        return descriptionError(parsed.error().message);
    }
    const JSONValue* versions = parsed.value()["versions"];
    const JSONValue* initialize = parsed.value()["initialize"];
    const JSONValue* tools = parsed.value()["tools"];
    if (!versions || !versions->arrayValue() || versions->arrayValue()->empty() || !initialize ||
        !initialize->objectValue() || !tools || !tools->objectValue()) {
        return descriptionError(QStringLiteral("versions, initialize or tools is missing"));
    }
    MCPFront front;
    for (const JSONValue& version : *versions->arrayValue()) {
        const std::optional<QString> text = version.stringValue();
        if (!text) {
            return descriptionError(QStringLiteral("a version is not a string"));
        }
        front.versions_.append(*text);
    }
    front.initializeResult_ = *initialize;
    front.tools_ = *tools;
    return front;
}

MCPFront::Reply MCPFront::reply(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        return {Outcome::ignored, {}};
    }
    if (trimmed.size() > JSONRPC::kMaxLineBytes || trimmed.count('{') + trimmed.count('[') >= kMaxOpenBrackets) {
        return {};
    }
    const Result<JSONValue> parsed = JSONValue::parse(trimmed);
    if (!parsed) {
        return {};
    }
    const JSONRPC::Message message = JSONRPC::check(parsed.value());
    if (message.kind == JSONRPC::Message::Kind::notification) {
        // With nothing pending, the server does nothing with a notification but the hand-over.
        if (message.method == QLatin1String(JSONRPC::kAdoptSessionMethod)) {
            return {};
        }
        return {Outcome::ignored, {}};
    }
    if (message.kind != JSONRPC::Message::Kind::request) {
        return {};
    }
    const QString& method = message.method;
    const JSONValue& params = message.params;
    JSONValue result;
    if (method == QLatin1String("initialize")) {
        const JSONValue* requestedMember = params["protocolVersion"];
        const QString requested = requestedMember ? requestedMember->stringValue().value_or(QString()) : QString();
        JSONValue answer = initializeResult_;
        (*answer.objectValue())[QStringLiteral("protocolVersion")] =
            versions_.contains(requested) ? requested : versions_.front();
        result = std::move(answer);
        initializeParams_ = params;
    } else if (method == QLatin1String("tools/list")) {
        result = tools_;
    } else if (method == QLatin1String("ping")) {
        result = JSONValue::object();
    } else {
        return {};
    }
    return {Outcome::answered, JSONRPC::result(message.id, std::move(result)).compact()};
}

std::optional<QByteArray> MCPFront::handoverLine() const
{
    if (!initializeParams_) {
        return std::nullopt;
    }
    return JSONRPC::adoptSessionLine(*initializeParams_);
}

int MCPFront::run(const QByteArray& enginePath)
{
    StandardStreams::ensureOpen();
    StandardStreams::ignoreBrokenPipes();
    Worker worker(enginePath);
    std::optional<MCPFront> front;
    QFile description(QStringLiteral(":/mcp-front.json"));
    if (description.open(QIODevice::ReadOnly)) {
        Result<MCPFront> loaded = fromDescription(description.readAll());
        if (loaded) {
            front = std::move(loaded.value());
        }
    }
    // Without a catalogue the worker answers everything.
    Session session(std::move(front), worker);
    return session.serve();
}

} // namespace vorlen
