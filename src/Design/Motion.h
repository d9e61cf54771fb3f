#pragma once

#include <QEasingCurve>

class QVariantAnimation;
class QWidget;

namespace vorlen {

// A number a control draws from (a knob's place, a fill's opacity, a chevron's angle) that can glide to a new
// value over a fixed time, repainting the control at every step. The control owns it; its animation is the
// control's child. Thread: main thread only.
class Motion {
public:
    Motion(QWidget& owner, int milliseconds, const QEasingCurve& curve, double value);
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    double value() const { return value_; }
    // Glides from the current value to `target`.
    void animateTo(double target);
    // Stops any glide and shows `target` at once.
    void jumpTo(double target);

private:
    QWidget& owner_;
    double value_;
    QVariantAnimation* animation_;
};

} // namespace vorlen
