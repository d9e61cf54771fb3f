/*
 * Wraps Unix-domain stream sockets for both ends of a local connection. connect(), listen() and
 * accept() hand out raw descriptors that the caller must close, while their failure paths close
 * what they opened. Listening and accepted sockets are non-blocking, and writeAll() copes with a
 * full send buffer by polling until a deadline. The remaining functions prepare the socket's
 * folder, tell what lies at a path and identify the peer's user.
 */
#include "Platform/Ipc/LocalSocket.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorlen::LocalSocket {

namespace {

Error ioError(QString message)
{
    return Error::make(Error::Code::io, std::move(message));
}

// The address for a checked path; the length passed to bind/connect covers the whole structure.
sockaddr_un addressOf(const QByteArray& utf8)
{
    // Zeroing supplies the NUL after the path. The copy below has no bound of its own, so the path
    // must have passed checkPath().
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, utf8.constData(), static_cast<size_t>(utf8.size()));
    return address;
}

} // namespace

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Result<void> checkPath(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    // The limit counts UTF-8 bytes, not characters: "é" takes two.
    if (utf8.size() > kMaxPathBytes || utf8.isEmpty())
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("socket path is too long (%1 bytes, max %2): %3")
                               .arg(utf8.size())
                               .arg(kMaxPathBytes)
                               .arg(path));
    return {};
}

Result<int> connect(const QString& path)
{
    if (auto checked = checkPath(path); !checked)
        return checked.error();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ioError(QStringLiteral("socket() failed"));
    const sockaddr_un address = addressOf(path.toUtf8());
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return ioError(QStringLiteral("connect failed: ") + systemText(error));
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& data, double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as 0: whatever fits at once is sent, and the first full buffer
    // ends the call. The deadline is only looked at when send() would block, so it needs a
    // non-blocking descriptor.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    qsizetype written = 0;
    while (written < data.size()) {
        // MSG_NOSIGNAL: a closed peer is an error here, never a signal that ends the process.
        const ssize_t n =
            ::send(fd, data.constData() + written, static_cast<size_t>(data.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            // send() may take only part: if 4096 of 10000 bytes go, the next round starts at 4096.
            // A false result can therefore leave the peer with the beginning of the data.
            written += n;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // With 2.5 s left and a peer that reads nothing, the waits are about 1000, 1000 and 500
        // ms. The poll result is not needed, as the next send() shows whether there is room.
        const auto waitMs =
            std::min<long long>(1000, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, static_cast<int>(waitMs));
    }
    return true;
}

std::optional<unsigned> peerUserID(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel records these credentials when the connection is set up, so they do not follow
    // later changes in the peer.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return static_cast<unsigned>(credentials.uid);
}

unsigned ownUserID()
{
    // The effective ID is the one SO_PEERCRED reports, so the two can be compared.
    return static_cast<unsigned>(::geteuid());
}

Result<void> makePrivateFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // Walk down from the root so that only folders made here get 0700.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // Creating first and looking afterwards leaves no gap in which another process could make
        // the folder between the two.
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        const int error = errno;
        struct stat info {};
        // stat() follows links, so a link to a folder counts as one. Existing folders keep their
        // mode.
        if (error == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // Something other than a folder in the way yields EEXIST, which is reported as "not a
        // directory".
        return ioError(QStringLiteral("Could not create the folder %1: %2")
                           .arg(current, error == EEXIST ? systemText(ENOTDIR) : systemText(error)));
    }
    return {};
}

PathKind pathKind(const QString& path)
{
    struct stat info {};
    // lstat() does not follow links, so a link to a socket is `other`. A failure of any kind, not
    // just a missing file, gives `none`.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return PathKind::none;
    return S_ISSOCK(info.st_mode) ? PathKind::socket : PathKind::other;
}

Result<int> listen(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ioError(QStringLiteral("socket() failed: ") + systemText(errno));
    if (auto checked = checkPath(path); !checked) {
        ::close(fd);
        return checked.error();
    }
    const QByteArray native = QFile::encodeName(path);
    const sockaddr_un address = addressOf(path.toUtf8());
    // bind() creates the socket file and fails if the path already exists, so a leftover file has
    // to be gone before this call.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return ioError(QStringLiteral("bind(%1) failed: %2").arg(path, systemText(error)));
    }
    ::chmod(native.constData(), 0600);
    // Clients are refused until this call, so the chmod above runs before the first one can
    // connect.
    if (::listen(fd, 16) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.constData());
        return ioError(QStringLiteral("listen() failed: ") + systemText(error));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

std::optional<int> accept(int listenFD)
{
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
        // requested here.
        const int fd = ::accept4(listenFD, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        // An empty queue (EAGAIN) and a real failure both give nullopt.
        if (errno != EINTR)
            return std::nullopt;
    }
}

} // namespace vorlen::LocalSocket
