#include "Platform/Process/RunningProcess.h"

#include <cerrno>
#include <climits>

#include <unistd.h>

namespace vorlen::RunningProcess {

QByteArray executablePath()
{
    char running[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", running, sizeof running - 1);
    if (length <= 0) {
        return {};
    }
    return QByteArray(running, static_cast<qsizetype>(length));
}

int replaceWith(const QByteArray& program, char** argv)
{
    ::execv(program.constData(), argv);
    return errno;
}

} // namespace vorlen::RunningProcess
