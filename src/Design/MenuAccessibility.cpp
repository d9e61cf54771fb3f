#include "Design/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWindow>

namespace vorlen {

namespace {

// A shown menu that hangs from the application itself, not from an item of a menu bar or of another menu.
bool isTopPopupMenu(const QWidget* widget)
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (menu == nullptr || !menu->isWindow() || !menu->isVisible()) {
        return false;
    }
    QAccessibleInterface* menuInterface = QAccessible::queryAccessibleInterface(const_cast<QMenu*>(menu));
    if (menuInterface == nullptr) {
        return false;
    }
    QAccessibleInterface* parent = menuInterface->parent();
    return parent != nullptr && parent->object() == qApp;
}

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(children().size()); }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr ? int(children().indexOf(child->object())) : -1;
    }

    QAccessibleInterface* child(int index) const override
    {
        const QObjectList list = children();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }

private:
    // Qt's windows, pop-ups and the desktop left out, in Qt's order; then the shown pop-up menus.
    static QObjectList children()
    {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Popup || window->type() == Qt::Desktop) {
                continue;
            }
            if (QAccessibleInterface* root = window->accessibleRoot(); root != nullptr && root->object() != nullptr) {
                list.append(root->object());
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isTopPopupMenu(widget)) {
                list.append(widget);
            }
        }
        return list;
    }
};

QAccessibleInterface* applicationAccessibleFactory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    return object != nullptr && object == qApp ? new ApplicationAccessible : nullptr;
}

// Tells the tree's clients that a pop-up menu became, or stopped being, a child of the application.
class PopupMenuWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && QAccessible::isActive() &&
            watched->isWidgetType()) {
            auto* menu = qobject_cast<QMenu*>(watched);
            if (menu != nullptr && menu->isWindow()) {
                shown_.removeAll(nullptr);
                if (event->type() == QEvent::Show && isTopPopupMenu(menu) && !shown_.contains(menu)) {
                    shown_.append(menu);
                    QAccessibleEvent added(menu, QAccessible::ObjectCreated);
                    QAccessible::updateAccessibility(&added);
                } else if (event->type() == QEvent::Hide && shown_.removeAll(menu) > 0) {
                    // The bridge tells this as a child removed from the menu's parent; the menu itself lives on.
                    QAccessibleEvent removed(menu, QAccessible::ObjectDestroyed);
                    QAccessible::updateAccessibility(&removed);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<QMenu>> shown_;
};

} // namespace

void installMenuAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(applicationAccessibleFactory);
        qApp->installEventFilter(new PopupMenuWatcher(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vorlen
