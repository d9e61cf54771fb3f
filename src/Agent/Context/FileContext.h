#pragma once

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentHistory.h"

#include <QString>

#include <memory>
#include <optional>

namespace vorlen {

// The context of a bundle no editor window shows: the document is the bundle's project.json. Every edit reads the
// file again, applies the change on top of what is on disk, records one step in the bundle's agent history and
// writes the file back; undo and redo restore those steps and refuse to overwrite a project.json changed since
// (by the application, say) unless forced. Operations needing a running editor fail with appRequired.
// A project.json that exists but cannot be read or decoded is never overwritten.
// Two contexts of one bundle share only what is on disk; nothing is held open between operations.
// A process killed mid-edit or mid-undo leaves a consistent history: the next edit, undo or redo settles a step
// left pending (AgentHistory), and finishes an undo or redo whose document was saved but whose step was not moved.
// Thread: main thread only. Every operation but the getters blocks on disk.
class FileContext final : public AgentContext {
public:
    // Loads `bundleURL`'s project.json; writes nothing. Fails with notFound "No project.json in <folder> — not a
    // Vorlen project." when there is none, failed "Could not read <folder name>/project.json: <reason>" when it
    // cannot be read or decoded.
    [[nodiscard]] static AgentResult<std::shared_ptr<FileContext>> open(const QString& bundleURL);

    QString bundleURL() const override { return bundleURL_; }
    Project project() const override { return project_; }
    // Loaded at first use from the recording's events file inside the bundle (empty when there is none), then
    // kept for the life of the context, whatever later edits do. A file that is there but cannot be read or
    // decoded fails with failed "Could not read <folder name>/<events file>: <reason>", and is tried again by the
    // next call.
    [[nodiscard]] AgentResult<RecordingEvents> events() const override;
    bool isLive() const override { return false; }
    std::optional<double> playhead() const override { return std::nullopt; }
    bool isPlaying() const override { return false; }

    // Always appRequired.
    [[nodiscard]] AgentResult<void> seek(double seconds) override;
    // Re-reads project.json (a missing file leaves the document as it was; one that cannot be read or decoded
    // fails, changing nothing), runs `edit` on a copy, and when it changed anything records a step and writes the
    // file. A failed write removes the step again; the error names the file and the system's reason ("No space
    // left on device"). The redo stack empties with every recorded step.
    [[nodiscard]] AgentResult<bool> applyEdit(const QString& label, const Edit& edit) override;
    // Writes the document as held; records nothing.
    [[nodiscard]] AgentResult<void> save() override;

    // True while the stack holds any step file, damaged ones included.
    bool canUndo() const override;
    bool canRedo() const override;
    // Damaged step files met on top of the stack are deleted. Fails with "Nothing to undo (…)" / "Nothing to
    // redo." when no step is left, with the conflict text when project.json was changed since and `force` is
    // false. A failed write changes nothing; a failed move after the write leaves the step on its stack, and the
    // next undo or redo, finding the document already at the step's target, only moves it and returns its label.
    [[nodiscard]] AgentResult<QString> undo(bool force) override;
    [[nodiscard]] AgentResult<QString> redo(bool force) override;

    QCoro::Task<std::optional<Waveform>> waveform() override;
    // Always appRequired.
    [[nodiscard]] AgentResult<void> showExport() override;

private:
    FileContext(QString bundleURL, Project project);

    struct Step {
        QString file;
        AgentHistory::Record record;
    };
    // The newest step of `stack` that reads; damaged files above it are deleted.
    std::optional<Step> topStep(AgentHistory::Stack stack) const;
    AgentResult<QString> restore(AgentHistory::Stack from, bool force);

    QString bundleURL_;
    Project project_;
    AgentHistory history_;
    mutable std::optional<RecordingEvents> events_;
};

} // namespace vorlen
