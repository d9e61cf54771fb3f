/*
 * Takes an flock lock on the file at a path and deletes that file on release. acquire() opens and
 * locks in a loop, then compares the locked file with the one now at the path, and starts again
 * when they differ. path_ decides whether release() also deletes the file: acquire() clears it
 * before giving up an attempt, so that then only the descriptor is closed.
 */
#include "Platform/Process/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorlen {

namespace {

constexpr int kRetryMilliseconds = 10;
const QString kHeldElsewhere = QStringLiteral("held elsewhere");

} // namespace

Result<FileLock> FileLock::acquire(const QString& path, int timeoutMilliseconds)
{
    const QByteArray name = QFile::encodeName(path);
    const QDeadlineTimer deadline(timeoutMilliseconds);
    const auto failure = [&](const char* doing, int code) {
        return Error::make(Error::Code::io, QStringLiteral("The lock file %1 cannot be %2: %3.")
                                                .arg(quotedForMessage(path), QLatin1String(doing),
                                                     QString::fromLocal8Bit(std::strerror(code))));
    };
    while (true) {
        const int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return failure("created", errno);
        }
        FileLock lock(descriptor, path);
        // Non-blocking, as a blocking flock could not honour the deadline. The deadline is looked
        // at only after a refused try, so a timeout of 0 still tries once.
        while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            if (code == EINTR) {
                continue;
            }
            if (code != EWOULDBLOCK) {
                lock.path_.clear();
                return failure("locked", code);
            }
            if (deadline.hasExpired()) {
                // With path_ left set, the destructor would delete the file from under its current
                // holder.
                lock.path_.clear();
                return Error::make(
                    Error::Code::io,
                    QStringLiteral("The lock file %1 is locked by another program.").arg(quotedForMessage(path)),
                    kHeldElsewhere);
            }
            QThread::msleep(kRetryMilliseconds);
        }
        // The previous holder deletes the file as it lets go: a lock on a file no longer at `path` guards nothing.
        struct stat locked {};
        struct stat current {};
        if (::fstat(descriptor, &locked) == 0 && ::stat(name.constData(), &current) == 0 &&
            locked.st_dev == current.st_dev && locked.st_ino == current.st_ino) {
            return lock;
        }
        // The path may by now name a file that another process has locked, so only this descriptor
        // may go.
        lock.path_.clear();
    }
}

bool FileLock::isHeldElsewhere(const Error& error)
{
    return error.detail == kHeldElsewhere;
}

FileLock::FileLock(FileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::exchange(other.path_, {}))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // Lets go of the lock held so far; otherwise its descriptor would leak and that lock would
        // stay.
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

void FileLock::release()
{
    if (descriptor_ < 0) {
        return;
    }
    // Deleted while still locked, so a waiter that then gets the lock sees the file gone and starts again.
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
    }
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace vorlen
