/*
 * Carries out agent requests directly on a live editor model, which holds the document, the
 * playback state and the undo stack. Edits are tried on a copy first and reach the model only when
 * they succeed and change something. Undo and redo check the model's stack before touching it and
 * save afterwards, so the file follows the step. The window list serves only to raise the editor's
 * window.
 */
#include "Agent/Context/EditorAgentContext.h"

#include <utility>

namespace vorlen {

EditorAgentContext::EditorAgentContext(std::shared_ptr<LiveEditor> model, std::shared_ptr<LiveEditorWindows> windows)
    : model_(std::move(model)), windows_(std::move(windows))
{
}

QString EditorAgentContext::bundleURL() const
{
    return model_->bundleURL();
}

Project EditorAgentContext::project() const
{
    return model_->project();
}

AgentResult<RecordingEvents> EditorAgentContext::events() const
{
    return model_->events();
}

std::optional<double> EditorAgentContext::playhead() const
{
    return model_->currentTime();
}

bool EditorAgentContext::isPlaying() const
{
    return model_->isPlaying();
}

AgentResult<void> EditorAgentContext::seek(double seconds)
{
    model_->pause();
    model_->seek(seconds, true);
    model_->rebuild(true);
    return {};
}

AgentResult<bool> EditorAgentContext::applyEdit(const QString& label, const Edit& edit)
{
    const Project before = model_->project();
    Project edited = before;
    // A failing edit has touched only the copy, so the editor keeps its document and gains no undo
    // step.
    if (AgentResult<void> done = edit(edited); !done) {
        return done.error();
    }
    // An edit that leaves the document equal is not handed over, so it adds no empty step to the
    // undo stack.
    if (edited == before) {
        return false;
    }
    model_->applyAgentEdit(label, std::move(edited));
    // Reads the document back from the editor instead of trusting `edited`, so the answer is false
    // when the editor ends up with the document it had before.
    return !(model_->project() == before);
}

AgentResult<void> EditorAgentContext::save()
{
    model_->save();
    return {};
}

bool EditorAgentContext::canUndo() const
{
    return model_->canUndo();
}

bool EditorAgentContext::canRedo() const
{
    return model_->canRedo();
}

AgentResult<QString> EditorAgentContext::undo(bool)
{
    // Absent when there is no step to undo; otherwise the author of the step that undo() would
    // take back.
    const std::optional<EditAuthor> author = model_->nextUndoAuthor();
    if (!author) {
        return AgentError::failed(QStringLiteral("Nothing to undo in the editor."));
    }
    // The user's own edit is theirs to take back; an agent undoing it would silently lose their work.
    if (*author == EditAuthor::user) {
        return AgentError::failed(
            QStringLiteral("The editor's last change was made by the user, not by an agent, so it is left in place."));
    }
    model_->undo();
    model_->save();
    return QStringLiteral("editor undo");
}

AgentResult<QString> EditorAgentContext::redo(bool)
{
    // Unlike undo(), this does not ask who made the step; having one to redo is the only
    // condition.
    if (!model_->canRedo()) {
        return AgentError::failed(QStringLiteral("Nothing to redo in the editor."));
    }
    model_->redo();
    model_->save();
    return QStringLiteral("editor redo");
}

QCoro::Task<std::optional<Waveform>> EditorAgentContext::waveform()
{
    if (std::optional<Waveform> held = model_->waveform()) {
        co_return held;
    }
    // Named locals: the loader's task must not be awaited as a temporary holding copies (g++ 12).
    Project project = model_->project();
    // Both values are taken before the wait, so the load works from the document as it was at the
    // call, even if the user edits meanwhile.
    QString bundle = model_->bundleURL();
    QCoro::Task<std::optional<Waveform>> loading = loadWaveform(std::move(project), std::move(bundle));
    co_return co_await loading;
}

AgentResult<void> EditorAgentContext::showExport()
{
    model_->setShowExport(true);
    if (windows_) {
        for (const LiveEditorWindows::Editor& editor : windows_->editors()) {
            // Matched by model identity, not by path, so a window showing the same bundle through
            // another model is not raised. With no match the export flag stays set and the call
            // still succeeds.
            if (editor.model == model_) {
                windows_->bringForward(editor.window);
                break;
            }
        }
    }
    return {};
}

} // namespace vorlen
