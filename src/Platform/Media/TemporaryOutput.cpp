/*
 * Reserves a randomly named file beside the destination, then either renames it into place or
 * unlinks it. A non-empty path_ means that file is still this object's to remove, and
 * lockDescriptor_ keeps it open and locked meanwhile. create() sets both, place() clears both
 * after a successful rename, and discard() clears both on failure or destruction. removeStale()
 * tries to take the same lock from outside to find out whether a temporary file still has a
 * writer.
 */
#include "Platform/Media/TemporaryOutput.h"
#include "Platform/Media/FFmpegError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorlen {

namespace {

// Bounds the loop in create(), which goes round again for a taken name as well as for a file lost
// before it was locked.
constexpr int kMaxNameAttempts = 32;
// Keeps ".<name>.partial-XXXXXX.<extension>" under the usual 255-byte limit for a name of up to 255 bytes.
constexpr int kMaxOutputNameCharacters = 100;
// Used both where create() appends the extension and in the pattern of isTemporaryName(), so that
// a name made by the one is recognised by the other.
constexpr int kMaxExtensionCharacters = 16;

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString randomSuffix()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    // The pattern in isTemporaryName() expects exactly this many characters from this alphabet.
    for (int i = 0; i < 6; ++i) {
        // The - 1 leaves out the terminating NUL, and bounded() excludes its argument, so the
        // index runs from 0 to 61.
        suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))]);
    }
    return suffix;
}

// Whether `path` still names the file open as `descriptor`.
bool namesSameFile(const QByteArray& path, int descriptor)
{
    struct stat named {};
    struct stat open {};
    // Device and inode together identify a file. lstat() does not follow a symbolic link put at
    // the path, so a link to the open file does not count as the file.
    return ::lstat(path.constData(), &named) == 0 && ::fstat(descriptor, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// Renames `from` to `to` unless something is at `to` (errno EEXIST then).
bool renameAsNew(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Other errors, EEXIST among them, are final. errno stays set for place() to read.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: link() refuses a taken name just as well.
    if (::link(from.constData(), to.constData()) != 0) {
        return false;
    }
    ::unlink(from.constData());
    // link() has already given the file its final name here, so the result does not hang on
    // unlink().
    return true;
}

} // namespace

TemporaryOutput::TemporaryOutput(QString path, QString destinationPath, int lockDescriptor)
    : path_(std::move(path)), destinationPath_(std::move(destinationPath)), lockDescriptor_(lockDescriptor)
{
}

// Leaves `other` with an empty path and descriptor -1, so its destructor neither unlinks the file
// nor closes the lock that now belong here.
TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : path_(std::exchange(other.path_, {})), destinationPath_(std::move(other.destinationPath_)),
      lockDescriptor_(std::exchange(other.lockDescriptor_, -1))
{
}

TemporaryOutput& TemporaryOutput::operator=(TemporaryOutput&& other) noexcept
{
    // Without this test a self-move would delete the object's own file in discard().
    if (this != &other) {
        // The file held so far goes first; overwriting the members would leave it on disk and its
        // descriptor open.
        discard();
        path_ = std::exchange(other.path_, {});
        destinationPath_ = std::move(other.destinationPath_);
        lockDescriptor_ = std::exchange(other.lockDescriptor_, -1);
    }
    return *this;
}

void TemporaryOutput::releaseLock()
{
    if (lockDescriptor_ >= 0) {
        ::close(lockDescriptor_);
        // Makes a second call harmless: the number may by then belong to another open file.
        lockDescriptor_ = -1;
    }
}

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

Result<TemporaryOutput> TemporaryOutput::create(const QString& destinationPath)
{
    const QFileInfo destination(destinationPath);
    const QString absolute = destination.absoluteFilePath();
    // A path ending in a slash, such as "/videos/", has an empty file name too.
    if (destinationPath.isEmpty() || destination.fileName().isEmpty()) {
        return cannotWrite(destinationPath, QStringLiteral("the path names no file"), Error::Code::invalidArgument);
    }
    const QFileInfo folder(destination.absolutePath());
    if (!folder.exists()) {
        return cannotWrite(absolute, QStringLiteral("its folder does not exist"), Error::Code::notFound);
    }
    if (!folder.isDir()) {
        return cannotWrite(absolute, QStringLiteral("%1 is not a folder").arg(folder.absoluteFilePath()),
                           Error::Code::notFound);
    }
    // Found out now rather than at the rename, which would fail only after the whole file had been
    // written.
    if (destination.isDir()) {
        return cannotWrite(absolute, QStringLiteral("a folder of that name is in the way"), Error::Code::alreadyExists);
    }

    // "take.mp4" gives ".take.mp4.partial-aB3xY9.mp4": fileName() keeps its own extension and the
    // last one is added again.
    const QString prefix = QStringLiteral(".%1.partial-").arg(destination.fileName().left(kMaxOutputNameCharacters));
    // The extension comes last again, for tools that go by it (FFmpeg's M4A writer warns otherwise).
    const QString extension = destination.suffix().isEmpty() || destination.suffix().size() > kMaxExtensionCharacters
                                  ? QString()
                                  : QStringLiteral(".") + destination.suffix();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString candidate = QDir(folder.absoluteFilePath()).filePath(prefix + randomSuffix() + extension);
        const QByteArray encoded = QFile::encodeName(candidate);
        // O_EXCL makes the call fail if anything has the name already, so an existing file is not
        // opened or truncated. O_CLOEXEC keeps a program started meanwhile from inheriting the
        // descriptor, and with it the lock.
        const int descriptor = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            // Another export's removeStale() may take the file in the moment before the lock: then it is gone,
            // and another name is tried.
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && namesSameFile(encoded, descriptor)) {
                return TemporaryOutput(candidate, absolute, descriptor);
            }
            ::close(descriptor);
            continue;
        }
        // Another name helps only against EEXIST; a missing permission or a full disk would fail
        // the same way again.
        if (errno != EEXIST) {
            const int code = errno;
            return cannotWrite(absolute, QStringLiteral("its folder does not accept new files"), Error::Code::io,
                               errnoText(code));
        }
    }
    return cannotWrite(absolute, QStringLiteral("no free temporary name was found in its folder"), Error::Code::io);
}

Result<void> TemporaryOutput::commit()
{
    return place(Placing::replacing);
}

Result<void> TemporaryOutput::commitAsNew()
{
    return place(Placing::asNew);
}

Result<void> TemporaryOutput::place(Placing placing)
{
    // Empty after a commit, a discard or a move away from this object.
    if (path_.isEmpty()) {
        return cannotWrite(destinationPath_, QStringLiteral("the finished file is gone"), Error::Code::io);
    }
    const QByteArray temporary = QFile::encodeName(path_);
    const int descriptor = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
    // The data reaches the disk before the rename, so that a power cut afterwards does not leave
    // the destination naming a file whose contents were not written.
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    // Taken before close(), which may change errno.
    const int syncError = errno;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!synced) {
        discard();
        return cannotWrite(destinationPath_, QStringLiteral("the finished file could not be saved to disk"),
                           Error::Code::io, errnoText(syncError));
    }
    const QByteArray destination = QFile::encodeName(destinationPath_);
    if (placing == Placing::asNew ? !renameAsNew(temporary, destination)
                                  : ::rename(temporary.constData(), destination.constData()) != 0) {
        // Saved before discard(), whose unlink() and close() may overwrite it.
        const int code = errno;
        discard();
        if (code == EEXIST) {
            return cannotWrite(destinationPath_, QStringLiteral("a file of that name is already there"),
                               Error::Code::alreadyExists);
        }
        return cannotWrite(destinationPath_, QStringLiteral("the finished file could not be moved into place"),
                           Error::Code::io, errnoText(code));
    }
    // Must be cleared before the destructor runs discard(). The lock belongs to the file, not to
    // its name, so it would otherwise stay on the finished file at the destination.
    path_.clear();
    releaseLock();
    return {};
}

void TemporaryOutput::discard()
{
    // The name is removed while the lock is still held, so removeStale() cannot take the lock in
    // between.
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
        path_.clear();
    }
    releaseLock();
}

bool TemporaryOutput::isTemporaryName(const QString& fileName)
{
    // ".take.mp4.partial-aB3xY9.mp4" and the same without the last ".mp4" match; a name without
    // the leading dot or with five random characters does not.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.partial-[A-Za-z0-9]{6}(\\.[^./]{1,%1})?$").arg(kMaxExtensionCharacters));
    return pattern.match(fileName).hasMatch();
}

QStringList TemporaryOutput::removeStale(const QString& folder)
{
    QStringList removed;
    // Hidden is needed because temporary names begin with a dot.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!isTemporaryName(name)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO with a matching name
        // from blocking the open. Reading access is enough for flock().
        const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            continue;
        }
        struct stat status {};
        // Held by a writer that is alive, or no longer the file that was listed: left alone.
        const bool stale = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                           ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && namesSameFile(path, descriptor);
        // Unlinked while the lock is held: a create() that has made this file but not locked it
        // yet then fails its flock() or namesSameFile() and picks another name.
        if (stale && ::unlink(path.constData()) == 0) {
            removed.append(name);
        }
        ::close(descriptor);
    }
    return removed;
}

} // namespace vorlen
