#include "Platform/Files/FolderSize.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vorlen {

std::int64_t allocatedFolderBytes(const QString& folder)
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
        total += std::int64_t(status.st_blocks) * 512;
    }
    return total;
}

} // namespace vorlen
