#include "Design/Editor/OptionPickers.h"

#include "Design/MenuPopUp.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <functional>

namespace vorlen {

namespace {

using PickerPaint = std::function<void(QPainter&, const QRectF&, bool isSelected)>;

// One option of a row: a radio button whose look comes from its picker.
class PickerOptionButton : public DesignButton {
public:
    PickerOptionButton(const OptionRow& row, qsizetype index, PickerPaint paint, QWidget* parent)
        : DesignButton(parent), row_(row), index_(index), paint_(std::move(paint))
    {
        setText(row.options()[index].text);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    // An icon's text is its symbol's name; a name given to the option is what a screen reader should say.
    QString accessibleControlName() const override { return accessibleName().isEmpty() ? text() : accessibleName(); }
    std::optional<bool> accessibleChecked() const override { return isSelected(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()), isSelected());
    }

private:
    bool isSelected() const { return isSelectedOption(row_.options(), index_, row_.selection()); }

    const OptionRow& row_;
    qsizetype index_;
    PickerPaint paint_;
};

const QString kDarkMenuChevron = QStringLiteral("chevron.up.chevron.down");

QFont darkMenuFont()
{
    return Theme::font(12.5, QFont::Medium);
}

} // namespace

OptionRow::OptionRow(Options options, QVariant selection, double frameRadius, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)), frameRadius_(frameRadius)
{
    installDesignAccessibility();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
}

void OptionRow::setSelection(const QVariant& selection)
{
    selection_ = selection;
    for (DesignButton* button : buttons_) {
        button->update();
        notifyAccessibleValueChanged(button);
    }
}

void OptionRow::addOptionButton(DesignButton* button)
{
    const qsizetype index = buttons_.size();
    buttons_.append(button);
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 1);
    connect(button, &QAbstractButton::clicked, this, [this, index] {
        setSelection(options_[index].value);
        emit selectionEdited(options_[index].value);
    });
}

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    Painting::fillRounded(painter, box, frameRadius_, Theme::panelBG2());
    Painting::strokeInside(painter, box, frameRadius_, Theme::border());
}

ChipPicker::ChipPicker(Options options, QVariant selection, double height, QWidget* parent)
    : OptionRow(std::move(options), std::move(selection), 8, parent)
{
    const int chipHeight = int(std::lround(std::max(height - 4, 0.0)));
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (qsizetype index = 0; index < this->options().size(); ++index) {
        const QString text = this->options()[index].text;
        auto* chip = new PickerOptionButton(
            *this, index,
            [text](QPainter& painter, const QRectF& box, bool isSelected) {
                Painting::fillRounded(painter, box, 6, isSelected ? Theme::controlBGHover() : QColor(Qt::transparent));
                Painting::text(painter, box, Theme::font(12.5, isSelected ? QFont::DemiBold : QFont::Medium),
                               isSelected ? Theme::text() : Theme::textSecondary(), text, Qt::AlignCenter, true);
            },
            this);
        chip->setFixedHeight(chipHeight);
        chip->setMinimumWidth(0);
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        addOptionButton(chip);
    }
}

IconPicker::IconPicker(Options options, QVariant selection, QWidget* parent)
    : OptionRow(std::move(options), std::move(selection), 7, parent)
{
    for (qsizetype index = 0; index < this->options().size(); ++index) {
        const QString symbol = this->options()[index].text;
        auto* button = new PickerOptionButton(
            *this, index,
            [symbol](QPainter& painter, const QRectF& box, bool isSelected) {
                Painting::fillRounded(painter, box, 5, isSelected ? Theme::controlBGHover() : QColor(Qt::transparent));
                Symbols::draw(painter, symbol, box, 12, QFont::Medium,
                              isSelected ? QColor(Qt::white) : Theme::textSecondary());
            },
            this);
        button->setFixedSize(26, 24);
        addOptionButton(button);
    }
    const int count = int(this->options().size());
    setFixedSize(count == 0 ? 4 : count * 28 + 2, 28);
}

DarkMenu::DarkMenu(Options options, QVariant selection, QWidget* parent)
    : DesignButton(parent), options_(std::move(options)), selection_(std::move(selection))
{
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &DarkMenu::openMenu);
}

void DarkMenu::setSelection(const QVariant& selection)
{
    selection_ = selection;
    setFixedSize(sizeHint());
    update();
    notifyAccessibleValueChanged(this);
}

QSize DarkMenu::sizeHint() const
{
    const double width = 10 + Painting::textWidth(darkMenuFont(), selectedOptionText(options_, selection_)) + 6 +
                         Symbols::size(kDarkMenuChevron, 9).width() + 10;
    return QSize(int(std::ceil(width)), 26);
}

void DarkMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    Painting::fillRounded(painter, box, 6, Theme::panelBG2());
    Painting::strokeInside(painter, box, 6, Theme::border());
    const QString name = selectedOptionText(options_, selection_);
    const double nameWidth = Painting::textWidth(darkMenuFont(), name);
    Painting::text(painter, QRectF(10, 0, nameWidth + 1, box.height()), darkMenuFont(), Theme::text(), name);
    const QSizeF chevron = Symbols::size(kDarkMenuChevron, 9);
    Symbols::draw(painter, kDarkMenuChevron, QRectF(10 + nameWidth + 6, 0, chevron.width(), box.height()), 9,
                  QFont::DemiBold, Theme::text());
}

void DarkMenu::fillMenu(QMenu& menu)
{
    for (qsizetype index = 0; index < options_.size(); ++index) {
        QAction* action = menu.addAction(options_[index].text);
        if (isSelectedOption(options_, index, selection_)) {
            action->setIcon(Symbols::icon(QStringLiteral("checkmark"), 12, QFont::DemiBold, Theme::text()));
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::triggered, this, [this, index] { pick(index); });
    }
}

void DarkMenu::openMenu()
{
    auto* menu = new QMenu(this);
    fillMenu(*menu);
    popUp(*menu, mapToGlobal(QPoint(0, height() + 2)));
}

void DarkMenu::pick(qsizetype index)
{
    if (index < 0 || index >= options_.size()) {
        return;
    }
    const QVariant value = options_[index].value;
    setSelection(value);
    emit selectionEdited(value);
}

} // namespace vorlen
