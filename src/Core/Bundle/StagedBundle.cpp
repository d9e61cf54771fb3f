/*
 * Builds a project bundle in a hidden folder and publishes it by renaming. begin() prepares the
 * folder, the caller fills it through path(), and commit() claims a name and renames the folder
 * over the claimed one. Ownership of the QTemporaryDir decides cleanup: until a commit succeeds,
 * destroying the object deletes the folder.
 */
#include "Core/Bundle/StagedBundle.h"

#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace vorlen {

StagedBundle::StagedBundle(std::unique_ptr<QTemporaryDir> folder, QString parentFolder)
    : folder_(std::move(folder)), parentFolder_(std::move(parentFolder))
{
}

// Defaulted here, not in the header, because deleting through the unique_ptr needs the complete
// QTemporaryDir type.
StagedBundle::StagedBundle(StagedBundle&&) noexcept = default;
StagedBundle& StagedBundle::operator=(StagedBundle&&) noexcept = default;
StagedBundle::~StagedBundle() = default;

Result<StagedBundle> StagedBundle::begin(const QString& parentFolder)
{
    // Stored as an absolute path, so a later change of working directory cannot send commit()
    // elsewhere.
    const QString parent = QDir(parentFolder).absolutePath();
    if (!QDir().mkpath(parent)) {
        return Error::make(Error::Code::io, QStringLiteral("The folder %1 cannot be created.").arg(parent));
    }
    // Staging inside the parent keeps source and target on one file system, which a plain rename
    // needs.
    auto folder = std::make_unique<QTemporaryDir>(QDir(parent).filePath(QStringLiteral(".vorlen-build-XXXXXX")));
    if (!folder->isValid()) {
        return Error::make(Error::Code::io,
                           QStringLiteral("A new project cannot be created in the folder %1.").arg(parent),
                           folder->errorString());
    }
    for (const char* name : {ProjectBundle::mediaFolder, ProjectBundle::cacheFolder}) {
        if (!QDir(folder->path()).mkdir(QString::fromLatin1(name))) {
            return Error::make(
                Error::Code::io,
                QStringLiteral("The folder %1 cannot be created.").arg(folder->filePath(QString::fromLatin1(name))));
        }
    }
    return StagedBundle(std::move(folder), parent);
}

// Keeps giving the hidden path after a successful commit(), when nothing is there any more.
QString StagedBundle::path() const
{
    return folder_->path();
}

Result<QString> StagedBundle::commit(const QString& name)
{
    const Result<QString> claimed = ProjectBundle::create(name, parentFolder_);
    if (!claimed) {
        return claimed.error();
    }
    const std::filesystem::path target = QFile::encodeName(*claimed).toStdString();
    const std::filesystem::path staged = QFile::encodeName(folder_->path()).toStdString();
    std::error_code error;
    // The claimed folder holds only the empty folders create() made; rename() replaces an empty folder in one
    // step, so the name is never free for another process in between.
    for (const char* name : {ProjectBundle::mediaFolder, ProjectBundle::cacheFolder}) {
        std::filesystem::remove(target / name, error);
    }
    const std::filesystem::perms permissions = std::filesystem::status(target, error).permissions();
    if (!error) {
        // QTemporaryDir makes its folder private to the user; a bundle gets what any new folder gets.
        std::filesystem::permissions(staged, permissions, error);
    }
    // Sets or clears `error` afresh, so a failed permission change above does not by itself fail
    // the commit.
    std::filesystem::rename(staged, target, error);
    if (error) {
        std::error_code ignored;
        // Deletes the claimed folder only if it is empty; the separate code preserves the rename's
        // message for the result.
        std::filesystem::remove(target, ignored);
        return Error::make(Error::Code::io, QStringLiteral("The project %1 cannot be moved into place.").arg(*claimed),
                           QString::fromStdString(error.message()));
    }
    folder_->setAutoRemove(false);
    return *claimed;
}

} // namespace vorlen
