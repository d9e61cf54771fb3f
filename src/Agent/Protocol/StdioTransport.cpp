#include "Agent/Protocol/StdioTransport.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Protocol/MCPServer.h"
#include "Agent/Framework/AgentToolbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace vorlen {

void LineWriter::write(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    const std::scoped_lock locked(lock_);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd_, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            // The client closed its end: nobody is left to answer.
            ::_exit(0);
        }
        written += result;
    }
}

namespace MCPStdio {

namespace {

constexpr uint kReaderStackBytes = 1024 * 1024;
constexpr int kDrainCheckMs = 20;

void post(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
}

// Reads standard input to its end, posting each line (or the overlong-line notice) to the main thread.
void readLines(MCPServer* server)
{
    QByteArray pending;
    bool overlong = false;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (buffer[i] != '\n') {
                continue;
            }
            if (overlong) {
                overlong = false;
                post([server] { server->receiveOverlongLine(); });
            } else {
                QByteArray line = pending + QByteArray(buffer + start, i - start);
                post([server, line] { server->receive(line); });
            }
            pending.clear();
            start = i + 1;
        }
        if (!overlong) {
            pending.append(buffer + start, count - start);
            if (pending.size() > MCPServer::kMaxLineBytes) {
                overlong = true;
                pending.clear();
            }
        }
    }
    if (overlong) {
        post([server] { server->receiveOverlongLine(); });
    } else if (!pending.isEmpty()) {
        post([server, pending] { server->receive(pending); });
    }
}

} // namespace

void log(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int describe(const QString& path)
{
    const std::unique_ptr<MCPServer> server = MCPServer::standard([](const QByteArray&) {});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(server->frontDescription().compact()) < 0 || !file.commit()) {
        log(QStringLiteral("vorlen mcp: cannot write %1: %2").arg(path, file.errorString()));
        return 1;
    }
    return 0;
}

int run()
{
    AgentEnvironment::adoptAppPreferences();
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    const int protocolFd = ::dup(STDOUT_FILENO);
    if (protocolFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        log(QStringLiteral("vorlen mcp: cannot take over standard output"));
        return 1;
    }
    LineWriter writer(protocolFd);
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
                drainPointer->start();
            }
        });
    }));
    reader->setStackSize(kReaderStackBytes);
    reader->start();
    const int status = QCoreApplication::exec();
    reader->wait();
    ::close(protocolFd);
    return status;
}

} // namespace MCPStdio

} // namespace vorlen
