#include "Agent/Context/FileContext.h"

#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace vorlen {

namespace {

AgentError readFailure(const QString& bundleURL, const Error& error)
{
    return AgentError::failed(
        QStringLiteral("Could not read %1/project.json: %2").arg(QFileInfo(bundleURL).fileName(), error.message));
}

// The document on disk; nothing when project.json is missing, an error when it is there but unusable.
AgentResult<std::optional<Project>> readProjectFile(const QString& bundleURL)
{
    auto loaded = ProjectBundle::load(bundleURL);
    if (loaded.has_value()) {
        return std::optional<Project>(std::move(loaded).value());
    }
    if (loaded.error().code == Error::Code::notFound) {
        return std::optional<Project>();
    }
    return readFailure(bundleURL, loaded.error());
}

} // namespace

FileContext::FileContext(QString bundleURL, Project project)
    : bundleURL_(std::move(bundleURL)), project_(std::move(project)), history_(bundleURL_)
{
}

AgentResult<std::shared_ptr<FileContext>> FileContext::open(const QString& bundleURL)
{
    const QString folder = QDir::cleanPath(QFileInfo(bundleURL).absoluteFilePath());
    if (!QFileInfo::exists(ProjectBundle::projectFilePath(folder))) {
        return AgentError::notFound(QStringLiteral("No project.json in %1 — not a Vorlen project.").arg(folder));
    }
    auto loaded = ProjectBundle::load(folder);
    if (!loaded.has_value()) {
        return readFailure(folder, loaded.error());
    }
    return std::shared_ptr<FileContext>(new FileContext(folder, std::move(loaded).value()));
}

AgentResult<RecordingEvents> FileContext::events() const
{
    if (!events_) {
        Result<RecordingEvents> loaded = ProjectBundle::loadEvents(project_, bundleURL_);
        if (!loaded) {
            const QString file = project_.recording && project_.recording->eventsFile ? *project_.recording->eventsFile
                                                                                      : QStringLiteral("events.json");
            return AgentError::failed(QStringLiteral("Could not read %1/%2: %3")
                                          .arg(QFileInfo(bundleURL_).fileName(), file, loaded.error().message));
        }
        events_ = std::move(loaded).value();
    }
    return *events_;
}

AgentResult<void> FileContext::seek(double)
{
    return AgentError::appRequired(QStringLiteral("seek needs the Vorlen app running with this project open "
                                                  "(open_project). Headless tools take explicit times instead."));
}

AgentResult<void> FileContext::showExport()
{
    return AgentError::appRequired(
        QStringLiteral("show_export needs the Vorlen app running. Use the `export` tool to render headless."));
}

AgentResult<bool> FileContext::applyEdit(const QString& label, const Edit& edit)
{
    // A file that exists but does not decode may be a newer format or someone's data: the edit must not
    // replace it with a document it never saw.
    auto onDisk = readProjectFile(bundleURL_);
    if (!onDisk.has_value()) {
        return onDisk.error();
    }
    history_.settle(onDisk.value());
    if (onDisk.value()) {
        project_ = std::move(*onDisk.value());
    }
    Project edited = project_;
    if (auto outcome = edit(edited); !outcome.has_value()) {
        return outcome.error();
    }
    if (edited == project_) {
        return false;
    }
    const auto step = history_.prepare(label, project_, edited);
    if (!step.has_value()) {
        return AgentError::fromError(step.error());
    }
    if (const auto saved = ProjectBundle::save(edited, bundleURL_); !saved.has_value()) {
        // The document never reached this step: undoing it would report a false conflict.
        (void)history_.discard(step.value());
        return AgentError::fromError(saved.error());
    }
    project_ = std::move(edited);
    // The edit is saved; a step that cannot be moved now stays pending and is settled by the next edit or undo.
    (void)history_.commit(step.value());
    return true;
}

AgentResult<void> FileContext::save()
{
    if (const auto saved = ProjectBundle::save(project_, bundleURL_); !saved.has_value()) {
        return AgentError::fromError(saved.error());
    }
    return {};
}

bool FileContext::canUndo() const
{
    return !history_.entries(AgentHistory::Stack::undo).empty();
}

bool FileContext::canRedo() const
{
    return !history_.entries(AgentHistory::Stack::redo).empty();
}

std::optional<FileContext::Step> FileContext::topStep(AgentHistory::Stack stack) const
{
    const std::vector<QString> files = history_.entries(stack);
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        auto record = AgentHistory::read(*file);
        if (record.has_value()) {
            return Step{*file, std::move(record).value()};
        }
        QFile::remove(*file);
    }
    return std::nullopt;
}

AgentResult<QString> FileContext::undo(bool force)
{
    return restore(AgentHistory::Stack::undo, force);
}

AgentResult<QString> FileContext::redo(bool force)
{
    return restore(AgentHistory::Stack::redo, force);
}

AgentResult<QString> FileContext::restore(AgentHistory::Stack from, bool force)
{
    const bool isUndo = from == AgentHistory::Stack::undo;
    const auto onDisk = readProjectFile(bundleURL_);
    if (onDisk.has_value()) {
        history_.settle(onDisk.value());
    }
    const auto step = topStep(from);
    if (!step) {
        return AgentError::failed(isUndo ? QStringLiteral("Nothing to undo (no agent edits recorded for this project).")
                                         : QStringLiteral("Nothing to redo."));
    }
    const Project& expected = isUndo ? step->record.after : step->record.before;
    const Project& target = isUndo ? step->record.before : step->record.after;
    const auto to = isUndo ? AgentHistory::Stack::redo : AgentHistory::Stack::undo;
    const bool isOnDisk = onDisk.has_value() && onDisk.value();
    // An undo or redo of this step that saved the document and was stopped before moving the step is finished.
    const bool isDone = isOnDisk && *onDisk.value() == target && target != expected;
    if (!isDone) {
        if (!force && isOnDisk && *onDisk.value() != expected) {
            return AgentError::failed(
                isUndo ? QStringLiteral("project.json changed since the last agent edit (\"%1\"), probably in the "
                                        "app. Undo would discard those changes; pass force: true to undo anyway.")
                             .arg(step->record.label)
                       : QStringLiteral(
                             "project.json changed since that step was undone. Pass force: true to redo anyway."));
        }
        // A project.json that exists but does not decode is refused by the save, forced or not.
        if (const auto saved = ProjectBundle::save(target, bundleURL_); !saved.has_value()) {
            return AgentError::fromError(saved.error());
        }
    }
    project_ = target;
    if (const auto moved = history_.move(step->file, from, to); !moved.has_value()) {
        return AgentError::fromError(moved.error());
    }
    return step->record.label;
}

QCoro::Task<std::optional<Waveform>> FileContext::waveform()
{
    Project copy = project_;
    QString bundle = bundleURL_;
    co_return co_await loadWaveform(std::move(copy), std::move(bundle));
}

} // namespace vorlen
