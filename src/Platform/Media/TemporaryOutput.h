#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// A file written under a temporary name in its destination's folder (".<name>.partial-XXXXXX.<extension>", hidden,
// the name shortened when long) and renamed over the destination only once it is complete, so that a failed or
// cancelled write leaves nothing behind and never touches a file already at the destination.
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
    // Removes the temporary file; the destination is not touched. Does nothing when already committed or discarded.
    void discard();

private:
    TemporaryOutput(QString path, QString destinationPath);

    QString path_;
    QString destinationPath_;
};

} // namespace vorlen
