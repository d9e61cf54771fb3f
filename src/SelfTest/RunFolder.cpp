/*
 * Makes and removes folders below one root path, kept in a function-local static behind one mutex.
 * selfTestRoot() makes the root when there is none, makeRunFolder() adds a child to it, and
 * removeRunFolder() deletes the child and then the root if nothing else is left in it.
 * runFolderRoot() hands out a reference, so its callers hold the lock for as long as they use it.
 */
#include "SelfTest/RunFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace vorlen::CaptureSelfTest {

namespace {

std::mutex& runFolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& runFolderRoot()
{
    static QString root;
    return root;
}

} // namespace

Result<QString> selfTestRoot()
{
    const std::scoped_lock lock(runFolderMutex());
    QString& root = runFolderRoot();
    // A root that was deleted from outside is replaced by a new one here.
    if (!root.isEmpty() && QDir(root).exists()) {
        return root;
    }
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vorlen-selftest-XXXXXX"));
    // mkdtemp() writes the final name over the X characters in `pattern`, so the buffer must be
    // writable.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The self-test could not make its folder in %1.").arg(QDir::tempPath()),
                           QString::fromLocal8Bit(std::strerror(errno)));
    }
    root = QFile::decodeName(pattern);
    return root;
}

Result<QString> makeRunFolder(const QString& prefix)
{
    Result<QString> root = selfTestRoot();
    if (!root) {
        return root.error();
    }
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString folder = *root + QLatin1Char('/') + name;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        return Error::make(Error::Code::io, QStringLiteral("The self-test could not make the folder %1.").arg(folder),
                           QString::fromLocal8Bit(std::strerror(errno)));
    }
    return folder;
}

void removeRunFolder(const QString& folder, bool keep)
{
    // QDir reads an empty path as the current directory, which must not be deleted.
    if (keep || folder.isEmpty()) {
        return;
    }
    QDir(folder).removeRecursively();
    const std::scoped_lock lock(runFolderMutex());
    QString& root = runFolderRoot();
    if (!root.isEmpty() && QDir(root).isEmpty()) {
        QDir().rmdir(root);
        root.clear();
    }
}

} // namespace vorlen::CaptureSelfTest
