#pragma once

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/LiveEditor.h"

#include <memory>

namespace vorlen {

// The context of a project open in an editor window: every agent edit is one undo step of that editor, shown at
// once and saved at once. The editor's undo stack is the only history of a live edit (the headless agent history
// is not touched). Keeps the editor model alive for the call even when the window closes meanwhile.
// Thread: main thread only.
class EditorAgentContext final : public AgentContext {
public:
    // `windows` (may be null) is used only to bring the window forward for the export sheet.
    EditorAgentContext(std::shared_ptr<LiveEditor> model, std::shared_ptr<LiveEditorWindows> windows = {});

    QString bundleURL() const override;
    Project project() const override;
    [[nodiscard]] AgentResult<RecordingEvents> events() const override;
    bool isLive() const override { return true; }
    std::optional<double> playhead() const override;
    bool isPlaying() const override;

    // Pauses, seeks precisely and rebuilds the preview at the new time. Never fails.
    [[nodiscard]] AgentResult<void> seek(double seconds) override;
    // Runs `edit` on a copy and hands it to the editor as one agent step of its own (LiveEditor::applyAgentEdit),
    // installed and saved at once. True when the document changed.
    [[nodiscard]] AgentResult<bool> applyEdit(const QString& label, const Edit& edit) override;
    // The editor's save; never fails.
    [[nodiscard]] AgentResult<void> save() override;

    bool canUndo() const override;
    bool canRedo() const override;
    // The editor's own undo, then a save; "editor undo". Fails, whatever `force`, with "Nothing to undo in the
    // editor." on an empty stack, and without undoing when the step to take back is the user's own edit.
    [[nodiscard]] AgentResult<QString> undo(bool force) override;
    [[nodiscard]] AgentResult<QString> redo(bool force) override;

    // The editor's waveform when it has one, else loaded from the bundle (not stored in the editor).
    QCoro::Task<std::optional<Waveform>> waveform() override;
    // Sets the editor's export flag and brings its window forward when it is still open. Never fails.
    [[nodiscard]] AgentResult<void> showExport() override;

    const std::shared_ptr<LiveEditor>& model() const { return model_; }

private:
    std::shared_ptr<LiveEditor> model_;
    std::shared_ptr<LiveEditorWindows> windows_;
};

} // namespace vorlen
