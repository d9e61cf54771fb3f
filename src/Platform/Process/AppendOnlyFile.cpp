#include "Platform/Process/AppendOnlyFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {

namespace {

Error failure(const QString& path, int code)
{
    return Error::make(Error::Code::io, QStringLiteral("The file %1 cannot be written: %2.")
                                            .arg(quotedForMessage(path), QString::fromLocal8Bit(std::strerror(code))));
}

} // namespace

Result<AppendOnlyFile> AppendOnlyFile::open(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return failure(path, errno);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || ::lseek(descriptor, 0, SEEK_END) < 0) {
        const int code = errno;
        ::close(descriptor);
        return failure(path, code);
    }
    return AppendOnlyFile(descriptor, path, qint64(status.st_size));
}

AppendOnlyFile::AppendOnlyFile(int descriptor, QString path, qint64 size)
    : descriptor_(descriptor), path_(std::move(path)), size_(size)
{
}

AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)), size_(other.size_)
{
}

AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
    }
    return *this;
}

AppendOnlyFile::~AppendOnlyFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

Result<void> AppendOnlyFile::append(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int code = 0;
    while (left > 0) {
        // pwrite at the known end: a write cut short by a full disk leaves the offset where our bytes stop.
        const ssize_t written = ::pwrite(descriptor_, data, std::size_t(left), off_t(size_ + (bytes.size() - left)));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            code = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= written;
    }
    if (code == 0 && ::fdatasync(descriptor_) != 0) {
        code = errno;
    }
    if (code != 0) {
        // Half a piece is worse than none: readers would take it for the start of the next.
        while (::ftruncate(descriptor_, off_t(size_)) != 0 && errno == EINTR) {
        }
        return failure(path_, code);
    }
    size_ += bytes.size();
    return {};
}

} // namespace vorlen
