#include "Services/Recording/TakeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

namespace vorlen {

namespace {

Result<std::unique_ptr<QLockFile>> lockFolder(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromLatin1(TakeFolder::kLockFile)));
    // Only a dead owner makes the lock stale, never its age: a take may run for hours.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            return Error::make(Error::Code::alreadyExists,
                               QStringLiteral("The recording in %1 is still in use by a running program.")
                                   .arg(quotedForMessage(folder)));
        }
        return Error::make(Error::Code::io,
                           QStringLiteral("The recording folder %1 cannot be locked.").arg(quotedForMessage(folder)),
                           QStringLiteral("QLockFile error %1").arg(static_cast<int>(lock->error())));
    }
    return lock;
}

} // namespace

TakeFolder::TakeFolder(QString path, std::unique_ptr<QLockFile> lock) : path_(std::move(path)), lock_(std::move(lock))
{
}

TakeFolder::TakeFolder(TakeFolder&&) noexcept = default;
TakeFolder& TakeFolder::operator=(TakeFolder&&) noexcept = default;
TakeFolder::~TakeFolder() = default;

QString TakeFolder::takesFolder(const QString& projectsFolder)
{
    return QDir(projectsFolder).filePath(QString::fromLatin1(kTakesFolderName));
}

QString TakeFolder::newWorkFolderPath(const QString& projectsFolder)
{
    return QDir(takesFolder(projectsFolder))
        .filePath(QString::fromLatin1(kWorkFolderPrefix) +
                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

Result<TakeFolder> TakeFolder::create(const TakeManifest& manifest)
{
    const QString path = QDir(manifest.options.workFolder).absolutePath();
    if (QFileInfo::exists(path) || !QDir().mkpath(path)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The recording folder %1 cannot be created.").arg(quotedForMessage(path)));
    }
    Result<std::unique_ptr<QLockFile>> lock = lockFolder(path);
    if (!lock) {
        QDir(path).removeRecursively();
        return lock.error();
    }
    TakeFolder folder(path, std::move(*lock));
    if (const Result<void> written = folder.write(manifest); !written) {
        folder.remove();
        return written.error();
    }
    return folder;
}

Result<TakeFolder> TakeFolder::claim(const QString& path)
{
    if (!QFileInfo(path).isDir()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The recording folder %1 is gone.").arg(quotedForMessage(path)));
    }
    Result<std::unique_ptr<QLockFile>> lock = lockFolder(path);
    if (!lock) {
        return lock.error();
    }
    return TakeFolder(QDir(path).absolutePath(), std::move(*lock));
}

QString TakeFolder::filePath(const QString& name) const
{
    return QDir(path_).filePath(name);
}

QString TakeFolder::manifestPath() const
{
    return filePath(QString::fromLatin1(kManifestFile));
}

Result<void> TakeFolder::write(const TakeManifest& manifest) const
{
    return manifest.save(manifestPath());
}

void TakeFolder::release()
{
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

void TakeFolder::remove()
{
    if (path_.isEmpty()) {
        return;
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    QDir(path_).removeRecursively();
    // The takes folder goes too once it is empty; rmdir refuses a folder that still holds other takes.
    const QFileInfo parent(QFileInfo(path_).absolutePath());
    if (parent.fileName() == QLatin1String(kTakesFolderName)) {
        QDir().rmdir(parent.absoluteFilePath());
    }
}

} // namespace vorlen
