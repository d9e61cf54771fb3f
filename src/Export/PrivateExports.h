#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// Exports that are not saved as a file of the user's (for the clipboard, Share or an upload) are written to a
// folder private to this user in the cache on disk: movies can be large, and the runtime folder is memory. Each
// file is removed once its use ends (release); what an earlier run left behind goes at start (removeLeftovers).
// Thread: any.
namespace PrivateExports {

// "<cache>/vorlen/exports", made with mode 0700. Fails when it cannot be made or is not a private folder of ours
// (a link put in its place is refused, not followed).
[[nodiscard]] Result<QString> folder();
// Removes the files in the folder, and in "$XDG_RUNTIME_DIR/vorlen/exports" where earlier versions wrote them.
void removeLeftovers();
// Removes `path` when it is a file in the folder; anything else is left alone.
void release(const QString& path);

} // namespace PrivateExports

} // namespace vorlen
