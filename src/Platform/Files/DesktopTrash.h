#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// Moves the file or folder at `path` to the desktop's Trash the freedesktop.org way (XDG Trash), so
// the file manager can put it back: the home Trash (the data folder's "Trash") when `path` is on the same disk,
// otherwise the disk's own ".Trash/<uid>" (when the administrator made one, sticky and not a link) or
// ".Trash-<uid>". The item goes under its own name, or "<name>.2", "<name>.3" … when the Trash already holds one,
// with an info file naming where it came from and when. Never deletes: where no Trash can take it, it fails and
// the item stays where it was. Fails with notFound for a missing `path`, io otherwise; the message names the
// item. Returns the path of the item in the Trash.
// Thread: any thread; blocks while it moves.
[[nodiscard]] Result<QString> moveToDesktopTrash(const QString& path);

} // namespace vorlen
