#pragma once

#include <QString>

#include <cstdint>

namespace vorlen {

// The disk space the regular files below `folder` take (allocated blocks, not their lengths), every subfolder
// and hidden file included; symbolic links are not followed and count nothing. A missing or unreadable folder
// measures 0, and entries that cannot be read count 0. Slow for large trees: blocks the calling thread.
// Thread: any thread.
std::int64_t allocatedFolderBytes(const QString& folder);

// The sum of the lengths of the regular files below `folder` (what a file manager shows as a folder's size),
// with the same rules as allocatedFolderBytes() for subfolders, hidden files, links and unreadable entries.
// Thread: any thread; blocks as allocatedFolderBytes() does.
std::int64_t folderContentBytes(const QString& folder);

} // namespace vorlen
