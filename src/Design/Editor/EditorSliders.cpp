/*
 * Builds a thin draggable track and a labelled row around it with a title, an optional reset
 * button and a value box. Mouse, keyboard and accessibility input on the track all end in
 * ThinSlider::write(), which stores the value and emits valueEdited(). The row refreshes its box
 * and passes that signal on. setValue() on either widget changes the value without emitting
 * valueEdited(), so an owner can push a value in without hearing it back. The number is held only
 * by the ThinSlider; the row and its box read it from there.
 */
#include "Design/Editor/EditorSliders.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/DesignButton.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The stored preference may hold anything; only a stored Boolean false turns the tick off.
bool sliderTicksAllowed()
{
    const std::optional<JSONValue> stored = PrefsStore::standard().object(Prefs::sliderHaptics.key);
    // An empty boolValue() doesn't equal an optional holding false, so a missing or non-Boolean
    // entry leaves the tick on.
    return !(stored && stored->boolValue() == std::optional<bool>(false));
}

// Paints only the arrow; its text is never drawn. The width of 14 matches the empty slot that
// stands in for it in a row without reset.
class SliderResetButton : public DesignButton {
public:
    explicit SliderResetButton(QWidget* parent) : DesignButton(parent)
    {
        setText(ValueSlider::tr("Reset"));
        setFixedSize(14, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::draw(painter, QStringLiteral("arrow.counterclockwise"), QRectF(rect()), 10, QFont::DemiBold,
                      Theme::textSecondary());
    }
};

// Holds no value of its own but calls text_ on each paint, so its owner must call update() after a
// change.
class SliderValueBox : public QWidget {
public:
    SliderValueBox(const std::function<QString()>& text, QWidget* parent) : QWidget(parent), text_(text)
    {
        setFixedSize(58, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF box(rect());
        Painting::fillRounded(painter, box, 6, Theme::panelBG2());
        Painting::strokeInside(painter, box, 6, Theme::border());
        painter.setFont(Theme::font(12, QFont::Medium, Theme::FontDesign::monospaced));
        painter.setPen(Theme::valueBlue());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text_());
    }

private:
    std::function<QString()> text_;
};

// A fixed width lets the tracks of stacked rows start at the same x when they share a label width.
class SliderTitle : public QWidget {
public:
    SliderTitle(QString title, double width, QWidget* parent) : QWidget(parent), title_(std::move(title))
    {
        setFixedSize(int(std::lround(width)), 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Painting::text(painter, QRectF(rect()), Theme::font(12.5, QFont::Medium), Theme::text(), title_,
                       Qt::AlignLeft | Qt::AlignVCenter, true);
    }

private:
    QString title_;
};

} // namespace

// The initial value is stored as given, even outside lo to hi; only its drawing is limited to the
// track.
ThinSlider::ThinSlider(double value, double lo, double hi, std::optional<double> step, QWidget* parent)
    : QWidget(parent), value_(value), lo_(lo), hi_(hi), step_(step)
{
    installDesignAccessibility();
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void ThinSlider::setValue(double value)
{
    value_ = value;
    update();
    notifyAccessibleValueChanged(this);
}

void ThinSlider::setValueText(std::function<QString(double)> valueText)
{
    valueText_ = std::move(valueText);
}

// An empty result means a continuous slider. Zero is refused because dragTo() divides by the step;
// a negative step passes, and stepBy() uses its magnitude.
std::optional<double> ThinSlider::usableStep() const
{
    if (step_ && std::isfinite(*step_) && *step_ != 0) {
        return step_;
    }
    return std::nullopt;
}

// For a 200 wide track from 0 to 100, the value 25 fills 50 pixels. The 1e-9 floor avoids a
// division by zero when both ends are equal.
double ThinSlider::fillWidth() const
{
    const double w = width();
    const double t = (value_ - lo_) / std::max(hi_ - lo_, 1e-9);
    return std::max(0.0, std::min(w * t, w));
}

// Left edge of the 9 pixel thumb, centred on the value but kept inside the track. At width 200 the
// top value gives 195.5, limited to 191.
double ThinSlider::thumbOffset() const
{
    const double w = width();
    const double t = (value_ - lo_) / std::max(hi_ - lo_, 1e-9);
    return std::max(0.0, std::min(w * t - 4.5, w - 9));
}

QString ThinSlider::accessibleValue() const
{
    return valueText_ ? valueText_(value_) : QString::number(value_);
}

QStringList ThinSlider::accessibleActions() const
{
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void ThinSlider::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::increaseAction()) {
        stepBy(1);
    } else if (action == QAccessibleActionInterface::decreaseAction()) {
        stepBy(-1);
    }
}

void ThinSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double middle = height() / 2.0;
    Painting::fillRounded(painter, QRectF(0, middle - 1.5, w, 3), 1.5, Theme::controlBGHover());
    Painting::fillRounded(painter, QRectF(0, middle - 1.5, fillWidth(), 3), 1.5, withOpacity(Qt::white, 0.9));
    Painting::shadowedRounded(painter, QRectF(thumbOffset(), middle - 4.5, 9, 9), 4.5, Qt::white,
                              withOpacity(Qt::black, 0.4), 1.5, 0.5);
}

void ThinSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragTo(event->position().x());
    }
}

void ThinSlider::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no button() of its own, so the held buttons are tested. The position
    // may lie outside the widget during a drag; dragTo() limits it.
    if (event->buttons() & Qt::LeftButton) {
        dragTo(event->position().x());
    }
}

void ThinSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        stepBy(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        stepBy(1);
        break;
    case Qt::Key_Home:
        write(lo_, false);
        break;
    case Qt::Key_End:
        write(hi_, false);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Maps x to a value, snaps it, then limits it. Steps count from zero, not from lo_: on a 200 wide
// track from 1 to 10 with step 4, x = 100 gives 5.5 and snaps to 4.
void ThinSlider::dragTo(double x)
{
    double f = x / std::max(double(width()), 1.0);
    if (!(f < 1)) {
        f = 1;
    } else if (f < 0) {
        f = 0;
    }
    double n = lo_ + f * (hi_ - lo_);
    if (const std::optional<double> step = usableStep()) {
        n = *step * std::round(n / *step);
    }
    // Limits come after snapping, which can overshoot: from 0 to 10 with step 4, the right end
    // snaps to 12 and returns to 10. The negated test also turns a NaN into lo_.
    if (!(n > lo_)) {
        n = lo_;
    }
    if (n > hi_) {
        n = hi_;
    }
    write(n, true);
}

// Moves relative to the current value without snapping to the step grid. With no usable step it
// moves a twentieth of the range, so 5 for 0 to 100. The min and max give std::clamp ordered
// bounds, which it requires.
void ThinSlider::stepBy(double steps)
{
    const std::optional<double> step = usableStep();
    const double amount = step ? std::abs(*step) : (hi_ - lo_) / 20;
    write(std::clamp(value_ + steps * amount, std::min(lo_, hi_), std::max(lo_, hi_)), false);
}

void ThinSlider::write(double value, bool mayTick)
{
    if (!std::isfinite(value)) {
        return;
    }
    // Must run before setValue() overwrites value_. A stepped slider ticks on each changed value
    // of a drag, a continuous one only on arriving at an end.
    const bool tickDue = mayTick && value != value_ && (usableStep() || value == lo_ || value == hi_);
    if (tickDue && sliderTicksAllowed()) {
        emit ticked();
    }
    setValue(value);
    // Emitted after the value is stored, so a listener that calls value() gets the new number. It
    // is sent even if the value didn't change.
    emit valueEdited(value);
}

ValueSlider::ValueSlider(QString title, double value, double lo, double hi, std::function<QString(double)> format,
                         std::optional<double> step, std::optional<double> resetTo, double labelWidth, QWidget* parent)
    : QWidget(parent), slider_(new ThinSlider(value, lo, hi, step, this)), format_(std::move(format))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SliderTitle(title, labelWidth, this));
    if (resetTo) {
        resetButton_ = new SliderResetButton(this);
        // ThinSlider::setValue() doesn't emit valueEdited(), so the box refresh and the signal are
        // done here by hand. A reset therefore never ticks.
        connect(static_cast<DesignButton*>(resetButton_), &QAbstractButton::clicked, this, [this, reset = *resetTo] {
            slider_->setValue(reset);
            valueBox_->update();
            emit valueEdited(reset);
        });
        row->addWidget(resetButton_);
    } else {
        // An empty slot rather than spacing, so the row's gaps fall around it as around the button.
        auto* emptySlot = new QWidget(this);
        emptySlot->setFixedSize(14, 1);
        row->addWidget(emptySlot);
    }
    row->addWidget(slider_, 1);
    // The box calls back into this row for its text, which needs slider_ and format_; both are set
    // in the initializer list.
    valueBox_ = new SliderValueBox([this] { return valueText(); }, this);
    row->addWidget(valueBox_);
    slider_->setAccessibleName(title);
    slider_->setValueText(format_);
    connect(slider_, &ThinSlider::valueEdited, this, [this](double edited) {
        valueBox_->update();
        emit valueEdited(edited);
    });
}

double ValueSlider::value() const
{
    return slider_->value();
}

void ValueSlider::setValue(double value)
{
    slider_->setValue(value);
    valueBox_->update();
}

// Without a formatter the box stays blank, while the slider's accessible value falls back to the
// plain number.
QString ValueSlider::valueText() const
{
    return format_ ? format_(slider_->value()) : QString();
}

} // namespace vorlen
