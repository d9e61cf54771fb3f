#include "Design/MenuPopUp.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Lets what was deleted later go, as the application's own event loop does between two events.
void turnTheEventLoop()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An item chosen with Return runs its action inside the menu's key handler; an action that asks something runs
// a dialog's event loop there. The menu must still be whole when that loop ends and its handler goes on, and go
// once the handler has returned.
TEST(MenuPopUp, AMenuWhoseActionRunsAnEventLoopOutlivesItsHandlerAndGoesAfter)
{
    QWidget owner;
    owner.show();
    for (const bool isChosen : {true, false}) {
        SCOPED_TRACE(isChosen ? "an item chosen" : "dismissed");
        auto* menu = new QMenu(&owner);
        const QPointer<QMenu> held(menu);
        bool wasWholeAfterTheLoop = false;
        QAction* ask = menu->addAction(QStringLiteral("Ask"), &owner, [&] {
            // As a dialog's exec() does: a loop of its own, ended by the answer.
            QEventLoop dialog;
            QTimer::singleShot(20, &dialog, &QEventLoop::quit);
            dialog.exec();
            wasWholeAfterTheLoop = !held.isNull();
        });
        popUp(*menu, owner.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        if (isChosen) {
            menu->setActiveAction(ask);
            QTest::keyClick(menu, Qt::Key_Return);
            EXPECT_TRUE(wasWholeAfterTheLoop) << "the menu went inside its own action's event loop";
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        ASSERT_FALSE(held.isNull()) << "the menu went before its handler returned";
        EXPECT_FALSE(menu->isVisible());
        turnTheEventLoop();
        EXPECT_TRUE(held.isNull()) << "a closed menu stays";
    }
}

// A menu shown from inside a dialog's event loop goes when that loop turns again, without waiting for it to end.
TEST(MenuPopUp, AMenuShownInsideADialogGoesInsideItOnceClosed)
{
    QWidget owner;
    owner.show();
    QEventLoop dialog;
    QPointer<QMenu> held;
    bool wentInsideTheDialog = false;
    QTimer::singleShot(0, &owner, [&] {
        auto* menu = new QMenu(&owner);
        menu->addAction(QStringLiteral("Nothing"));
        held = menu;
        popUp(*menu, owner.mapToGlobal(QPoint(10, 10)));
        menu->close();
        QTimer::singleShot(50, &dialog, [&] {
            wentInsideTheDialog = held.isNull();
            dialog.quit();
        });
    });
    dialog.exec();
    EXPECT_TRUE(wentInsideTheDialog);
}

} // namespace
} // namespace vorlen
