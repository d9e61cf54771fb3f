/*
 * Connects the protocol server to standard input and output. A reader thread cuts the input into
 * lines and posts each to the main thread, where the server handles it; answers and progress leave
 * through the locked line writer. Shutdown relies on the order of posted work: the end-of-input
 * check is queued last and exits once no line is in flight, polling with a timer until then.
 */
#include "Agent/Protocol/StdioTransport.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Protocol/JSONRPC.h"
#include "Agent/Protocol/LineReader.h"
#include "Agent/Protocol/MCPServer.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/FileDescriptor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vorlen {

void LineWriter::write(const QByteArray& line)
{
    // The line feed is joined on first, so a single locked write carries the whole line and lines
    // from different threads cannot mix.
    const QByteArray bytes = line + '\n';
    const std::scoped_lock locked(lock_);
    if (!FileDescriptor::writeAll(fd_, bytes.constData(), bytes.size())) {
        // The client closed its end: nobody is left to answer.
        std::_Exit(0);
    }
}

namespace MCPStdio {

namespace {

// Has to hold the 64 KiB read buffer of readLines, which lives on this stack.
constexpr uint kReaderStackBytes = 1024 * 1024;
constexpr int kDrainCheckMs = 20;

void post(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
}

// Hands one line read to the server on the main thread, in order.
void post(MCPServer* server, LineReader::Line line)
{
    if (line.overlong) {
        // Takes the same queue as ordinary lines, so the error keeps its place in the input order.
        post([server] { server->receiveOverlongLine(); });
    } else {
        post([server, bytes = std::move(line.bytes)] { server->receive(bytes); });
    }
}

// Reads standard input to its end, posting each line (or the overlong-line notice) to the main thread.
void readLines(MCPServer* server)
{
    LineReader reader(JSONRPC::kMaxLineBytes, LineReader::Overlong::skip);
    std::vector<LineReader::Line> lines;
    char buffer[65536];
    for (;;) {
        const qsizetype count = FileDescriptor::readSome(StandardStreams::kInput, buffer, sizeof buffer);
        // End of input (0) and a read error (negative) both end the loop.
        if (count <= 0) {
            break;
        }
        reader.append(buffer, count, lines);
        for (LineReader::Line& line : lines) {
            post(server, std::move(line));
        }
        lines.clear();
    }
    // Delivers a last line that the input ended without a line feed.
    if (std::optional<LineReader::Line> last = reader.finish()) {
        post(server, std::move(*last));
    }
}

} // namespace

void log(const QString& text)
{
    // Goes to standard error, since standard output carries the protocol.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int describe(const QString& path)
{
    // Sending does nothing here because the server receives no lines.
    const std::unique_ptr<MCPServer> server = MCPServer::standard([](const QByteArray&) {});
    if (const auto written = AtomicFile::write(path, server->frontDescription().compact()); !written) {
        log(QStringLiteral("vorlen mcp: %1").arg(written.error().message));
        return 1;
    }
    return 0;
}

int run()
{
    AgentEnvironment::adoptAppPreferences();
    StandardStreams::ignoreBrokenPipes();
    // Pushes out text already buffered for stdout before the descriptor changes hands.
    std::fflush(stdout);
    Result<FileDescriptor> protocolOutput = StandardStreams::takeOutput();
    if (!protocolOutput) {
        log(QStringLiteral("vorlen mcp: cannot take over standard output (%1)").arg(protocolOutput.error().message));
        return 1;
    }
    // Declared before the server, whose send function refers to it, so it is destroyed after the
    // server.
    LineWriter writer(protocolOutput.value().get());
    const std::unique_ptr<MCPServer> server =
        MCPServer::standard([&writer](const QByteArray& line) { writer.write(line); });
    log(QStringLiteral("vorlen mcp %1 ready (%2 tools; app bridge %3)")
            .arg(AgentEnvironment::version())
            .arg(AgentToolbox::all().size())
            .arg(AgentEnvironment::socketPath()));

    MCPServer* const serverPointer = server.get();
    QTimer drain;
    drain.setInterval(kDrainCheckMs);
    QObject::connect(&drain, &QTimer::timeout, [serverPointer] {
        if (serverPointer->inFlight() < 1) {
            QCoreApplication::exit(0);
        }
    });
    QPointer<QTimer> drainPointer(&drain);
    std::unique_ptr<QThread> reader(QThread::create([serverPointer, drainPointer] {
        readLines(serverPointer);
        // Queued behind every line, so the check sees each of them received.
        post([serverPointer, drainPointer] {
            if (serverPointer->inFlight() < 1) {
                QCoreApplication::exit(0);
            } else if (drainPointer) {
                // Runs on the main thread, where the timer lives; a QTimer must be started from
                // its own thread.
                drainPointer->start();
            }
        });
    }));
    reader->setStackSize(kReaderStackBytes);
    reader->start();
    const int status = QCoreApplication::exec();
    // The reader uses the server through a plain pointer, so it must end before the server is
    // destroyed.
    reader->wait();
    return status;
}

} // namespace MCPStdio

} // namespace vorlen
