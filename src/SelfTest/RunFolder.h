#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen::CaptureSelfTest {

// The self-tests' work folders live in one private folder per process: made on first use under the temporary
// folder with a unique name and mode 0700, so no other user can see a take or plant a link that a later clean-up
// would follow, and removing a run's folder never touches anything this process did not make.
// Thread: any, locked inside.

// The private folder; made on first call. Fails with Error::Code::io naming the temporary folder.
[[nodiscard]] Result<QString> selfTestRoot();

// A new folder `prefix` followed by eight upper-case hexadecimal characters inside selfTestRoot() ("avsync-3F2A9C01").
[[nodiscard]] Result<QString> makeRunFolder(const QString& prefix);

// Removes `folder` with everything in it unless `keep`; then the private folder itself once it is empty. Errors are
// ignored.
void removeRunFolder(const QString& folder, bool keep);

// Removes the folder when it ends, unless kept.
class RunFolderCleanup {
public:
    RunFolderCleanup(QString folder, bool keep) : folder_(std::move(folder)), keep_(keep) {}
    ~RunFolderCleanup() { removeRunFolder(folder_, keep_); }
    // Leaves the folder in place after all (a failed run, whose files show what went wrong).
    void keep() { keep_ = true; }
    RunFolderCleanup(const RunFolderCleanup&) = delete;
    RunFolderCleanup& operator=(const RunFolderCleanup&) = delete;

private:
    QString folder_;
    bool keep_;
};

} // namespace vorlen::CaptureSelfTest
