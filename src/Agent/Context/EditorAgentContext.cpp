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
    Project edited = model_->project();
    if (AgentResult<void> done = edit(edited); !done) {
        return done.error();
    }
    if (!(edited == model_->project())) {
        std::deque<Project>& undo = model_->undoStack();
        undo.push_back(model_->project());
        while (undo.size() > kMaxUndoSteps) {
            undo.pop_front();
        }
        model_->redoStack().clear();
        model_->clearCoalescingKey();
        model_->apply(edited);
        model_->save();
        model_->flash(QStringLiteral("Agent: ") + label);
    }
    return !(model_->project() == before);
}

AgentResult<void> EditorAgentContext::save()
{
    model_->save();
    return {};
}

bool EditorAgentContext::canUndo() const
{
    return !model_->undoStack().empty();
}

bool EditorAgentContext::canRedo() const
{
    return !model_->redoStack().empty();
}

AgentResult<QString> EditorAgentContext::undo(bool)
{
    if (model_->undoStack().empty()) {
        return AgentError::failed(QStringLiteral("Nothing to undo in the editor."));
    }
    model_->undo();
    model_->save();
    return QStringLiteral("editor undo");
}

AgentResult<QString> EditorAgentContext::redo(bool)
{
    if (model_->redoStack().empty()) {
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
    QString bundle = model_->bundleURL();
    QCoro::Task<std::optional<Waveform>> loading = loadWaveform(std::move(project), std::move(bundle));
    co_return co_await loading;
}

AgentResult<void> EditorAgentContext::showExport()
{
    model_->setShowExport(true);
    if (windows_) {
        for (const LiveEditorWindows::Editor& editor : windows_->editors()) {
            if (editor.model == model_) {
                windows_->bringForward(editor.window);
                break;
            }
        }
    }
    return {};
}

} // namespace vorlen
