#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vorlen {

// What a drawn control tells assistive technologies and tests: its role, name, value and the actions it offers.
// Every control of the kit implements it; installDesignAccessibility() makes Qt's accessibility ask it.
// Thread: main thread only.
class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    // Defaults to the widget's accessibleName, then its tooltip.
    virtual QString accessibleControlName() const { return {}; }
    virtual QString accessibleValue() const { return {}; }
    // Set for controls that are on or off.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // Qt's action names (QAccessibleActionInterface::pressAction(), increaseAction(), …).
    virtual QStringList accessibleActions() const { return {}; }
    virtual void doAccessibleAction(const QString& action) { Q_UNUSED(action); }
};

// Makes Qt's accessibility use the AccessibleControl of every widget that implements it. Idempotent; main thread.
void installDesignAccessibility();

// The value text of a switch: "On" or "Off".
QString accessibleOnOff(bool isOn);

// Tells assistive technologies that the control's value changed, or its checked state for an on/off control.
void notifyAccessibleValueChanged(QWidget* control);

} // namespace vorlen
