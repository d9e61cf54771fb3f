#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// Moves a file or folder to the user's Trash (the freedesktop Trash of the volume it is on), where the file
// manager can put it back. Returns the path it now has in the Trash. Fails when it does not exist or the volume
// has no usable Trash; the message names the item, and nothing has moved then.
// Thread: any thread; blocks while the item is moved (a copy when the Trash is on another volume).
[[nodiscard]] Result<QString> moveToTrash(const QString& path);

} // namespace vorlen
