#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// Succeeds when `source` is a regular file that can be read; otherwise fails as copyFileThroughTemporary() does
// for it. Thread: any.
[[nodiscard]] Result<void> checkCopySource(const QString& source);

// Copies the regular file `source` to `destination` through a hidden temporary file beside it, renamed into place
// once complete and flushed to disk, so that a failed copy leaves nothing behind. A file at `destination` is
// replaced in one step. Fails with a message naming the source file and the destination folder: the source is
// missing (notFound), a folder, not a regular file or unreadable (io), or the copy cannot be written (io).
// Blocks for as long as the copy takes. Thread: any.
[[nodiscard]] Result<void> copyFileThroughTemporary(const QString& source, const QString& destination);

// As copyFileThroughTemporary(), but a file at `destination` (or one that appears there during the copy) is never
// replaced: the copy then fails with Error::Code::alreadyExists and leaves nothing behind.
[[nodiscard]] Result<void> copyFileAsNew(const QString& source, const QString& destination);

} // namespace vorlen
