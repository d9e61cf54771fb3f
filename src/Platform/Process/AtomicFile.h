#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlen {

// Replaces whole files so that a reader, or the next start after a crash or a full disk, finds either the old
// content or the new one, never an empty or cut-off file. Every file Vorlen writes in one piece goes through here.
// The new content is written to a hidden temporary file beside the destination (".<name>.saving-XXXXXX"), and
// every write, the flush to disk and the close are checked before it is renamed over the destination.
// While a write is under way its temporary file is locked, so a temporary left by a process that died can be told
// from one still being written.
// Thread: any thread; writes to different paths run in parallel, two writes of one path end with one of them.
class AtomicFile {
public:
    AtomicFile() = delete;

    // Writes `bytes` to `path`. A file already there keeps its permissions; a new one gets those the umask allows.
    // On failure nothing at `path` has changed, the temporary file is gone, and the error (Error::Code::io, or
    // invalidArgument for a path naming no file) says which file and why in the system's words, e.g.
    // "The file “/a/project.json” cannot be written: No space left on device." Blocks until the data is on disk.
    [[nodiscard]] static Result<void> write(const QString& path, const QByteArray& bytes);
    // The same for a file that must be new: when something already exists at `path` (even one appearing during
    // the write), it is left alone and the write fails with Error::Code::alreadyExists, so the caller can pick
    // another name.
    [[nodiscard]] static Result<void> writeNew(const QString& path, const QByteArray& bytes);

    // Deletes the temporary files of `path` left behind by writers that died before renaming them; files of
    // writes still under way (in any process) are kept. Returns how many were deleted. Never fails.
    static int removeStaleTemporaries(const QString& path);
    // The same for the temporary files of every file in `folder`.
    static int removeStaleTemporariesIn(const QString& folder);

    // Creates `folder` and its missing parents, as new folders beside the files written here. Fails with
    // Error::Code::io naming the folder and the system's reason ("Read-only file system").
    [[nodiscard]] static Result<void> makeFolder(const QString& folder);

    // The steps of a write, for faults injected by tests.
    enum class Step { create, write, sync, close, rename };
    struct Fault {
        Step step = Step::write;
        int error = 0; // an errno value, e.g. ENOSPC
    };
    // From now on every write fails at `fault.step` with `fault.error` as if the system had reported it;
    // std::nullopt ends that. Process-wide.
    static void setFaultForTesting(std::optional<Fault> fault);

private:
    [[nodiscard]] static Result<void> write(const QString& path, const QByteArray& bytes, bool replaces);
};

// Sets an injected write fault for the lifetime of the object (tests).
class ScopedAtomicFileFault {
public:
    explicit ScopedAtomicFileFault(AtomicFile::Fault fault) { AtomicFile::setFaultForTesting(fault); }
    ~ScopedAtomicFileFault() { AtomicFile::setFaultForTesting(std::nullopt); }
    ScopedAtomicFileFault(const ScopedAtomicFileFault&) = delete;
    ScopedAtomicFileFault& operator=(const ScopedAtomicFileFault&) = delete;
};

} // namespace vorlen
