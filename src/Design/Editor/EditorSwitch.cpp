#include "Design/Editor/EditorSwitch.h"

#include "Design/Painting.h"
#include "Design/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlen {

EditorSwitch::EditorSwitch(bool isOn, QWidget* parent)
    : QWidget(parent), isOn_(isOn), knob_(*this, 150, QEasingCurve::OutCubic, isOn ? 1 : 0)
{
    installDesignAccessibility();
    setFixedSize(sizeHint());
}

void EditorSwitch::setOn(bool isOn)
{
    isOn_ = isOn;
    knob_.jumpTo(isOn ? 1 : 0);
    notifyAccessibleValueChanged(this);
}

QString EditorSwitch::accessibleValue() const
{
    return accessibleOnOff(isOn_);
}

QStringList EditorSwitch::accessibleActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void EditorSwitch::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::pressAction()) {
        flip();
    }
}

void EditorSwitch::flip()
{
    isOn_ = !isOn_;
    knob_.animateTo(isOn_ ? 1 : 0);
    notifyAccessibleValueChanged(this);
    emit toggled(isOn_);
}

void EditorSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && Painting::rounded(QRectF(rect()), 10).contains(event->position())) {
        flip();
    }
}

void EditorSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF track(0, 0, 34, 20);
    // Fill and border follow the knob, so they change together while it slides.
    const double on = knob_.value();
    QColor fill = Theme::accent();
    const QColor offFill = withOpacity(Qt::white, 0.16);
    fill.setRedF(float(offFill.redF() + (fill.redF() - offFill.redF()) * on));
    fill.setGreenF(float(offFill.greenF() + (fill.greenF() - offFill.greenF()) * on));
    fill.setBlueF(float(offFill.blueF() + (fill.blueF() - offFill.blueF()) * on));
    fill.setAlphaF(float(offFill.alphaF() + (1.0 - offFill.alphaF()) * on));
    Painting::fillRounded(painter, track, 10, fill);
    Painting::strokeInside(painter, track, 10, withOpacity(Qt::white, 0.08 * (1 - on)));
    const QRectF knob(2 + 14 * on, 2, 16, 16);
    Painting::shadowedRounded(painter, knob, 8, Qt::white, withOpacity(Qt::black, 0.25), 1, 0.5);
}

} // namespace vorlen
