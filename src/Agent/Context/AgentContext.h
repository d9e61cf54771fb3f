#pragma once

#include "Agent/Framework/AgentError.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Services/Waveform.h"

#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vorlen {

// One project as the tools see it: read the document, change it as one undoable step, undo, save, move the
// playhead. The live implementation works on an open editor window (isLive true), the headless one on the
// bundle's project.json with the agent history on disk.
// Ownership: held through std::shared_ptr by the tool call that obtained it (AgentHost::context) and shared by
// its steps; it lives no longer than that call.
// Thread: main thread only.
class AgentContext {
public:
    // Changes the document in place; a failure leaves the document as it was.
    using Edit = std::function<AgentResult<void>(Project&)>;

    virtual ~AgentContext() = default;

    // The bundle folder (absolute path, canonical form).
    virtual QString bundleURL() const = 0;
    // The current document, as a copy.
    virtual Project project() const = 0;
    // The recording's cursor samples, clicks and keys; empty when there are none. Fails when the events file is
    // there but cannot be read or decoded: a tool must not take a damaged file for a recording without events.
    [[nodiscard]] virtual AgentResult<RecordingEvents> events() const = 0;
    // True when the project is open in an editor window: edits show at once and a playhead exists.
    virtual bool isLive() const = 0;
    // Timeline seconds of the editor's current time; absent when not live.
    virtual std::optional<double> playhead() const = 0;
    virtual bool isPlaying() const = 0;

    // Moves the playhead to `seconds` (timeline). Headless: fails with AgentError::appRequired.
    [[nodiscard]] virtual AgentResult<void> seek(double seconds) = 0;
    // Runs `edit` on a copy of the document as one undoable step named `label`, then saves. Returns false, and
    // records and saves nothing, when the edit left the document equal; an edit's failure is passed on and
    // changes nothing.
    [[nodiscard]] virtual AgentResult<bool> applyEdit(const QString& label, const Edit& edit) = 0;
    // Writes the current document to project.json now.
    [[nodiscard]] virtual AgentResult<void> save() = 0;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    // Undoes the newest step and returns its label; `force` overrides the headless check that project.json
    // was not changed since (the live context ignores it). Fails with a message naming the next step.
    [[nodiscard]] virtual AgentResult<QString> undo(bool force) = 0;
    // Redoes the newest undone step and returns its label; `force` as for undo().
    [[nodiscard]] virtual AgentResult<QString> redo(bool force) = 0;

    // The audio peak envelopes of the recording; absent when there is no recording or no readable audio.
    // Resumes on the main thread.
    virtual QCoro::Task<std::optional<Waveform>> waveform() = 0;
    // Opens the editor's export sheet. Headless: fails with AgentError::appRequired.
    [[nodiscard]] virtual AgentResult<void> showExport() = 0;

    // ---- Shared by every context

    // The recording's pixel size; 1920 × 1080 when the project has no recording.
    QSizeF sourceSize() const;
    // The output canvas for sourceSize() under the project's canvas settings.
    QSizeF canvasSize() const;
};

// The waveform of `project`'s recording from disk: its microphone and system-audio files (a stored name that
// begins with "/" is an absolute path, any other is inside `bundle`; a name that leads out of the bundle counts
// as no file), cached in the bundle's "cache" folder. Absent when the project has no recording. Never fails.
// Call on the main thread; the files are read on a worker thread and the task resumes on the main thread.
QCoro::Task<std::optional<Waveform>> loadWaveform(Project project, QString bundle);

} // namespace vorlen
