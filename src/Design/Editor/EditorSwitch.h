#pragma once

#include "Design/AccessibleControl.h"
#include "Design/Motion.h"

#include <QWidget>

namespace vorlen {

// The editor's compact on/off switch: a 34 by 20 capsule, accent when on, with a knob that slides in 0.15 s. A
// tap anywhere on the capsule flips it and emits toggled(); setOn() changes it without a signal or animation.
// Accessibility: a button with the value "On" or "Off" whose press action flips it like a tap.
// Thread: main thread only.
class EditorSwitch : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit EditorSwitch(bool isOn = false, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool isOn);

    QSize sizeHint() const override { return {34, 20}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleValue() const override;
    std::optional<bool> accessibleChecked() const override { return isOn_; }
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

signals:
    void toggled(bool isOn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void flip();

    bool isOn_;
    Motion knob_; // 0 at the leading end, 1 at the trailing end
};

} // namespace vorlen
