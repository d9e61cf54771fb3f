#pragma once

#include "Design/AccessibleControl.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vorlen {

// A bare thin slider of the editor kit: a 3-pixel track, a white fill up to a small round thumb, 20 high and as
// wide as it is laid out. A press or drag maps the pointer to lo…hi, snaps to multiples of `step` (counted from
// zero) when one is set, clamps to the range and emits valueEdited() on every pointer event, also when the value
// stays the same. A value outside the range is drawn clamped and kept until the user drags. The arrow keys move
// by `step` (else a twentieth of the range), Home and End go to the ends. When the value arrives at a new snapped
// step, or at either end of a continuous range, ticked() fires unless the "appearance.sliderHaptics" preference
// is stored as false (there is no haptic device to drive; the signal is the tick). A zero or NaN step counts as
// no step. Thread: main thread only.
class ThinSlider : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    ThinSlider(double value, double lo, double hi, std::optional<double> step = std::nullopt,
               QWidget* parent = nullptr);

    double value() const { return value_; }
    // Changes the value without a signal.
    void setValue(double value);
    // Text of the value for assistive technologies (the value in the C locale by default).
    void setValueText(std::function<QString(double)> valueText);

    // Where the fill ends and where the thumb's left edge is, for the current width and value.
    double fillWidth() const;
    double thumbOffset() const;

    QSize sizeHint() const override { return {120, 20}; }
    QSize minimumSizeHint() const override { return {9, 20}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    QString accessibleValue() const override;
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

signals:
    void valueEdited(double value);
    void ticked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dragTo(double x);
    void stepBy(double steps);
    void write(double value, bool mayTick);
    std::optional<double> usableStep() const;

    double value_;
    double lo_;
    double hi_;
    std::optional<double> step_;
    std::function<QString(double)> valueText_;
};

// The labelled slider row of the inspectors: a title in a fixed column, a reset button (or a 14-pixel gap), a
// ThinSlider and a 58 by 24 box showing `format(value)`. valueEdited() fires for drags and for the reset, which
// writes `resetTo` unchanged (not clamped, not snapped). Thread: main thread only.
class ValueSlider : public QWidget {
    Q_OBJECT
public:
    ValueSlider(QString title, double value, double lo, double hi, std::function<QString(double)> format,
                std::optional<double> step = std::nullopt, std::optional<double> resetTo = std::nullopt,
                double labelWidth = 92, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    ThinSlider* slider() const { return slider_; }
    // The reset button; null when there is no reset value.
    QWidget* resetButton() const { return resetButton_; }
    QString valueText() const;

signals:
    void valueEdited(double value);

private:
    ThinSlider* slider_;
    QWidget* resetButton_ = nullptr;
    QWidget* valueBox_;
    std::function<QString(double)> format_;
};

} // namespace vorlen
