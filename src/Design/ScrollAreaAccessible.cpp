#include "Design/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QScrollBar>

namespace vorlen {

namespace {

class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList children = shownChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return int(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList shownChildren() const
    {
        QWidgetList children;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget());
        if (area == nullptr) {
            return children;
        }
        if (QWidget* viewport = area->viewport()) {
            children.append(viewport);
        }
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr) {
                children.append(bar->parentWidget());
            }
        }
        if (QWidget* corner = area->cornerWidget(); corner != nullptr && corner->isVisible()) {
            children.append(corner);
        }
        return children;
    }
};

QAccessibleInterface* scrollAreaAccessibleFactory(const QString& className, QObject* object)
{
    // Only at the levels Qt's own scroll area interfaces answer for: item views, text edits and the other
    // subclasses keep the interfaces Qt has for them.
    if (className != QLatin1StringView("QScrollArea") && className != QLatin1StringView("QAbstractScrollArea")) {
        return nullptr;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area != nullptr ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void installScrollAreaAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vorlen
