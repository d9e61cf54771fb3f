#pragma once

#include <QString>

namespace vorlen {

// Shows `path` in the desktop's file manager, selected where the file manager supports it (the freedesktop
// FileManager1 interface on the session bus), else by opening the folder that holds it. False when neither
// worked.
// Thread: main thread; may wait up to a second for the session bus.
bool revealInFileManager(const QString& path);

} // namespace vorlen
