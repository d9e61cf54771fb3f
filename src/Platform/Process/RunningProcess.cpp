/*
 * Wraps the system calls for finding, replacing and probing processes.
 */
#include "Platform/Process/RunningProcess.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <unistd.h>

namespace vorlen::RunningProcess {

QByteArray executablePath()
{
    char running[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", running, sizeof running - 1);
    if (length <= 0) {
        return {};
    }
    // readlink writes no terminating null, so the length is passed on.
    return QByteArray(running, static_cast<qsizetype>(length));
}

int replaceWith(const QByteArray& program, char** argv)
{
    ::execv(program.constData(), argv);
    return errno;
}

long long currentID()
{
    return ::getpid();
}

bool exists(long long processID)
{
    // Signal 0 delivers nothing; EPERM still proves that the process is there.
    return processID > 0 && (::kill(pid_t(processID), 0) == 0 || errno == EPERM);
}

} // namespace vorlen::RunningProcess
