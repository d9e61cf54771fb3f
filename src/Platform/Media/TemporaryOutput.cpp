#include "Platform/Media/TemporaryOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorlen {

namespace {

constexpr int kMaxNameAttempts = 32;
// Keeps ".<name>.partial-XXXXXX.<extension>" under the usual 255-byte limit for a name of up to 255 bytes.
constexpr int kMaxNameCharacters = 100;
constexpr int kMaxExtensionCharacters = 16;

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString randomSuffix()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))]);
    }
    return suffix;
}

Error cannotWrite(const QString& destination, const QString& reason, Error::Code code, QString detail = {})
{
    return Error::make(code, QStringLiteral("The file %1 cannot be written: %2.").arg(destination, reason),
                       std::move(detail));
}

} // namespace

TemporaryOutput::TemporaryOutput(QString path, QString destinationPath)
    : path_(std::move(path)), destinationPath_(std::move(destinationPath))
{
}

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : path_(std::exchange(other.path_, {})), destinationPath_(std::move(other.destinationPath_))
{
}

TemporaryOutput& TemporaryOutput::operator=(TemporaryOutput&& other) noexcept
{
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
        destinationPath_ = std::move(other.destinationPath_);
    }
    return *this;
}

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

Result<TemporaryOutput> TemporaryOutput::create(const QString& destinationPath)
{
    const QFileInfo destination(destinationPath);
    const QString absolute = destination.absoluteFilePath();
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
    if (destination.isDir()) {
        return cannotWrite(absolute, QStringLiteral("a folder of that name is in the way"), Error::Code::alreadyExists);
    }

    const QString prefix = QStringLiteral(".%1.partial-").arg(destination.fileName().left(kMaxNameCharacters));
    // The extension comes last again, for tools that go by it (FFmpeg's M4A writer warns otherwise).
    const QString extension = destination.suffix().isEmpty() || destination.suffix().size() > kMaxExtensionCharacters
                                  ? QString()
                                  : QStringLiteral(".") + destination.suffix();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString candidate = QDir(folder.absoluteFilePath()).filePath(prefix + randomSuffix() + extension);
        const int descriptor =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            return TemporaryOutput(candidate, absolute);
        }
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
    if (path_.isEmpty()) {
        return cannotWrite(destinationPath_, QStringLiteral("the finished file is gone"), Error::Code::io);
    }
    const QByteArray temporary = QFile::encodeName(path_);
    const int descriptor = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    const int syncError = errno;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!synced) {
        discard();
        return cannotWrite(destinationPath_, QStringLiteral("the finished file could not be saved to disk"),
                           Error::Code::io, errnoText(syncError));
    }
    if (::rename(temporary.constData(), QFile::encodeName(destinationPath_).constData()) != 0) {
        const int code = errno;
        discard();
        return cannotWrite(destinationPath_, QStringLiteral("the finished file could not be moved into place"),
                           Error::Code::io, errnoText(code));
    }
    path_.clear();
    return {};
}

void TemporaryOutput::discard()
{
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
        path_.clear();
    }
}

} // namespace vorlen
