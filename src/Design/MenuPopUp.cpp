#include "Design/MenuPopUp.h"

#include <QMenu>

namespace vorlen {

void popUp(QMenu& menu, const QPoint& globalPosition, QAction* at)
{
    // A menu hides before the chosen item's action runs; deleted later, it is still whole then.
    QObject::connect(&menu, &QMenu::aboutToHide, &menu, &QObject::deleteLater);
    menu.popup(globalPosition, at);
}

} // namespace vorlen
