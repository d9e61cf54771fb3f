#include "Platform/Process/ConsoleStream.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace vorlen {

ConsoleStream& ConsoleStream::standardOutput()
{
    static ConsoleStream stream(STDOUT_FILENO);
    return stream;
}

ConsoleStream& ConsoleStream::standardError()
{
    static ConsoleStream stream(STDERR_FILENO);
    return stream;
}

void ConsoleStream::ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool ConsoleStream::write(const QByteArray& bytes)
{
    if (isClosed()) {
        return false;
    }
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, at, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            closed_.store(true, std::memory_order_release);
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

} // namespace vorlen
