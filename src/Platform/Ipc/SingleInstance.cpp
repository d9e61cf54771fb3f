/*
 * Lets one process per socket path act as the running instance and lets later launches pass their
 * requests to it. claim() takes a file lock, replaces a leftover socket and starts the server,
 * whose thread gathers bytes into lines in the shared Inbox. A complete request is posted to the
 * thread of `context`, answered there with "ok" and then given to the callback. handOver() is the
 * other end of that exchange: it connects, checks the peer's user, sends one line and waits for
 * the answer. stopTaking() shuts the gate before it stops the server, and the lock outlasts both.
 */
#include "Platform/Ipc/SingleInstance.h"

#include "Base/JSONValue.h"
#include "Platform/Ipc/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorlen {

namespace {

// A request is a few paths; anything longer is no launcher of ours.
constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

Error ioError(QString message, QString detail = {})
{
    return Error::make(Error::Code::io, std::move(message), std::move(detail));
}

} // namespace

// The server thread's side: partial lines per connection, and the way to the owner's thread.
struct SingleInstance::Inbox {
    QObject* context = nullptr;
    std::function<void(const Request&)> received;
    // Cleared before the server stops, so a request already posted to the owner's thread finds it
    // false and goes unanswered.
    std::atomic<bool> isOpen{true};
    // An entry lives from a connection's first bytes to its newline or its closing. The key is an
    // address a later connection may reuse, so `closed` has to erase it.
    std::map<const SocketConnection*, QByteArray> partial; // the server's thread only
    std::set<const SocketConnection*> waiting;             // sent their line; the server's thread only
};

// JSON escapes line breaks inside texts, so the newline handOver() appends is the one that ends
// the request, even when a path contains one.
QByteArray SingleInstance::encode(const Request& request)
{
    JSONValue::Array open;
    for (const QString& item : request.open) {
        open.emplace_back(item);
    }
    return JSONValue(JSONValue::Object{{QStringLiteral("open"), JSONValue(std::move(open))},
                                       {QStringLiteral("background"), JSONValue(request.isBackground)}})
        .compact();
}

// One bad member refuses the whole request instead of opening part of it: {"open": ["/a", 3]}
// gives none, while {"open": ["/a"]} gives one item with `isBackground` left false. Members with
// other names are ignored.
std::optional<SingleInstance::Request> SingleInstance::decode(const QByteArray& line)
{
    Result<JSONValue> parsed = JSONValue::parse(line, 4);
    if (!parsed || parsed->objectValue() == nullptr) {
        return std::nullopt;
    }
    const JSONValue::Object& members = *parsed->objectValue();
    const auto open = members.find(QStringLiteral("open"));
    if (open == members.end() || open->second.arrayValue() == nullptr) {
        return std::nullopt;
    }
    Request request;
    for (const JSONValue& item : *open->second.arrayValue()) {
        const std::optional<QString> text = item.stringValue();
        if (!text) {
            return std::nullopt;
        }
        request.open.append(*text);
    }
    if (const auto background = members.find(QStringLiteral("background")); background != members.end()) {
        const std::optional<bool> flag = background->second.boolValue();
        if (!flag) {
            return std::nullopt;
        }
        request.isBackground = *flag;
    }
    return request;
}

QString SingleInstance::defaultSocketPath()
{
    // An empty variable counts as unset. cleanPath folds a doubled slash: "/run/user/1000/" gives
    // "/run/user/1000/vorlen/app.sock".
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QDir::cleanPath(runtime + QStringLiteral("/vorlen/app.sock"));
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlen/app.sock");
}

// A separate file, because claim() unlinks and recreates the socket, while competing processes
// must all lock the same lasting file.
QString SingleInstance::lockPathFor(const QString& socketPath)
{
    return socketPath + QStringLiteral(".lock");
}

Result<SingleInstance::Handover> SingleInstance::handOver(const QString& socketPath, const Request& request,
                                                          int timeoutMs)
{
    // Links are not followed, so a symbolic link to a socket is `other` and reads as noneRunning
    // too.
    if (LocalSocket::pathKind(socketPath) != LocalSocket::PathKind::socket) {
        return Handover::noneRunning;
    }
    // A socket nobody listens on any more refuses the connection.
    Result<int> connected = LocalSocket::connect(socketPath);
    if (!connected) {
        return Handover::noneRunning;
    }
    // Owns the descriptor from here on, so each return below closes the connection.
    const FileDescriptor socket(connected.value());
    // Whoever listens there gets our files: only an application of this user is trusted with them.
    const std::optional<unsigned> peer = LocalSocket::peerUserID(socket.get());
    // A peer the system cannot identify is turned away like a foreign one, before a byte of the
    // request is sent.
    if (!peer || *peer != LocalSocket::ownUserID()) {
        return ioError(QStringLiteral("The application socket %1 belongs to another user").arg(socketPath));
    }
    // Taken before the write, so sending and waiting share one budget: of 5000 ms, a write that
    // takes 1200 leaves 3800 for the answer.
    const auto started = std::chrono::steady_clock::now();
    if (!LocalSocket::writeAll(socket.get(), encode(request) + '\n', timeoutMs / 1000.0)) {
        // A listener that closed meanwhile (it is quitting) resets the connection.
        if (errno == EPIPE || errno == ECONNRESET) {
            return Handover::noneRunning;
        }
        return ioError(QStringLiteral("The running application did not take the request at %1").arg(socketPath));
    }
    QByteArray answer;
    for (;;) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        // Worked out anew on each pass, so an answer arriving byte by byte cannot stretch the
        // wait.
        const int left = timeoutMs - static_cast<int>(spent);
        if (left <= 0 || !FileDescriptor::waitReadable(socket.get(), left)) {
            return ioError(QStringLiteral("The running application does not answer at %1").arg(socketPath));
        }
        char buffer[64];
        const qsizetype n = socket.readSome(buffer, sizeof buffer);
        // End of stream or a failed read: what has arrived so far is judged below.
        if (n <= 0) {
            break;
        }
        answer.append(buffer, n);
        // The answer is one short line, so a listener that keeps sending without a newline is cut
        // off here.
        if (answer.contains('\n') || answer.size() > 64) {
            break;
        }
    }
    // Closed without a word: the application stopped taking launches before it had this one.
    if (answer.isEmpty()) {
        return Handover::noneRunning;
    }
    if (answer.trimmed() != "ok") {
        return ioError(QStringLiteral("The running application refused the request at %1").arg(socketPath));
    }
    return Handover::handedOver;
}

SingleInstance::SingleInstance(QObject* context, std::function<void(const Request& request)> received)
    : inbox_(std::make_shared<Inbox>())
{
    inbox_->context = context;
    inbox_->received = std::move(received);
}

// The members go after this body, so the lock is released once the server has stopped and its
// socket file is removed.
SingleInstance::~SingleInstance()
{
    stopTaking();
}

void SingleInstance::stopTaking()
{
    // Must come before stop(): calls already queued for the owner's thread may run after the
    // server is gone, and this flag is what makes them do nothing.
    inbox_->isOpen = false;
    server_.stop();
}

QString SingleInstance::lockPath() const
{
    return isClaimed() ? lockPathFor(socketPath_) : QString();
}

// The order matters: the folder must exist before the lock file, the lock must be held before the
// socket is touched, and the members are set last, so a failure leaves the object unclaimed.
Result<SingleInstance::Claim> SingleInstance::claim(const QString& socketPath)
{
    if (isClaimed()) {
        return Claim::claimed;
    }
    if (auto checked = LocalSocket::checkPath(socketPath); !checked) {
        return checked.error();
    }
    if (auto folder = LocalSocket::makePrivateFolder(QFileInfo(socketPath).absolutePath()); !folder) {
        return folder.error();
    }
    const QString lockPath = lockPathFor(socketPath);
    // Local until the server has started, so each early return drops the lock. O_CLOEXEC matters
    // because a flock belongs to the open file: a program started from here would otherwise
    // inherit it and keep the lock after this process ends.
    FileDescriptor lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.isValid()) {
        return ioError(QStringLiteral("Could not open the lock file %1").arg(lockPath), LocalSocket::systemText(errno));
    }
    int locked;
    do {
        locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            return Claim::heldByAnother;
        }
        return ioError(QStringLiteral("Could not lock %1").arg(lockPath), LocalSocket::systemText(errno));
    }
    // Holding the lock, whatever socket is at the path was left by a process that has ended.
    switch (LocalSocket::pathKind(socketPath)) {
    case LocalSocket::PathKind::none:
        break;
    case LocalSocket::PathKind::socket:
        // ENOENT means the file vanished since pathKind() looked, which is the wanted result.
        if (::unlink(QFile::encodeName(socketPath).constData()) != 0 && errno != ENOENT) {
            return ioError(QStringLiteral("Could not remove the old application socket %1").arg(socketPath),
                           LocalSocket::systemText(errno));
        }
        break;
    case LocalSocket::PathKind::other:
        return ioError(QStringLiteral("Something other than a socket is at %1").arg(socketPath));
    }

    // The handlers hold the Inbox rather than `this`, because a queued call can outlive the
    // object.
    const std::shared_ptr<Inbox> inbox = inbox_;
    SocketServer::Handler handler;
    handler.received = [inbox](const std::shared_ptr<SocketConnection>& connection, const char* data, qsizetype size) {
        if (inbox->waiting.contains(connection.get())) {
            return false; // one request a connection: more bytes before the answer are no launcher's
        }
        QByteArray& line = inbox->partial[connection.get()];
        line.append(data, size);
        // A request may arrive in several pieces, so the search runs over all bytes gathered so
        // far. Bytes after the newline in the same piece are dropped.
        const qsizetype end = line.indexOf('\n');
        if (end < 0) {
            return line.size() <= kMaxRequestBytes;
        }
        const std::optional<Request> request = decode(line.left(end));
        // `line` refers into this entry and must not be used after the erase.
        inbox->partial.erase(connection.get());
        if (!request) {
            // Any answer but "ok" makes handOver() fail at once instead of waiting for its
            // timeout.
            connection->writeAll("refused\n", 1.0);
            return false;
        }
        // Answered only once the owner's thread has the request: an application that stops taking launches
        // (it is quitting) closes the connection unanswered instead, and the launch waits to start on its own.
        // The server keeps the connection until then, so stopping it is what closes the connection.
        QMetaObject::invokeMethod(
            inbox->context,
            [inbox, request = *request, waiting = std::weak_ptr<SocketConnection>(connection)] {
                // The weak pointer does not keep the connection open: when the peer has hung up
                // meanwhile, the lock yields null and the request is dropped.
                const std::shared_ptr<SocketConnection> connection = waiting.lock();
                if (!inbox->isOpen || connection == nullptr || !connection->writeAll("ok\n", 1.0)) {
                    return;
                }
                if (inbox->received) {
                    inbox->received(request);
                }
            },
            Qt::QueuedConnection);
        inbox->waiting.insert(connection.get());
        return true;
    };
    handler.closed = [inbox](const std::shared_ptr<SocketConnection>& connection) {
        inbox->partial.erase(connection.get());
        inbox->waiting.erase(connection.get());
    };
    if (auto started = server_.start(socketPath, std::move(handler)); !started) {
        return started.error();
    }
    // From here isClaimed() is true and lockPath() has a path to report.
    lock_ = std::move(lock);
    socketPath_ = socketPath;
    return Claim::claimed;
}

} // namespace vorlen
