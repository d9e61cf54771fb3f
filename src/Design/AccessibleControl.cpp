/*
 * Bridges Qt's accessibility to the drawn controls. A factory wraps each widget that also
 * implements AccessibleControl in an interface that forwards name, value, checked state and
 * actions to it. The wrapper keeps only a reference, because control and widget are one object.
 * Changes travel the other way through notifyAccessibleValueChanged(), which the control's code
 * has to call.
 */
#include "Design/AccessibleControl.h"

#include "Design/MenuAccessibility.h"
#include "Design/ScrollAreaAccessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWidget>

namespace vorlen {

namespace {

class DesignAccessible : public QAccessibleWidget {
public:
    DesignAccessible(QWidget* widget, AccessibleControl& control)
        : QAccessibleWidget(widget, control.accessibleRole()), control_(control)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The first text that is not empty wins: the control's own name, the widget's accessible
        // name, then its tooltip.
        if (kind == QAccessible::Name) {
            const QString name = control_.accessibleControlName();
            if (!name.isEmpty()) {
                return name;
            }
            if (!widget()->accessibleName().isEmpty()) {
                return widget()->accessibleName();
            }
            return widget()->toolTip();
        }
        if (kind == QAccessible::Value) {
            return control_.accessibleValue();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // An empty optional means the control is not checkable, whereas false means checkable and
        // currently off.
        if (const std::optional<bool> checked = control_.accessibleChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        return state;
    }

    QStringList actionNames() const override { return control_.accessibleActions(); }

    void doAction(const QString& actionName) override
    {
        // Only actions the control lists at this moment reach it, so its handler never sees other
        // names from here.
        if (control_.accessibleActions().contains(actionName)) {
            control_.doAccessibleAction(actionName);
        }
    }

private:
    AccessibleControl& control_;
};

// Returning null declines the object, which lets Qt try its other factories.
QAccessibleInterface* designAccessibleFactory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    // A cross cast between two unrelated bases, which works only because the object's dynamic type
    // derives from both.
    auto* control = dynamic_cast<AccessibleControl*>(object);
    return control != nullptr ? new DesignAccessible(static_cast<QWidget*>(object), *control) : nullptr;
}

} // namespace

void installDesignAccessibility()
{
    // The static's initialiser runs once per process, so many controls can call this and the
    // factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(designAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Qt's own scroll area interface reads past the end of its children when a scroll bar hid meanwhile.
    installScrollAreaAccessibility();
    installMenuAccessibility();
}

QString accessibleOnOff(bool isOn)
{
    return isOn ? QCoreApplication::translate("vorlen::Switch", "On")
                : QCoreApplication::translate("vorlen::Switch", "Off");
}

void notifyAccessibleValueChanged(QWidget* control)
{
    if (!QAccessible::isActive()) {
        return;
    }
    auto* accessible = dynamic_cast<AccessibleControl*>(control);
    if (accessible == nullptr) {
        return;
    }
    // An on/off control is heard through its checked state: the desktop's bridge passes value changes on only from
    // controls with a numeric value or from combo boxes, and drops this one's.
    if (accessible->accessibleChecked()) {
        QAccessible::State changed;
        // In this event the bit marks which state changed, not its new value, so it is set for
        // switching off as well.
        changed.checked = true;
        QAccessibleStateChangeEvent event(control, changed);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleValueChangeEvent event(control, accessible->accessibleValue());
    QAccessible::updateAccessibility(&event);
}

} // namespace vorlen
