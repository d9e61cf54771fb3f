#pragma once

#include "Design/AccessibleControl.h"

#include <QWidget>

#include <optional>

namespace vorlen {

// The settings window's slider: a 6-pixel track with an accent fill up to a 20 by 16 pill knob and, with two or
// more ticks, evenly spaced dots under the knob's positions; 20 high with ticks, else 16. A press or drag (while
// enabled and wider than the knob) maps the pointer to lo…hi, snaps to multiples of a positive `step` (counted
// from zero), clamps and emits valueEdited() on every pointer event. A value outside the range is drawn at the
// nearest end and kept. Accessibility: a slider whose value is the stored value with two decimals; increase and
// decrease (also the arrow keys) move by `step`, else a twentieth of the range, stopping at the ends, unsnapped.
// Thread: main thread only.
class VSlider : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    VSlider(double value, double lo, double hi, std::optional<double> step = std::nullopt, int ticks = 0,
            QWidget* parent = nullptr);

    double value() const { return value_; }
    // Changes the value without a signal.
    void setValue(double value);
    // The knob's centre for the current width and value.
    double knobCentre() const;
    // Centres of the tick dots.
    QList<double> tickCentres() const;

    QSize sizeHint() const override { return {160, ticks_ > 1 ? 20 : 16}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    QString accessibleValue() const override;
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

signals:
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dragTo(double x);
    void adjust(double direction);
    double span() const;

    double value_;
    double lo_;
    double hi_;
    std::optional<double> step_;
    int ticks_;
};

} // namespace vorlen
