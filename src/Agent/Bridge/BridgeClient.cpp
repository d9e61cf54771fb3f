#include "Agent/Bridge/BridgeClient.h"

#include "Agent/Bridge/BridgeProtocol.h"
#include "Agent/Protocol/LineReader.h"
#include "Platform/Ipc/LocalSocket.h"
#include "Platform/Process/FileDescriptor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <vector>

namespace vorlen {

QString BridgeFailure::description() const
{
    return kind == Kind::unavailable ? QStringLiteral("The Vorlen app is not running.") : message;
}

namespace AgentBridgeClient {

bool isAvailable(const QString& path)
{
    Result<int> connected = LocalSocket::connect(path);
    if (!connected)
        return false;
    const FileDescriptor socket(connected.value());
    const std::optional<unsigned> peer = LocalSocket::peerUserID(socket.get());
    return peer && *peer == LocalSocket::ownUserID();
}

BridgeCallResult callSync(const QString& path, const QString& tool, const std::optional<JSONValue>& arguments,
                          double timeoutSeconds, Progress progress)
{
    using Clock = std::chrono::steady_clock;
    Result<int> connected = LocalSocket::connect(path);
    if (!connected)
        return BridgeFailure::unavailable();
    const FileDescriptor socket(connected.value());
    const int fd = socket.get();

    // Whoever listens at the path gets the arguments and decides what we report: it must be our own user.
    const std::optional<unsigned> peer = LocalSocket::peerUserID(fd);
    if (!peer || *peer != LocalSocket::ownUserID())
        return BridgeFailure::broken(
            QStringLiteral("The program listening at %1 runs under another user; the call was not sent.").arg(path));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!LocalSocket::writeAll(fd, BridgeProtocol::requestLine(id, tool, arguments), kWriteTimeoutSeconds))
        return BridgeFailure::broken(
            QStringLiteral("Could not send the request to the Vorlen app (%1).").arg(LocalSocket::systemText(errno)));

    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    LineReader reader(BridgeProtocol::kMaxLineBytes, LineReader::Overlong::stop);
    std::vector<LineReader::Line> lines;
    std::vector<char> scratch(64 * 1024);
    std::size_t next = 0;
    for (;;) {
        while (next < lines.size()) {
            const std::optional<BridgeProtocol::Reply> reply = BridgeProtocol::parseReply(lines[next++].bytes);
            if (!reply)
                continue;
            switch (reply->kind) {
            case BridgeProtocol::Reply::Kind::progress:
                if (progress && QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [progress, fraction = reply->fraction, message = reply->message] {
                            progress(fraction, message);
                        },
                        Qt::QueuedConnection);
                }
                continue;
            case BridgeProtocol::Reply::Kind::failure:
                return reply->error;
            case BridgeProtocol::Reply::Kind::success:
                return reply->output;
            }
        }
        lines.clear();
        next = 0;

        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return BridgeFailure::broken(
                QStringLiteral("The Vorlen app did not answer %1 within %2 s (it may still be working).")
                    .arg(tool)
                    .arg(static_cast<long long>(std::trunc(timeoutSeconds))));
        const auto waitMs =
            std::min<long long>(1000, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        if (!FileDescriptor::waitReadable(fd, static_cast<int>(waitMs)))
            continue;
        const qsizetype n = socket.readSome(scratch.data(), static_cast<qsizetype>(scratch.size()));
        if (n > 0) {
            if (!reader.append(scratch.data(), n, lines))
                return BridgeFailure::broken(
                    QStringLiteral("The Vorlen app sent a line longer than %1 bytes while running %2.")
                        .arg(BridgeProtocol::kMaxLineBytes)
                        .arg(tool));
            continue;
        }
        if (n == 0)
            // The tool may have finished its edit before the application went away.
            return BridgeFailure::broken(
                QStringLiteral("The Vorlen app closed the connection while running %1 (did it quit?).").arg(tool));
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        return BridgeFailure::broken(QStringLiteral("Reading from the Vorlen app failed: ") +
                                     LocalSocket::systemText(errno));
    }
}

QCoro::Task<BridgeCallResult> call(QString path, QString tool, std::optional<JSONValue> arguments,
                                   double timeoutSeconds, Progress progress)
{
    // The future is a named local: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    QFuture<BridgeCallResult> running =
        QtConcurrent::run(&BridgeProtocol::socketWaitPool(), [path, tool, arguments, timeoutSeconds, progress] {
            return callSync(path, tool, arguments, timeoutSeconds, progress);
        });
    co_return co_await std::move(running);
}

} // namespace AgentBridgeClient

} // namespace vorlen
