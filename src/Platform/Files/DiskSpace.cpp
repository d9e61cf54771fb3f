#include "Platform/Files/DiskSpace.h"

#include <QFile>

#include <sys/statvfs.h>

namespace vorlen {

std::optional<std::int64_t> availableDiskBytes(const QString& path)
{
    struct statvfs status {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return std::int64_t(status.f_bavail) * std::int64_t(status.f_frsize);
}

} // namespace vorlen
