#include "Export/PrivateExports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlen {

namespace {

// Makes the last component of `path` as a folder of mode 0700 owned by us; an existing one must be ours and no link.
Result<void> makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return Error::make(Error::Code::io, QStringLiteral("Couldn't make the folder %1.").arg(path),
                           QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return Error::make(Error::Code::io, QStringLiteral("The folder %1 isn't a private folder of yours.").arg(path));
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return Error::make(Error::Code::io, QStringLiteral("Couldn't make the folder %1 private.").arg(path));
    }
    return {};
}

QString cacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("vorlen/exports"));
}

// Whether `path` is a real folder of ours (not a link to someone else's).
bool isOwnFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
}

void removeFilesIn(const QString& path)
{
    if (!isOwnFolder(path)) {
        return;
    }
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile::remove(folder.filePath(name));
    }
}

} // namespace

Result<QString> PrivateExports::folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty() || !QDir().mkpath(base)) {
        return Error::make(Error::Code::io, QStringLiteral("Couldn't make the folder %1.").arg(base));
    }
    const QString vorlen = QDir(base).filePath(QStringLiteral("vorlen"));
    if (Result<void> made = makePrivateFolder(vorlen); !made) {
        return made.error();
    }
    const QString exports = QDir(vorlen).filePath(QStringLiteral("exports"));
    if (Result<void> made = makePrivateFolder(exports); !made) {
        return made.error();
    }
    return exports;
}

void PrivateExports::removeLeftovers()
{
    removeFilesIn(cacheFolder());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        removeFilesIn(QDir(runtime).filePath(QStringLiteral("vorlen/exports")));
    }
}

void PrivateExports::release(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(cacheFolder()) ||
        !isOwnFolder(cacheFolder())) {
        return;
    }
    QFile::remove(file.absoluteFilePath());
}

} // namespace vorlen
