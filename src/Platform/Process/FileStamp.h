#pragma once

#include <QString>

#include <cstdint>

namespace vorlen {

// What tells one version of a file from another without reading it: its identity on disk, size and times.
// Thread: a plain value; of() any thread.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of `path`, following symbolic links; `exists` false when it cannot be read.
    static FileStamp of(const QString& path);
};

} // namespace vorlen
