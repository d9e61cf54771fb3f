#include "Platform/Files/DesktopTrash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {

namespace {

// A Trash folder with its "files" and "info" folders, made private when new; none when it cannot be.
std::optional<QString> preparedTrash(const QString& trash)
{
    for (const QString& part : {QStringLiteral("files"), QStringLiteral("info")}) {
        const QString folder = QDir(trash).filePath(part);
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
            return std::nullopt;
        }
    }
    QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return trash;
}

// The Trash of the disk whose top folder is `top`, for items not on the home Trash's disk.
std::optional<QString> diskTrash(const QString& top)
{
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
    struct stat status {};
    // An administrator's shared Trash counts only as a real sticky folder, never through a link.
    if (::lstat(QFile::encodeName(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        (status.st_mode & S_ISVTX) != 0) {
        if (std::optional<QString> trash = preparedTrash(QDir(shared).filePath(uid))) {
            return trash;
        }
    }
    const QString own = QDir(top).filePath(QStringLiteral(".Trash-") + uid);
    if (QFileInfo(own).isSymLink()) {
        return std::nullopt;
    }
    return preparedTrash(own);
}

Error trashError(const QString& path, const QString& reason)
{
    return Error::make(Error::Code::io,
                       QStringLiteral("%1 cannot be moved to the Trash: %2").arg(quotedForMessage(path), reason));
}

} // namespace

Result<QString> moveToDesktopTrash(const QString& path)
{
    const QFileInfo item(path);
    if (!item.exists() && !item.isSymLink()) {
        return Error::make(Error::Code::notFound, QStringLiteral("%1 does not exist.").arg(quotedForMessage(path)));
    }
    const QString absolute = item.absoluteFilePath();
    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    QDir().mkpath(QFileInfo(home).path());
    const QStorageInfo itemDisk(item.absolutePath());
    std::optional<QString> trash;
    bool topTrash = false;
    if (itemDisk.rootPath() == QStorageInfo(QFileInfo(home).path()).rootPath()) {
        trash = preparedTrash(home);
    } else {
        trash = diskTrash(itemDisk.rootPath());
        topTrash = true;
    }
    if (!trash) {
        return trashError(path, QStringLiteral("this disk has no Trash that can be used."));
    }

    // The info file is made first and exclusively: it reserves the name.
    const QString name = item.fileName();
    QFile info;
    QString trashedName;
    for (int number = 1;; ++number) {
        trashedName = number == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(number);
        if (QFileInfo::exists(QDir(*trash).filePath(QStringLiteral("files/") + trashedName))) {
            continue;
        }
        info.setFileName(QDir(*trash).filePath(QStringLiteral("info/%1.trashinfo").arg(trashedName)));
        if (info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            break;
        }
        if (!info.exists()) {
            return trashError(path, info.errorString());
        }
    }
    // Paths in a disk's own Trash are relative to the disk's top folder.
    const QString recorded = topTrash ? QDir(itemDisk.rootPath()).relativeFilePath(absolute) : absolute;
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") +
                            "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toUtf8() +
                            "\n";
    const bool written = info.write(text) == text.size() && info.flush();
    info.close();
    const QString destination = QDir(*trash).filePath(QStringLiteral("files/") + trashedName);
    if (!written || !QDir().rename(absolute, destination)) {
        const QString reason = written ? QStringLiteral("it could not be moved there.") : info.errorString();
        info.remove();
        return trashError(path, reason);
    }
    return destination;
}

} // namespace vorlen
