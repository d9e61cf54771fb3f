#include "Design/MenuPopUp.h"

#include <QAbstractEventDispatcher>
#include <QMenu>
#include <QThread>

#include <array>
#include <memory>

namespace vorlen {

void popUp(QMenu& menu, const QPoint& globalPosition, QAction* at)
{
    // The chosen item's action runs inside the menu's own mouse or key handler, after the menu hid. When that action
    // opens a dialog, the dialog's event loop delivers what was deleted later too, and the menu would go while its
    // handler still waits on the stack for the dialog. So the menu goes only once the event loop that showed it
    // turns again: every handler of the menu has returned by then.
    const int shownInLoop = QThread::currentThread()->loopLevel();
    using Turns = std::array<QMetaObject::Connection, 2>;
    auto turns = std::make_shared<Turns>();
    QObject::connect(&menu, &QMenu::aboutToHide, &menu, [&menu, shownInLoop, turns] {
        const auto turned = [&menu, shownInLoop, turns] {
            if (QThread::currentThread()->loopLevel() > shownInLoop) {
                return;
            }
            for (const QMetaObject::Connection& turn : *turns) {
                QObject::disconnect(turn);
            }
            menu.deleteLater();
        };
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher == nullptr) {
            menu.deleteLater();
            return;
        }
        if ((*turns)[0]) {
            return;
        }
        (*turns)[0] = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &menu, turned);
        (*turns)[1] = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &menu, turned);
    });
    menu.popup(globalPosition, at);
}

} // namespace vorlen
