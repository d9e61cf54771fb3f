#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// An exclusive advisory lock on a lock file, shared by every process that locks the same file this way (flock).
// The lock ends when the value is destroyed (the file is deleted then) or its process dies, so a crash never
// leaves a lock behind, only a lock file that the next holder takes over.
// Thread: one thread at a time; move it, don't share it.
class FileLock {
public:
    // Creates `path` when missing and waits up to `timeoutMilliseconds` for the lock. Fails with Error::Code::io
    // and a message naming `path`: "…is locked by another program" when the time ran out, otherwise the system's
    // reason (e.g. "Read-only file system"). Blocks.
    [[nodiscard]] static Result<FileLock> acquire(const QString& path, int timeoutMilliseconds);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Whether the lock could not be taken because another holder kept it past the timeout.
    static bool isHeldElsewhere(const Error& error);

private:
    FileLock(int descriptor, QString path) : descriptor_(descriptor), path_(std::move(path)) {}
    void release();

    int descriptor_ = -1;
    QString path_;
};

} // namespace vorlen
