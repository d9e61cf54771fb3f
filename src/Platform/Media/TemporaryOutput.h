#pragma once

#include "Base/Result.h"

#include <QString>
#include <QStringList>

namespace vorlen {

// A file written under a temporary name in its destination's folder (".<name>.partial-XXXXXX.<extension>", hidden,
// the name shortened when long) and renamed over the destination only once it is complete, so that a failed or
// cancelled write leaves nothing behind and never touches a file already at the destination. While it lives it
// holds an exclusive lock (flock) on the temporary file, so that removeStale() can tell the leftovers of a killed
// process from a write under way.
// Thread: one thread at a time; move it, don't share it.
class TemporaryOutput {
public:
    // Reserves the temporary file (created empty, with the permissions a new file gets from the umask).
    // Fails, with a message naming `destinationPath`, when its folder is missing, is not a folder or cannot be
    // written, or when a folder stands at the destination. Nothing is created on failure.
    [[nodiscard]] static Result<TemporaryOutput> create(const QString& destinationPath);

    TemporaryOutput(TemporaryOutput&& other) noexcept;
    TemporaryOutput& operator=(TemporaryOutput&& other) noexcept;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    // Removes the temporary file unless it was committed.
    ~TemporaryOutput();

    // The absolute path of the temporary file to write; empty after commit() or discard().
    const QString& path() const { return path_; }
    // The absolute destination path.
    const QString& destinationPath() const { return destinationPath_; }

    // Flushes the finished temporary file to disk and renames it over the destination (replacing a file there in
    // one step). Slow for large files (waits for the disk). On failure the temporary file is removed and the
    // destination is left as it was.
    [[nodiscard]] Result<void> commit();
    // As commit(), but never replaces a file: when one is already at the destination (or appears meanwhile) it is
    // left as it is, the temporary file is removed and the error has Error::Code::alreadyExists.
    [[nodiscard]] Result<void> commitAsNew();
    // Removes the temporary file; the destination is not touched. Does nothing when already committed or discarded.
    void discard();

    // Whether `fileName` (a name, not a path) has the form of a temporary name made by create().
    static bool isTemporaryName(const QString& fileName);
    // Removes the temporary files in `folder` that no live writer holds: those a process that was killed outright
    // (SIGKILL, a crash, a power cut) left behind. Only regular files with a temporary name are looked at, and only
    // those whose lock can be taken at once are removed. Returns the names removed. Never fails: a folder that
    // cannot be read, or a file that cannot be removed, is left as it is. Reads the folder; any thread.
    static QStringList removeStale(const QString& folder);

private:
    enum class Placing { replacing, asNew };

    TemporaryOutput(QString path, QString destinationPath, int lockDescriptor);
    Result<void> place(Placing placing);
    void releaseLock();

    QString path_;
    QString destinationPath_;
    // Open on the temporary file and holding its lock until commit() or discard(); -1 for none.
    int lockDescriptor_ = -1;
};

} // namespace vorlen
