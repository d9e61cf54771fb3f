#include "Design/Settings/SettingsToggles.h"

#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

struct SwitchGeometry {
    QSizeF track;
    QSizeF knob;
    double travel;
};

SwitchGeometry switchGeometry(bool small)
{
    return small ? SwitchGeometry{{34, 18}, {20, 14}, 10} : SwitchGeometry{{54, 24}, {32, 20}, 18};
}

QColor mixColours(const QColor& from, const QColor& to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

// A lightly damped spring settles in about a fifth of a second; OutBack with a small overshoot is close.
QEasingCurve switchSpring()
{
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.6);
    return spring;
}

QFont checkboxFont()
{
    return Theme::font(13, QFont::Normal);
}

} // namespace

VSwitch::VSwitch(bool isOn, bool small, QString label, QWidget* parent)
    : QWidget(parent), isOn_(isOn), small_(small), label_(std::move(label)),
      knob_(*this, 220, switchSpring(), isOn ? 1 : 0)
{
    installDesignAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize VSwitch::sizeHint() const
{
    return switchGeometry(small_).track.toSize();
}

void VSwitch::setOn(bool isOn)
{
    isOn_ = isOn;
    knob_.jumpTo(isOn ? 1 : 0);
    notifyAccessibleValueChanged(this);
}

double VSwitch::knobX() const
{
    return 2 + switchGeometry(small_).travel * knob_.value();
}

QString VSwitch::accessibleValue() const
{
    return accessibleOnOff(isOn_);
}

QStringList VSwitch::accessibleActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void VSwitch::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::pressAction() && isEnabled()) {
        setOn(!isOn_);
        emit toggled(isOn_);
    }
}

void VSwitch::mousePressEvent(QMouseEvent* event)
{
    const SwitchGeometry geometry = switchGeometry(small_);
    const QRectF track(QPointF(0, 0), geometry.track);
    if (event->button() != Qt::LeftButton || !isEnabled() ||
        !Painting::rounded(track, track.height() / 2).contains(event->position())) {
        return;
    }
    isOn_ = !isOn_;
    knob_.animateTo(isOn_ ? 1 : 0);
    notifyAccessibleValueChanged(this);
    emit toggled(isOn_);
}

void VSwitch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void VSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const SwitchGeometry geometry = switchGeometry(small_);
    const QRectF track(QPointF(0, 0), geometry.track);
    const double on = std::clamp(knob_.value(), 0.0, 1.0);
    Painting::fillRounded(painter, track, track.height() / 2, mixColours(VColor::switchOff(), VColor::switchOn(), on));
    const QRectF knob(QPointF(knobX(), (geometry.track.height() - geometry.knob.height()) / 2), geometry.knob);
    Painting::shadowedRounded(painter, knob, knob.height() / 2, mixColours(VColor::knobOff(), VColor::knobOn(), on),
                              withOpacity(Qt::black, 0.25), 1, 0.5);
}

VCheckbox::VCheckbox(QString text, bool isOn, double spacing, QWidget* parent)
    : QWidget(parent), isOn_(isOn), spacing_(spacing), label_(new QLabel(std::move(text), this))
{
    installDesignAccessibility();
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(checkboxFont());
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, VColor::rowText());
    palette.setColor(QPalette::Inactive, QPalette::WindowText, VColor::rowText());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(VColor::rowText(), 0.5));
    label_->setPalette(palette);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void VCheckbox::setOn(bool isOn)
{
    isOn_ = isOn;
    update();
    notifyAccessibleValueChanged(this);
}

QString VCheckbox::accessibleControlName() const
{
    return label_->text();
}

double VCheckbox::labelLeft() const
{
    return 16 + spacing_;
}

// The label's first baseline sits 12.5 below the box's top; whichever of the two would start above the widget's
// top moves both down.
double VCheckbox::labelTop() const
{
    const double ascent = QFontMetricsF(checkboxFont()).ascent();
    return std::max(0.0, 12.5 - ascent);
}

QRectF VCheckbox::boxRect() const
{
    const double ascent = QFontMetricsF(checkboxFont()).ascent();
    return QRectF(0, labelTop() + ascent - 12.5, 16, 16);
}

int VCheckbox::heightForWidth(int width) const
{
    const int labelWidth = std::max(1, width - int(std::ceil(labelLeft())));
    const double labelBottom = labelTop() + label_->heightForWidth(labelWidth);
    return int(std::ceil(std::max(labelBottom, boxRect().bottom())));
}

QSize VCheckbox::sizeHint() const
{
    const QSize text = label_->sizeHint();
    const int width = int(std::ceil(labelLeft())) + text.width();
    return QSize(width, heightForWidth(width));
}

QSize VCheckbox::minimumSizeHint() const
{
    return QSize(int(std::ceil(labelLeft())) + 20, 16);
}

void VCheckbox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int left = int(std::ceil(labelLeft()));
    const int labelWidth = std::max(1, width() - left);
    label_->setGeometry(left, int(std::lround(labelTop())), labelWidth, label_->heightForWidth(labelWidth));
}

QStringList VCheckbox::accessibleActions() const
{
    return {QAccessibleActionInterface::toggleAction()};
}

void VCheckbox::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::toggleAction() && isEnabled()) {
        flip();
    }
}

void VCheckbox::flip()
{
    setOn(!isOn_);
    emit toggled(isOn_);
}

void VCheckbox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        flip();
    }
}

void VCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QRectF box = boxRect();
    Painting::fillRounded(painter, box, 4, isOn_ ? VColor::switchOn() : colorFromHex(QStringLiteral("#3A3A3A")));
    Painting::strokeInside(painter, box, 4, withOpacity(Qt::white, isOn_ ? 0.0 : 0.08));
    if (isOn_) {
        Symbols::draw(painter, QStringLiteral("checkmark"), box, 10, QFont::Bold, Qt::white);
    }
}

} // namespace vorlen
