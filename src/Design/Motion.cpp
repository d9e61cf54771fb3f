#include "Design/Motion.h"

#include <QVariantAnimation>
#include <QWidget>

namespace vorlen {

Motion::Motion(QWidget& owner, int milliseconds, const QEasingCurve& curve, double value)
    : owner_(owner), value_(value), animation_(new QVariantAnimation(&owner))
{
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, &owner, [this](const QVariant& step) {
        value_ = step.toDouble();
        owner_.update();
    });
}

void Motion::animateTo(double target)
{
    animation_->stop();
    if (target == value_) {
        return;
    }
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

void Motion::jumpTo(double target)
{
    animation_->stop();
    value_ = target;
    owner_.update();
}

} // namespace vorlen
