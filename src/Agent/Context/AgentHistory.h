#pragma once

#include "Base/Coding.h"
#include "Base/Result.h"
#include "Core/Document/Project.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// The undo and redo stacks of headless agent edits, kept as snapshot files inside the project bundle so that
// they outlast the process: "cache/agent-history" holds the undo stack, its subfolder "redo" the redo stack.
// Each step is one file "%017lld.json" named by a microsecond stamp, holding the label and the whole document
// before and after the edit as compact JSON. Within a folder the file-name order is the step order, oldest
// first; the greatest name is the top. The undo stack keeps the newest 50 steps.
// Files are written once, atomically, then only moved between the folders or deleted.
//
// An edit is two writes, the step and the document, and a crash may fall between them. So a step is first
// written as pending ("%017lld.json.pending" in the undo folder, not on any stack), the document is saved, and
// only then is the step moved onto the undo stack. A pending step left by a crash is settled against the
// document on disk the next time: kept when the document reached it, deleted when not.
//
// A value holding only the bundle folder; two values of one bundle see the same stacks. The headless file
// context is its only user. Errors are the file system's and the coding's (Error), never AgentError.
// Thread: main thread, one context at a time. Processes sharing a bundle are not coordinated. Every operation
// blocks on disk.
class AgentHistory {
public:
    enum class Stack { undo, redo };

    // One step.
    struct Record {
        QString label;
        QDateTime date;
        Project before;
        Project after;

        JSONValue toJSON() const;
        // All four keys are required.
        static Record fromJSON(const DecodeNode& node);
        bool operator==(const Record&) const = default;
    };

    // The most steps the undo stack keeps.
    static constexpr int kMaxUndoSteps = 50;

    // Microseconds since 1970 (UTC); replaceable in tests.
    using Clock = std::int64_t (*)();
    static std::int64_t systemClock();

    explicit AgentHistory(QString bundleURL, Clock clock = &systemClock);

    const QString& bundleURL() const { return bundleURL_; }
    // The folder of a stack (it need not exist).
    QString folder(Stack stack) const;

    // Pushes a new step on the undo stack, then empties the redo stack and drops the oldest steps beyond 50
    // (failed deletions are ignored). Returns the step's file. Fails when the history folder cannot be made
    // (Error::Code::io), a document holds a non-finite number (encoding) or the file cannot be written (io);
    // then nothing has changed, the redo stack included.
    // A caller whose save of the document then fails removes the step again with discard(), so the undo stack
    // holds no step the document never reached.
    [[nodiscard]] Result<QString> record(const QString& label, const Project& before, const Project& after);

    // Writes a step as pending (not on any stack yet) and returns its file. Fails as record() does; then nothing
    // has changed.
    [[nodiscard]] Result<QString> prepare(const QString& label, const Project& before, const Project& after);
    // Moves a pending step to the top of the undo stack, then empties the redo stack and drops the oldest steps
    // beyond 50 (failed deletions are ignored). Returns the step's file. Fails with Error::Code::io when the
    // move fails; then the step stays pending.
    [[nodiscard]] Result<QString> commit(const QString& pendingFile);
    // Settles the pending steps left by an edit that was interrupted: a step whose "after" is `onDisk` (the
    // document as it is on disk, nothing when there is none) is committed, any other, damaged ones included, is
    // deleted. Stale temporary files of the history folders are removed too. Never fails; what cannot be moved
    // or deleted stays for the next time.
    void settle(const std::optional<Project>& onDisk);
    // The pending step files, oldest first.
    std::vector<QString> pendingEntries() const;

    // Deletes one step file (a step just recorded whose save failed, or a damaged one). Fails with
    // Error::Code::io when the file exists and cannot be deleted.
    [[nodiscard]] Result<void> discard(const QString& stepFile);

    // The step files of a stack (names ending ".json"), oldest first. Empty when the folder is missing or
    // unreadable; never fails.
    std::vector<QString> entries(Stack stack) const;

    // The path for the next file of `folder`: the clock's stamp, or one more than the greatest number any name
    // in the folder carries (its last extension removed; any extension, folders too) when that is not below
    // the clock. Never fails.
    QString nextURL(const QString& folder) const;

    // Moves `stepFile` to the top of stack `to` under a fresh name (nextURL of its folder, made when missing).
    // Returns the new path. Either the file has moved or it stayed where it was (Error::Code::io).
    [[nodiscard]] Result<QString> move(const QString& stepFile, Stack from, Stack to) const;

    // Reads one step file. Fails with Error::Code::io when it cannot be read, decoding when it is damaged.
    [[nodiscard]] static Result<Record> read(const QString& stepFile);

private:
    QString bundleURL_;
    Clock clock_;
};

} // namespace vorlen
