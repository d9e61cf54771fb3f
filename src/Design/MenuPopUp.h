#pragma once

#include <QPoint>

class QAction;
class QMenu;

namespace vorlen {

// Shows `menu` with its top-left corner at `globalPosition` (or with `at` over that point) and returns at once; the
// menu deletes itself once closed and back in the event loop it was shown from, so after the chosen item's action
// returned, even an action that ran a dialog of its own. In place of QMenu::exec(), whose event loop
// runs while its caller waits: a screen reader's press elsewhere is answered inside that loop, and what is deleted
// later goes inside it too, so the menu's parent, a menu on the caller's stack or the caller itself could go before
// exec() returns. Make `menu` on the heap as a child of the widget it belongs to, so it goes with that widget, and
// connect its actions with that widget as context. Main thread only.
void popUp(QMenu& menu, const QPoint& globalPosition, QAction* at = nullptr);

} // namespace vorlen
