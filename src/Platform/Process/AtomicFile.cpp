#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorlen {

namespace {

// Keeps ".<name>.saving-XXXXXX" under the usual 255-byte limit for a name of up to 255 bytes.
constexpr int kMaxTemporaryNameCharacters = 100;
const QString kTemporaryInfix = QStringLiteral(".saving-");
constexpr int kRandomCharacters = 6;

std::mutex faultMutex;
std::optional<AtomicFile::Fault> injectedFault; // guarded by faultMutex

// The errno injected for `step`, or 0.
int injectedError(AtomicFile::Step step)
{
    const std::scoped_lock lock(faultMutex);
    return injectedFault && injectedFault->step == step ? injectedFault->error : 0;
}

QString reasonText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

const char* stepName(AtomicFile::Step step)
{
    switch (step) {
    case AtomicFile::Step::create:
        return "creating the temporary file";
    case AtomicFile::Step::write:
        return "writing";
    case AtomicFile::Step::sync:
        return "flushing to disk";
    case AtomicFile::Step::close:
        return "closing";
    case AtomicFile::Step::rename:
        return "renaming into place";
    }
    return "";
}

Error writeFailure(const QString& path, AtomicFile::Step step, int code)
{
    return Error::make(
        Error::Code::io,
        QStringLiteral("The file %1 cannot be written: %2.").arg(quotedForMessage(path), reasonText(code)),
        QString::fromLatin1(stepName(step)));
}

// Moves `from` to `to` unless something is at `to`; `error` gets errno on failure (EEXIST when taken).
// File systems without RENAME_NOREPLACE get a hard link, which fails the same way on a taken name.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to, int& error)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = errno;
        return false;
    }
    if (::link(from.constData(), to.constData()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(from.constData());
    return true;
}

// The umask, read without changing it (umask() would race with other threads creating files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool isNumber = false;
                const uint mask = line.mid(6).trimmed().toUInt(&isNumber, 8);
                if (isNumber) {
                    return static_cast<mode_t>(mask);
                }
            }
        }
    }
    return 022;
}

QString temporaryPrefix(const QString& fileName)
{
    return QLatin1Char('.') + fileName.left(kMaxTemporaryNameCharacters) + kTemporaryInfix;
}

// The file a write of `path` replaces: a symbolic link is followed, so the link stays and its target changes.
QString destinationOf(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) {
        return info.canonicalFilePath();
    }
    return info.absoluteFilePath();
}

bool writeAll(int descriptor, const QByteArray& bytes, int& error)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (const int injected = injectedError(AtomicFile::Step::write)) {
            error = injected;
            return false;
        }
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A descriptor closed on every path out of write().
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }
    void reset()
    {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_;
};

// Deletes the unlocked temporary files in `folderPath` whose names start with `prefix`.
int removeStale(const QString& folderPath, const QString& prefix)
{
    const QDir folder(folderPath);
    int removed = 0;
    for (const QString& name : folder.entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden)) {
        const qsizetype infix = name.size() - kRandomCharacters - kTemporaryInfix.size();
        if (infix < 1 || name.mid(infix, kTemporaryInfix.size()) != kTemporaryInfix) {
            continue;
        }
        const QByteArray candidate = QFile::encodeName(folder.filePath(name));
        const Descriptor file(::open(candidate.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (file.get() >= 0 && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && ::unlink(candidate.constData()) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

void AtomicFile::setFaultForTesting(std::optional<Fault> fault)
{
    const std::scoped_lock lock(faultMutex);
    injectedFault = fault;
}

Result<void> AtomicFile::write(const QString& path, const QByteArray& bytes)
{
    return write(path, bytes, true);
}

Result<void> AtomicFile::writeNew(const QString& path, const QByteArray& bytes)
{
    return write(path, bytes, false);
}

Result<void> AtomicFile::write(const QString& path, const QByteArray& bytes, bool replaces)
{
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty()) {
        return Error::make(
            Error::Code::invalidArgument,
            QStringLiteral("The file %1 cannot be written: the path names no file.").arg(quotedForMessage(path)));
    }
    // A new file never follows a link planted under its name: the name itself must be free.
    const QString destination = replaces ? destinationOf(path) : QFileInfo(path).absoluteFilePath();
    const QFileInfo destinationInfo(destination);
    QByteArray temporary =
        QFile::encodeName(QDir(destinationInfo.absolutePath()).filePath(temporaryPrefix(destinationInfo.fileName())) +
                          QString(kRandomCharacters, QLatin1Char('X')));

    int error = injectedError(Step::create);
    Descriptor file(error ? -1 : ::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return writeFailure(path, Step::create, error ? error : errno);
    }
    // Held until the rename (through `lock`, which shares the open file): a temporary nobody holds is stale.
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    Descriptor lock(::dup(file.get()));
    const auto fail = [&](Step step, int code) {
        ::unlink(temporary.constData());
        return writeFailure(path, step, code);
    };

    struct stat existing {};
    const mode_t mode = ::stat(QFile::encodeName(destination).constData(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                                           : (0666 & ~currentUmask());
    ::fchmod(file.get(), mode);

    if (!writeAll(file.get(), bytes, error)) {
        return fail(Step::write, error);
    }
    error = injectedError(Step::sync);
    if (error || ::fsync(file.get()) != 0) {
        return fail(Step::sync, error ? error : errno);
    }
    error = injectedError(Step::close);
    if (error) {
        return fail(Step::close, error);
    }
    if (::close(file.release()) != 0) {
        return fail(Step::close, errno);
    }
    error = injectedError(Step::rename);
    if (!error && !replaces) {
        if (!renameWithoutReplacing(temporary, QFile::encodeName(destination), error)) {
            ::unlink(temporary.constData());
            if (error == EEXIST) {
                return Error::make(Error::Code::alreadyExists,
                                   QStringLiteral("The file %1 already exists.").arg(quotedForMessage(path)));
            }
            return writeFailure(path, Step::rename, error);
        }
    } else if (error || ::rename(temporary.constData(), QFile::encodeName(destination).constData()) != 0) {
        return fail(Step::rename, error ? error : errno);
    }
    // The rename itself lasts only once the folder is on disk; the content is already safe, so a failure here
    // changes nothing the caller could act on.
    Descriptor folder(
        ::open(QFile::encodeName(destinationInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return {};
}

Result<void> AtomicFile::makeFolder(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) {
        return {};
    }
    qsizetype next = 1;
    while (next > 0) {
        next = absolute.indexOf(QLatin1Char('/'), next + 1);
        const QString part = next < 0 ? absolute : absolute.left(next);
        if (::mkdir(QFile::encodeName(part).constData(), 0777) != 0 && errno != EEXIST) {
            const int code = errno;
            return Error::make(Error::Code::io, QStringLiteral("The folder %1 cannot be created: %2.")
                                                    .arg(quotedForMessage(absolute), reasonText(code)));
        }
    }
    if (!QFileInfo(absolute).isDir()) {
        return Error::make(Error::Code::io, QStringLiteral("The folder %1 cannot be created: %2.")
                                                .arg(quotedForMessage(absolute), reasonText(ENOTDIR)));
    }
    return {};
}

int AtomicFile::removeStaleTemporaries(const QString& path)
{
    const QFileInfo destination(destinationOf(path));
    return removeStale(destination.absolutePath(), temporaryPrefix(destination.fileName()));
}

int AtomicFile::removeStaleTemporariesIn(const QString& folder)
{
    return removeStale(folder, QStringLiteral("."));
}

} // namespace vorlen
