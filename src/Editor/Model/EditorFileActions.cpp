#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorMenuActions.h"
#include "Editor/Model/EditorModel.h"
#include "Platform/Files/DesktopTrash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace vorlen {

namespace {

// Copies the folder `source` with everything in it to `destination`, which must not exist: first into a hidden
// folder beside the destination, renamed into place once complete, so a failure leaves no partial copy.
Result<void> copyBundleFolder(const QString& source, const QString& destination)
{
    const QFileInfo target(destination);
    const QString staging = target.dir().filePath(
        QStringLiteral(".%1.partial-%2").arg(target.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const auto fail = [&staging](const QString& message, const QString& detail = {}) -> Result<void> {
        QDir(staging).removeRecursively();
        return Error::make(Error::Code::io, message, detail);
    };
    if (!QDir().mkdir(staging)) {
        return fail(QStringLiteral("The folder %1 cannot be written.").arg(quotedForMessage(target.path())));
    }
    const QDir from(source);
    QDirIterator files(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QFileInfo info = files.fileInfo();
        const QString copy = QDir(staging).filePath(from.relativeFilePath(path));
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), copy)) {
                return fail(QStringLiteral("The link %1 cannot be copied.").arg(quotedForMessage(path)));
            }
        } else if (info.isDir()) {
            if (!QDir().mkpath(copy)) {
                return fail(QStringLiteral("The folder %1 cannot be created.").arg(quotedForMessage(copy)));
            }
        } else if (Result<void> copied = copyFileThroughTemporary(path, copy); !copied) {
            return fail(copied.error().message, copied.error().detail);
        }
    }
    if (!QDir().rename(staging, destination)) {
        return fail(QStringLiteral("The copy could not be named %1.").arg(quotedForMessage(destination)));
    }
    return {};
}

// Moves the bundle folder; across file systems by a complete copy that replaces the original only once it is in
// place.
Result<void> moveBundleFolder(const QString& source, const QString& destination)
{
    if (QFileInfo::exists(destination)) {
        return Error::make(Error::Code::alreadyExists,
                           QStringLiteral("Something named %1 is already there.").arg(quotedForMessage(destination)));
    }
    if (QDir().rename(source, destination)) {
        return {};
    }
    if (!QFileInfo(source).isDir()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The project %1 is no longer there.").arg(quotedForMessage(source)));
    }
    if (Result<void> copied = copyBundleFolder(source, destination); !copied) {
        return copied;
    }
    QDir(source).removeRecursively();
    return {};
}

QString bundleBaseName(const QString& bundle)
{
    return QFileInfo(bundle).completeBaseName();
}

QString bundleParent(const QString& bundle)
{
    return QFileInfo(bundle).absolutePath();
}

} // namespace

QString EditorMenuActions::uniqueURL(const QString& folder, const QString& base)
{
    const QDir dir(folder);
    const QString extension = QLatin1String(ProjectBundle::fileExtension);
    QString candidate = dir.filePath(QStringLiteral("%1.%2").arg(base, extension));
    for (int number = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number) {
        candidate = dir.filePath(QStringLiteral("%1 %2.%3").arg(base).arg(number).arg(extension));
    }
    return candidate;
}

Result<void> EditorMenuActions::copyBundle(const QString& source, const QString& destination)
{
    return copyBundleFolder(source, destination);
}

void EditorMenuActions::duplicateProject()
{
    if (!model_) {
        return;
    }
    model_->save();
    const QString bundle = model_->bundleURL();
    const QString destination = uniqueURL(bundleParent(bundle), bundleBaseName(bundle) + QStringLiteral(" copy"));
    const auto copy = [&]() -> Result<void> {
        if (Result<void> copied = copyBundleFolder(bundle, destination); !copied) {
            return copied;
        }
        Result<Project> project = ProjectBundle::load(destination);
        if (!project) {
            QDir(destination).removeRecursively();
            return project.error();
        }
        project->id = QUuid::createUuid();
        project->name = bundleBaseName(destination);
        if (Result<void> saved = ProjectBundle::save(*project, destination); !saved) {
            QDir(destination).removeRecursively();
            return saved;
        }
        return {};
    };
    if (Result<void> done = copy(); !done) {
        report(QStringLiteral("Couldn't duplicate the project"), done.error().message);
        return;
    }
    if (hooks_.openEditor) {
        hooks_.openEditor(destination);
    }
}

void EditorMenuActions::renameProject()
{
    if (!model_ || !dialogs_) {
        return;
    }
    const std::optional<QString> answer = dialogs_->askText(QStringLiteral("Rename Project"), QString(),
                                                            model_->project().name, QStringLiteral("Rename"));
    if (!model_ || !answer) {
        return;
    }
    const QString name = ProjectBundle::sanitize(answer->trimmed());
    const QString bundle = model_->bundleURL();
    if (name.isEmpty() || name == bundleBaseName(bundle)) {
        return;
    }
    relocate(uniqueURL(bundleParent(bundle), name), name);
}

void EditorMenuActions::moveProject()
{
    if (!model_ || !dialogs_) {
        return;
    }
    const std::optional<QString> folder =
        dialogs_->chooseFolder(QStringLiteral("Move \u201C%1\u201D To").arg(model_->project().name),
                               QStringLiteral("Move Here"), bundleParent(model_->bundleURL()));
    if (!model_ || !folder || folder->isEmpty()) {
        return;
    }
    const QString bundle = model_->bundleURL();
    if (QFileInfo(*folder).canonicalFilePath() == QFileInfo(bundleParent(bundle)).canonicalFilePath()) {
        return;
    }
    relocate(uniqueURL(*folder, bundleBaseName(bundle)), std::nullopt);
}

void EditorMenuActions::relocate(const QString& destination, const std::optional<QString>& name)
{
    // Closing the window may end the model and these actions: keep what is needed from here on.
    const QString bundle = model_->bundleURL();
    const std::shared_ptr<EditorDialogs> dialogs = dialogs_;
    const EditorWindowHooks hooks = hooks_;
    // The move reopens the project from its file: edits that cannot be written first would be lost.
    if (!model_->save()) {
        report(QStringLiteral("Couldn't move the project"),
               model_->statusMessage().value_or(QStringLiteral("The project could not be saved.")));
        return;
    }
    model_->isDiscarded = true;
    model_->pause();
    if (hooks.closeWindow) {
        hooks.closeWindow();
    }
    if (Result<void> moved = moveBundleFolder(bundle, destination); !moved) {
        if (dialogs) {
            dialogs->alert(QStringLiteral("Couldn't move the project"), moved.error().message);
        }
        if (hooks.openEditor) {
            hooks.openEditor(bundle);
        }
        return;
    }
    if (name) {
        if (Result<Project> project = ProjectBundle::load(destination); project) {
            project->name = *name;
            if (Result<void> saved = ProjectBundle::save(*project, destination); !saved && dialogs) {
                dialogs->alert(QStringLiteral("Couldn't rename the project"), saved.error().message);
            }
        }
    }
    if (hooks.openEditor) {
        hooks.openEditor(destination);
    }
}

void EditorMenuActions::moveProjectToTrash()
{
    if (!model_ || !dialogs_) {
        return;
    }
    const QString bundle = model_->bundleURL();
    const QString name = bundleBaseName(QDir::cleanPath(bundle));
    if (!dialogs_->confirm(QStringLiteral("Delete \u201C%1\u201D?").arg(name),
                           QStringLiteral("The recording and all its edits go to the Trash \u2014 you can still put "
                                          "it back from the Trash in your file manager."),
                           QStringLiteral("Delete")) ||
        !model_) {
        return;
    }
    const QString failure = QStringLiteral("Couldn't move the project to the Trash");
    // Saved first, and the window closed only once the bundle is in the Trash: should either fail, the window
    // stays open with nothing lost.
    if (model_->isDirty() && !model_->save()) {
        report(failure, model_->statusMessage().value_or(QStringLiteral("The project could not be saved.")));
        return;
    }
    model_->pause();
    model_->isDiscarded = true;
    if (Result<QString> trashed = moveToDesktopTrash(bundle); !trashed) {
        model_->isDiscarded = false;
        report(failure, trashed.error().message);
        return;
    }
    if (hooks_.closeWindow) {
        hooks_.closeWindow();
    }
}

void EditorMenuActions::revertToSaved()
{
    if (!model_) {
        return;
    }
    Result<Project> saved = ProjectBundle::load(model_->bundleURL());
    if (!saved) {
        return;
    }
    model_->edit(std::nullopt, [&saved](Project& project) { project = *saved; });
    model_->flash(QStringLiteral("Reverted to the last saved version (undo brings your changes back)"));
}

void EditorMenuActions::revertToOpened()
{
    if (!model_ || !model_->projectWhenOpened()) {
        return;
    }
    const Project opened = *model_->projectWhenOpened();
    model_->edit(std::nullopt, [&opened](Project& project) { project = opened; });
    model_->flash(QStringLiteral("Reverted to the version you opened (undo brings your changes back)"));
}

EditorMenuItemState EditorMenuActions::revertToOpenedState() const
{
    const bool differs = model_ && model_->projectWhenOpened() && !(*model_->projectWhenOpened() == model_->project());
    return {differs, std::nullopt, std::nullopt};
}

} // namespace vorlen
