#pragma once

namespace vorlen {

// Makes the menus that show as pop-ups (context menus, button menus, the tray's menu) children of the application
// in the accessibility tree while they show, so a screen reader or a driver walking down from the application finds
// them, their items and the items' actions; Qt lists no pop-up window there, and such a menu was known only to a
// client that caught the event of its showing. Menus of a menu bar and submenus stay under their menu item. A menu
// coming or going is told as a child added to or removed from the application. Idempotent; main thread, once the
// QApplication exists.
void installMenuAccessibility();

} // namespace vorlen
