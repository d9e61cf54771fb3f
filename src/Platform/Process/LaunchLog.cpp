#include "Platform/Process/LaunchLog.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <ctime>

#include <unistd.h>

namespace vorlen {

Q_LOGGING_CATEGORY(launchLog, "vorlen.launch", QtWarningMsg)

namespace {

// Milliseconds since this process started; -1 when the system cannot tell.
qint64 millisecondsSinceStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The command name in parentheses may hold spaces: the fields are counted after its closing one. The start
    // time is field 22, in clock ticks since boot, on the clock CLOCK_BOOTTIME reads.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTimeField = 22 - 3;
    bool isNumber = false;
    const qint64 startTicks = fields.size() > kStartTimeField ? fields[kStartTimeField].toLongLong(&isNumber) : 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!isNumber || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return -1;
    }
    const qint64 nowMilliseconds = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMilliseconds - startTicks * 1000 / ticksPerSecond;
}

} // namespace

void LaunchLog::reached(const char* milestone)
{
    qCInfo(launchLog).noquote() << milestone << "after" << millisecondsSinceStart() << "ms";
}

} // namespace vorlen
