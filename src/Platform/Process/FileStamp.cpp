/*
 * Turns one stat call into a value to compare; when the call fails the default stamp comes back,
 * so two unreadable paths compare equal.
 */
#include "Platform/Process/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace vorlen {

namespace {

std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    // The values follow the order of the fields in FileStamp.
    return {true,
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

} // namespace vorlen
