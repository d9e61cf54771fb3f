#include "Design/Settings/SettingsRows.h"

#include "Design/MenuPopUp.h"
#include "Design/Motion.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

constexpr double kSettingsRowHeight = 36;
const char* const kSettingsExpandAllProperty = "vorlenSettingsExpandAll";

bool settingsExpandAllAbove(const QWidget& widget)
{
    for (const QWidget* ancestor = &widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ancestor->property(kSettingsExpandAllProperty).toBool()) {
            return true;
        }
    }
    return false;
}

// The group's title: a chevron that turns a quarter clockwise while open, then the title, both in the link blue.
class DisclosureHeader : public DesignButton {
public:
    DisclosureHeader(const QString& title, bool isOpen, QWidget* parent)
        : DesignButton(parent), angle_(*this, 180, QEasingCurve::InOutQuad, isOpen ? 90 : 0)
    {
        setText(title);
        const double width =
            9 + Symbols::size(kChevron, 11).width() + 8 + Painting::textWidth(Theme::font(13, QFont::Normal), title);
        setFixedSize(int(std::ceil(width)), int(std::ceil(QFontMetricsF(Theme::font(13, QFont::Normal)).height())));
    }

    void turnTo(bool isOpen, bool animated)
    {
        const double target = isOpen ? 90 : 0;
        animated ? angle_.animateTo(target) : angle_.jumpTo(target);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QSizeF chevron = Symbols::size(kChevron, 11);
        const QRectF chevronBox(9, 0, chevron.width(), height());
        painter.save();
        painter.translate(chevronBox.center());
        painter.rotate(angle_.value());
        painter.translate(-chevronBox.center());
        Symbols::draw(painter, kChevron, chevronBox, 11, QFont::DemiBold, SettingsStyle::link());
        painter.restore();
        Painting::text(painter, QRectF(chevronBox.right() + 8, 0, width(), height()), Theme::font(13, QFont::Normal),
                       SettingsStyle::link(), text());
    }

private:
    static inline const QString kChevron = QStringLiteral("chevron.right");
    Motion angle_;
};

QLineEdit* settingsField(const QString& title, const QString& placeholder, bool mono, int width)
{
    auto* field = new VTextField(mono);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(width);
    field->setAccessibleName(title);
    field->keepOwnFill();
    return field;
}

} // namespace

VRow::VRow(const QString& title, bool indent, double height, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), trailing_(trailing)
{
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(Theme::font(13, QFont::Normal));
    title_->setContentsMargins(indent ? 13 : 0, 0, 0, 0);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, VColor::rowText());
    palette.setColor(QPalette::Inactive, QPalette::WindowText, VColor::rowText());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, VColor::disabledText());
    title_->setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(title_, 1);
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (trailing_ != nullptr) {
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    setMinimumHeight(int(std::lround(height)));
}

VToggle::VToggle(const QString& title, bool isOn, bool indent, QWidget* parent)
    : VRow(title, indent, kSettingsRowHeight, new VSwitch(isOn, false, title), parent)
{
}

VSwitch* VToggle::settingSwitch() const
{
    return static_cast<VSwitch*>(trailing());
}

VValueText::VValueText(const QString& value, bool mono, QWidget* parent) : QLabel(value, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(mono ? Theme::font(13, QFont::Normal, Theme::FontDesign::monospaced) : Theme::font(13, QFont::Normal));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, VColor::secondary());
    setPalette(palette);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize VValueText::minimumSizeHint() const
{
    return QSize(24, QLabel::minimumSizeHint().height());
}

void VValueText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Painting::text(painter, QRectF(contentsRect()), font(), palette().color(QPalette::WindowText), text(),
                   Qt::AlignRight | Qt::AlignVCenter, true);
}

void VValueText::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(text());
        return;
    }
    QLabel::keyPressEvent(event);
}

void VValueText::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->addAction(tr("Copy"), this, [this] { QApplication::clipboard()->setText(text()); });
    popUp(*menu, event->globalPos());
}

VValueRow::VValueRow(const QString& title, const QString& value, bool mono, bool indent, QWidget* parent)
    : VRow(title, indent, kSettingsRowHeight, new VValueText(value, mono), parent)
{
    static_cast<QHBoxLayout*>(layout())->setStretchFactor(trailing(), 1);
}

VPickerRow::VPickerRow(const QString& title, QVariant selection, Options options, bool indent, QWidget* parent)
    : VRow(title, indent, kSettingsRowHeight, new VPopup(std::move(options), std::move(selection), 13), parent)
{
    trailing()->setAccessibleName(title);
}

VPopup* VPickerRow::popup() const
{
    return static_cast<VPopup*>(trailing());
}

VFieldRow::VFieldRow(const QString& title, const QString& placeholder, bool mono, int fieldWidth, QWidget* parent)
    : VRow(title, false, kSettingsRowHeight, settingsField(title, placeholder, mono, fieldWidth), parent)
{
}

QLineEdit* VFieldRow::field() const
{
    return static_cast<QLineEdit*>(trailing());
}

VButtonRow::VButtonRow(const QString& title, std::optional<QString> button, std::function<void()> action,
                       QWidget* parent)
    : VRow(title, false, kSettingsRowHeight, new VButton(button.value_or(title), 13, 24, 11), parent)
{
    connect(this->button(), &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

VButton* VButtonRow::button() const
{
    return static_cast<VButton*>(trailing());
}

VDisclosure::VDisclosure(const QString& title, bool isExpanded, QWidget* content, QWidget* parent)
    : QWidget(parent), isExpanded_(isExpanded), content_(content),
      header_(new DisclosureHeader(title, isExpanded, this))
{
    auto* column = new QVBoxLayout(this);
    // 4.5 above and below, rounded to whole pixels.
    column->setContentsMargins(0, 5, 0, 5);
    column->setSpacing(10);
    column->addWidget(header_, 0, Qt::AlignLeft);
    column->addWidget(content_);
    content_->setVisible(isOpen());
    connect(header_, &QAbstractButton::clicked, this, [this] {
        isExpanded_ = !isExpanded_;
        static_cast<DisclosureHeader*>(header_)->turnTo(isOpen(), true);
        content_->setVisible(isOpen());
        emit expandedChanged(isExpanded_);
    });
}

void VDisclosure::setExpanded(bool isExpanded)
{
    isExpanded_ = isExpanded;
    refresh();
}

bool VDisclosure::isOpen() const
{
    return isExpanded_ || settingsExpandAllAbove(*this);
}

void VDisclosure::refresh()
{
    static_cast<DisclosureHeader*>(header_)->turnTo(isOpen(), false);
    content_->setVisible(isOpen());
}

void VDisclosure::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (content_->isHidden() == isOpen()) {
        refresh();
    }
}

void setSettingsExpandAll(QWidget& root, bool expandAll)
{
    root.setProperty(kSettingsExpandAllProperty, expandAll);
    for (VDisclosure* disclosure : root.findChildren<VDisclosure*>()) {
        disclosure->refresh();
    }
    if (auto* self = qobject_cast<VDisclosure*>(&root)) {
        self->refresh();
    }
}

} // namespace vorlen
