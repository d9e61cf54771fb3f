#include "Platform/Files/FolderSize.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vorlen {

namespace {

enum class FolderMeasure { allocated, content };

std::int64_t measureFolder(const QString& folder, FolderMeasure measure)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator entries(folder.toStdString(), fs::directory_options::skip_permission_denied,
                                             error);
    if (error) {
        return 0;
    }
    std::int64_t total = 0;
    for (const fs::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            break;
        }
        struct stat status {};
        if (::lstat(entries->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // st_blocks counts 512-byte units whatever the file system's block size.
        total +=
            measure == FolderMeasure::allocated ? std::int64_t(status.st_blocks) * 512 : std::int64_t(status.st_size);
    }
    return total;
}

} // namespace

std::int64_t allocatedFolderBytes(const QString& folder)
{
    return measureFolder(folder, FolderMeasure::allocated);
}

std::int64_t folderContentBytes(const QString& folder)
{
    return measureFolder(folder, FolderMeasure::content);
}

} // namespace vorlen
