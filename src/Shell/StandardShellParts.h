#pragma once

#include "Shell/AppDelegate.h"

namespace vorlen {

class AppRouter;

// The shell as users run it: the menu bar of every window and the tray's menu over the application's commands, the
// global hot keys, the outside links and the update check, the library window and the settings window (a notice
// offers it when a global hot key could not be registered), and the recorder with its toolbar behind the recording
// and screenshot items.
// Thread: main thread, with the QApplication made; the parts live as long as the hooks that hold them.
AppShellParts standardShellParts(AppRouter& router);

} // namespace vorlen
