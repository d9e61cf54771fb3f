#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// Helpers for the audio caches that are filled under a temporary name and moved into place, possibly by several
// threads or processes at once.
// Thread: pure functions over the file system; any thread.

// Whether `path` holds a cache entry worth returning: a non-empty file that opens as audio. An empty, truncated or
// unreadable file counts as absent. Blocks while it reads the file's headers.
bool isUsableAudioFile(const QString& path);

// Moves the finished `temporaryPath` to `finalPath` without ever removing a usable file another writer put there
// first: if one is there (before or during the move), the temporary file is deleted and the existing one kept. An
// unusable file at `finalPath` is replaced in one step. Fails, having deleted the temporary file, when the move
// fails.
[[nodiscard]] Result<void> placeCacheFile(const QString& temporaryPath, const QString& finalPath);

} // namespace vorlen
