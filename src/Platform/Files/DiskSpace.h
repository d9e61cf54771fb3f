#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// The bytes a program without special rights may still write on the file system that holds `path` (a file or a
// folder that exists): what the system keeps for its administrator is left out. Nothing when `path` does not exist
// or the file system does not say. Quick (one system call).
// Thread: any thread.
std::optional<std::int64_t> availableDiskBytes(const QString& path);

} // namespace vorlen
