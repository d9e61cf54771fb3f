#include "Platform/Process/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorlen {

void FileDescriptor::reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd) {
        ::close(fd_);
    }
    fd_ = fd;
}

bool FileDescriptor::writeAll(int fd, const char* data, qsizetype size)
{
    if (fd < 0) {
        return false;
    }
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

qsizetype FileDescriptor::readSome(int fd, char* data, qsizetype size)
{
    for (;;) {
        const ssize_t count = ::read(fd, data, static_cast<size_t>(size));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return count < 0 ? -1 : static_cast<qsizetype>(count);
    }
}

Result<std::pair<FileDescriptor, FileDescriptor>> FileDescriptor::pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return Error::make(Error::Code::io, QStringLiteral("pipe() failed: ") + systemText(errno));
    }
    return std::pair<FileDescriptor, FileDescriptor>(FileDescriptor(fds[0]), FileDescriptor(fds[1]));
}

FileDescriptor::Readiness FileDescriptor::waitForInput(int input, int watched)
{
    for (;;) {
        pollfd entries[2] = {{input, POLLIN, 0}, {watched, 0, 0}};
        const nfds_t count = watched >= 0 ? 2 : 1;
        if (::poll(entries, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Readiness::failed;
        }
        if (count == 2 && (entries[1].revents & (POLLERR | POLLHUP)) != 0) {
            return Readiness::hungUp;
        }
        return Readiness::readable;
    }
}

bool FileDescriptor::waitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

QString FileDescriptor::systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace StandardStreams {

void ensureOpen()
{
    for (const int fd : {kInput, kOutput, kError}) {
        if (::fcntl(fd, F_GETFD) < 0) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

Result<FileDescriptor> takeOutput()
{
    const int kept = ::fcntl(kOutput, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        return Error::make(Error::Code::io,
                           QStringLiteral("cannot keep standard output: ") + FileDescriptor::systemText(errno));
    }
    FileDescriptor output(kept);
    if (::dup2(kError, kOutput) < 0) {
        return Error::make(Error::Code::io, QStringLiteral("cannot point standard output at standard error: ") +
                                                FileDescriptor::systemText(errno));
    }
    return output;
}

void silenceOutput()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, kOutput);
        ::close(null);
    }
}

void ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace StandardStreams

} // namespace vorlen
