#include "Design/Settings/VSlider.h"

#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

constexpr double kVSliderKnobWidth = 20;
constexpr double kVSliderKnobHeight = 16;
constexpr double kVSliderTrackHeight = 6;

} // namespace

VSlider::VSlider(double value, double lo, double hi, std::optional<double> step, int ticks, QWidget* parent)
    : QWidget(parent), value_(value), lo_(lo), hi_(hi), step_(step), ticks_(ticks)
{
    installDesignAccessibility();
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void VSlider::setValue(double value)
{
    value_ = value;
    update();
    notifyAccessibleValueChanged(this);
}

double VSlider::span() const
{
    return std::max(hi_ - lo_, std::numeric_limits<double>::epsilon());
}

double VSlider::knobCentre() const
{
    const double usable = width() - kVSliderKnobWidth;
    const double v = std::clamp(value_, lo_, std::max(lo_, hi_));
    return kVSliderKnobWidth / 2 + usable * (v - lo_) / span();
}

QList<double> VSlider::tickCentres() const
{
    QList<double> centres;
    if (ticks_ < 2) {
        return centres;
    }
    const double usable = width() - kVSliderKnobWidth;
    for (int i = 0; i < ticks_; ++i) {
        centres.append(kVSliderKnobWidth / 2 + usable * i / (ticks_ - 1));
    }
    return centres;
}

QString VSlider::accessibleValue() const
{
    return QString::asprintf("%.2f", value_);
}

QStringList VSlider::accessibleActions() const
{
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void VSlider::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::increaseAction()) {
        adjust(1);
    } else if (action == QAccessibleActionInterface::decreaseAction()) {
        adjust(-1);
    }
}

void VSlider::adjust(double direction)
{
    const double amount = step_ ? *step_ : (hi_ - lo_) / 20;
    const double adjusted = direction > 0 ? std::min(value_ + amount, hi_) : std::max(value_ - amount, lo_);
    if (!std::isfinite(adjusted)) {
        return;
    }
    setValue(adjusted);
    emit valueEdited(adjusted);
}

void VSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double x = knobCentre();
    const QRectF track(0, 8 - kVSliderTrackHeight / 2, w, kVSliderTrackHeight);
    Painting::fillRounded(painter, track, kVSliderTrackHeight / 2, colorFromHex(QStringLiteral("#404040")));
    if (isEnabled()) {
        Painting::fillRounded(painter, QRectF(0, track.top(), std::max(x, kVSliderTrackHeight), kVSliderTrackHeight),
                              kVSliderTrackHeight / 2, VColor::switchOn());
    }
    for (const double centre : tickCentres()) {
        Painting::fillRounded(painter, QRectF(centre - 1, 15, 2, 2), 1, colorFromHex(QStringLiteral("#5C5C5C")));
    }
    const QRectF knob(x - kVSliderKnobWidth / 2, 0, kVSliderKnobWidth, kVSliderKnobHeight);
    Painting::shadowedRounded(painter, knob, kVSliderKnobHeight / 2,
                              colorFromHex(isEnabled() ? QStringLiteral("#E2E2E2") : QStringLiteral("#5E5E5E")),
                              withOpacity(Qt::black, 0.3), 1, 0.5);
}

void VSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragTo(event->position().x());
    }
}

void VSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        dragTo(event->position().x());
    }
}

void VSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        adjust(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        adjust(1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void VSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void VSlider::dragTo(double x)
{
    const double usable = width() - kVSliderKnobWidth;
    if (!isEnabled() || !(usable > 0)) {
        return;
    }
    double f = (x - kVSliderKnobWidth / 2) / usable;
    f = f <= 0 ? 0 : std::min(f, 1.0);
    double n = lo_ + span() * f;
    if (step_ && *step_ > 0) {
        n = *step_ * std::round(n / *step_);
    }
    n = std::clamp(n, lo_, std::max(lo_, hi_));
    setValue(n);
    emit valueEdited(n);
}

} // namespace vorlen
