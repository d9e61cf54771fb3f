#pragma once

#include "Design/AccessibleControl.h"
#include "Design/Motion.h"

#include <QWidget>

class QLabel;

namespace vorlen {

// The settings window's switch: a capsule (54 by 24, or 34 by 18 when small) whose knob slides to the right when
// on. A tap on the capsule (not its corners) flips it with a short spring-like slide and emits toggled(); while
// disabled (isEnabled() false, also through a parent) taps do nothing and it is drawn at 45 % opacity. setOn()
// changes it without a signal or animation. It takes no keyboard focus. Accessibility: a button named `label`
// with the value "On" or "Off" whose press action flips it (without animation) while enabled.
// Thread: main thread only.
class VSwitch : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    VSwitch(bool isOn, bool small, QString label, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool isOn);
    bool isSmall() const { return small_; }
    // The knob's left edge as drawn now.
    double knobX() const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleControlName() const override { return label_; }
    QString accessibleValue() const override;
    std::optional<bool> accessibleChecked() const override { return isOn_; }
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

signals:
    void toggled(bool isOn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isOn_;
    bool small_;
    QString label_;
    Motion knob_; // 0 at the left end, 1 at the right end
};

// A check box in front of a wrapping label, the 16-pixel box level with the label's first line. A click anywhere
// on it (box, gap or label) flips it at once and emits toggled(); while disabled it does nothing and is drawn at
// 50 % opacity. Accessibility: a check box named by its label with a toggle action.
// Thread: main thread only.
class VCheckbox : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    VCheckbox(QString text, bool isOn, double spacing = 8, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool isOn);
    // The box's rectangle and the label, for layout checks.
    QRectF boxRect() const;
    QLabel* label() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleControlName() const override;
    std::optional<bool> accessibleChecked() const override { return isOn_; }
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

signals:
    void toggled(bool isOn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void flip();
    double labelTop() const;
    double labelLeft() const;

    bool isOn_;
    double spacing_;
    QLabel* label_;
};

} // namespace vorlen
