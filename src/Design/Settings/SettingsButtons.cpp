#include "Design/Settings/SettingsButtons.h"

#include "Design/ColorText.h"
#include "Design/Motion.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vorlen {

namespace {

// One segment of a BlueSegmented bar; its chosen fill fades in over 0.15 s.
class SegmentButton : public DesignButton {
public:
    SegmentButton(const BlueSegmented& bar, qsizetype index, double fontSize, double padding, double height,
                  QWidget* parent)
        : DesignButton(parent), bar_(bar), index_(index), fontSize_(fontSize),
          fill_(*this, 150, QEasingCurve::InOutQuad, bar.isChosen(index) ? 1 : 0)
    {
        setText(bar.options()[index].text);
        const double width = 2 * padding + Painting::textWidth(Theme::font(fontSize, QFont::Normal), text());
        setFixedSize(int(std::ceil(width)), int(std::lround(height)));
    }

    void follow(bool animated)
    {
        const double target = bar_.isChosen(index_) ? 1.0 : 0.0;
        animated ? fill_.animateTo(target) : fill_.jumpTo(target);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    std::optional<bool> accessibleChecked() const override { return bar_.isChosen(index_); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF box(rect());
        Painting::fillRounded(painter, box, 6, withOpacity(SettingsStyle::selection(), fill_.value()));
        Painting::text(painter, box, Theme::font(fontSize_, QFont::Normal),
                       bar_.isChosen(index_) ? QColor(Qt::white) : VColor::rowText(), text(), Qt::AlignCenter);
        if (bar_.hasDividerAfter(index_)) {
            painter.fillRect(QRectF(box.width() - 1, box.height() / 4, 1, box.height() / 2),
                             withOpacity(Qt::white, 0.14));
        }
    }

private:
    const BlueSegmented& bar_;
    qsizetype index_;
    double fontSize_;
    Motion fill_;
};

} // namespace

VButton::VButton(const QString& text, double fontSize, double height, double horizontal, QWidget* parent)
    : DesignButton(parent), fontSize_(fontSize), height_(height), horizontal_(horizontal)
{
    setText(text);
    setFixedSize(sizeHint());
}

QSize VButton::sizeHint() const
{
    const double width = 2 * horizontal_ + Painting::textWidth(Theme::font(fontSize_, QFont::Normal), text());
    return QSize(int(std::ceil(width)), int(std::lround(height_)));
}

void VButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    DesignButton::changeEvent(event);
}

void VButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    const QColor fill = !isEnabled() ? VColor::controlDisabled()
                        : isDown()   ? VColor::controlPressed()
                                     : VColor::control();
    Painting::fillRounded(painter, box, 7, fill);
    Painting::text(painter, box, Theme::font(fontSize_, QFont::Normal),
                   isEnabled() ? VColor::rowText() : VColor::disabledText(), text(), Qt::AlignCenter);
}

BlueButton::BlueButton(const QString& text, double fontSize, double height, double horizontal, QWidget* parent)
    : VButton(text, fontSize, height, horizontal, parent)
{
}

void BlueButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    const double fillOpacity = !isEnabled() ? 0.45 : isDown() ? 0.8 : 1.0;
    Painting::fillRounded(painter, box, 7, withOpacity(SettingsStyle::selection(), fillOpacity));
    Painting::text(painter, box, Theme::font(fontSize_, QFont::Normal),
                   withOpacity(Qt::white, isEnabled() ? 1.0 : 0.55), text(), Qt::AlignCenter);
}

LinkButton::LinkButton(const QString& text, QColor color, double fontSize, QWidget* parent)
    : DesignButton(parent), color_(std::move(color)), fontSize_(fontSize)
{
    setText(text);
    setFixedSize(sizeHint());
}

QSize LinkButton::sizeHint() const
{
    const QFont font = Theme::font(fontSize_, QFont::Normal);
    return QSize(int(std::ceil(Painting::textWidth(font, text()))), int(std::ceil(QFontMetricsF(font).height())));
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Painting::text(painter, QRectF(rect()), Theme::font(fontSize_, QFont::Normal),
                   withOpacity(color_, isDown() ? 0.6 : 1.0), text());
}

VTextField::VTextField(bool mono, QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setFixedHeight(24);
    setFont(mono ? Theme::font(12, QFont::Normal, Theme::FontDesign::monospaced) : Theme::font(13, QFont::Normal));
    setTextMargins(8, 0, 8, 0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, VColor::rowText());
    setPalette(palette);
}

void VTextField::keepOwnFill()
{
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                      .arg(VColor::rowText().name()));
}

void VTextField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        const QRectF box(rect());
        Painting::fillRounded(painter, box, 6, SettingsStyle::fieldBG());
        Painting::strokeInside(painter, box, 6, withOpacity(Qt::white, 0.08));
    }
    QLineEdit::paintEvent(event);
}

BlueSegmented::BlueSegmented(Options options, QVariant selection, double height, double fontSize, double segmentPadding,
                             QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection))
{
    installDesignAccessibility();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype index = 0; index < options_.size(); ++index) {
        auto* segment = new SegmentButton(*this, index, fontSize, segmentPadding, height, this);
        segments_.append(segment);
        row->addWidget(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            const QVariant value = options_[index].value;
            selection_ = value;
            for (DesignButton* other : segments_) {
                static_cast<SegmentButton*>(other)->follow(true);
                notifyAccessibleValueChanged(other);
            }
            emit selectionEdited(value);
        });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BlueSegmented::setSelection(const QVariant& selection)
{
    selection_ = selection;
    for (DesignButton* segment : segments_) {
        static_cast<SegmentButton*>(segment)->follow(false);
    }
}

bool BlueSegmented::hasDividerAfter(qsizetype index) const
{
    return index + 1 < options_.size() && !isChosen(index) && !isChosen(index + 1);
}

void BlueSegmented::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Painting::fillRounded(painter, QRectF(rect()), 6, colorFromHex(QStringLiteral("#2F2F2F")));
}

} // namespace vorlen
