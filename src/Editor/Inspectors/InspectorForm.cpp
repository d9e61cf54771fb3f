#include "Editor/Inspectors/InspectorForm.h"

#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Editor/FormText.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorSwatchCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

InspectorButton::InspectorButton(const QString& title, QString symbol, int height, std::optional<QColor> fill,
                                 bool wide)
    : symbol_(std::move(symbol)), fill_(fill)
{
    setText(title);
    setFixedHeight(height);
    setSizePolicy(wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize InspectorButton::sizeHint() const
{
    const double icon = symbol_.isEmpty() ? 0 : Symbols::size(symbol_, 12).width() + 6;
    return {int(std::ceil(icon + Painting::textWidth(Theme::font(12.5, QFont::DemiBold), text()) + 20)), height()};
}

void InspectorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    painter.fillPath(shape, fill_.value_or(isHovered() ? Theme::controlBG() : Theme::panelBG2()));
    if (!fill_) {
        painter.setPen(QPen(Theme::border(), 1));
        painter.drawPath(shape);
    }
    const QColor ink = !isEnabled() ? Theme::textTertiary() : (fill_ ? QColor(Qt::white) : Theme::text());
    const QFont font = Theme::font(12.5, QFont::DemiBold);
    const double textWidth = Painting::textWidth(font, text());
    const QSizeF icon = symbol_.isEmpty() ? QSizeF() : Symbols::size(symbol_, 12);
    const double gap = symbol_.isEmpty() ? 0 : 6;
    double x = (width() - icon.width() - gap - textWidth) / 2;
    if (!symbol_.isEmpty()) {
        Symbols::draw(painter, symbol_, QRectF(x, 0, icon.width(), height()), 12, QFont::DemiBold, ink);
    }
    x += icon.width() + gap;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

InspectorForm::InspectorForm(EditorModel& model, const QString& title, std::function<void(Project&)> reset,
                             QWidget* parent)
    : QWidget(parent), model_(model)
{
    setAccessibleName(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    std::function<void()> onReset;
    if (reset) {
        onReset = [this, reset = std::move(reset)] { model_.edit(std::nullopt, reset); };
    }
    header_ = new InspectorHeader(title, onReset, this);
    if (header_->resetButton() != nullptr) {
        header_->resetButton()->setAccessibleName(QStringLiteral("Reset %1").arg(title));
    }
    outer->addWidget(header_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 12);
    column_->setSpacing(0);
    column_->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project || field == EditorModel::Field::selection ||
            field == EditorModel::Field::showCrop) {
            refresh();
        }
    });
}

void InspectorForm::refresh()
{
    // A refresher may add others or delete guarded controls (parts made again): walk by index, check guards.
    for (std::size_t index = 0; index < refreshers_.size(); ++index) {
        if (refreshers_[index].guarded && refreshers_[index].guard == nullptr) {
            continue;
        }
        const std::function<void()> run = refreshers_[index].run;
        run();
    }
    std::erase_if(refreshers_, [](const Refresher& refresher) { return refresher.guarded && !refresher.guard; });
}

void InspectorForm::onRefresh(std::function<void()> refresher, QObject* guard)
{
    refresher();
    refreshers_.push_back({guard != nullptr, guard, std::move(refresher)});
}

void InspectorForm::showWhen(QWidget* widget, std::function<bool(const Project&)> isShown)
{
    onRefresh([this, widget, isShown = std::move(isShown)] { widget->setVisible(isShown(model_.project())); }, widget);
}

QVBoxLayout* InspectorForm::addSection(const std::optional<QString>& title, const std::optional<QString>& symbol,
                                       QWidget** section)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* made = new InspectorSection(title, symbol, content);
    addBlock(made);
    if (section != nullptr) {
        *section = made;
    }
    return layout;
}

QWidget* InspectorForm::addDivider()
{
    auto* divider = new InspectorDivider;
    addBlock(divider);
    return divider;
}

void InspectorForm::addBlock(QWidget* widget)
{
    column_->insertWidget(column_->count() - 1, widget);
}

ValueSlider* InspectorForm::addSlider(QBoxLayout* layout, const QString& title, double lo, double hi,
                                      std::function<QString(double)> format, std::optional<double> resetTo,
                                      std::function<double()> read, std::function<void(double)> write,
                                      std::optional<double> step)
{
    auto* slider = new ValueSlider(title, read(), lo, hi, std::move(format), step, resetTo, 92);
    if (slider->resetButton() != nullptr) {
        slider->resetButton()->setAccessibleName(QStringLiteral("Reset %1").arg(title));
    }
    layout->addWidget(slider);
    connect(slider, &ValueSlider::valueEdited, this, [write = std::move(write)](double value) { write(value); });
    onRefresh([slider, read = std::move(read)] { slider->setValue(read()); }, slider);
    return slider;
}

ToggleRow* InspectorForm::addToggle(QBoxLayout* layout, const QString& title, const std::optional<QString>& subtitle,
                                    std::function<bool()> read, std::function<void(bool)> write)
{
    auto* row = new ToggleRow(title, subtitle, read());
    layout->addWidget(row);
    connect(row, &ToggleRow::toggled, this, [write = std::move(write)](bool isOn) { write(isOn); });
    onRefresh([row, read = std::move(read)] { row->setOn(read()); }, row);
    return row;
}

OptionRow* InspectorForm::addPickerRow(QBoxLayout* layout, const QString& title, OptionRow* picker,
                                       std::function<QVariant()> read, std::function<void(const QVariant&)> write,
                                       int pickerWidth)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(rowTitle(title));
    row->addStretch(1);
    if (pickerWidth > 0) {
        picker->setFixedWidth(pickerWidth);
    }
    picker->setAccessibleName(title);
    row->addWidget(picker);
    layout->addLayout(row);
    connect(picker, &OptionRow::selectionEdited, this,
            [write = std::move(write)](const QVariant& value) { write(value); });
    onRefresh([picker, read = std::move(read)] { picker->setSelection(read()); }, picker);
    return picker;
}

DarkMenu* InspectorForm::addMenuRow(QBoxLayout* layout, const QString& title, const Options& options,
                                    std::function<QVariant()> read, std::function<void(const QVariant&)> write)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(rowTitle(title));
    row->addStretch(1);
    auto* menu = new DarkMenu(options, read());
    menu->setAccessibleName(title);
    row->addWidget(menu);
    layout->addLayout(row);
    connect(menu, &DarkMenu::selectionEdited, this,
            [write = std::move(write)](const QVariant& value) { write(value); });
    onRefresh([menu, read = std::move(read)] { menu->setSelection(read()); }, menu);
    return menu;
}

QLabel* InspectorForm::addNote(QBoxLayout* layout, const QString& text, double pixels, const QColor& color)
{
    auto* note = new FormText(text, {pixels, color});
    layout->addWidget(note);
    return note;
}

DesignButton* InspectorForm::addWideButton(QBoxLayout* layout, const QString& title, const QString& symbol, int height,
                                           std::optional<QColor> fill)
{
    auto* button = new InspectorButton(title, symbol, height, fill);
    layout->addWidget(button);
    return button;
}

ColorWell* InspectorForm::colorWell(const QString& name, std::function<QColor()> read,
                                    std::function<void(const QColor&)> write)
{
    auto* well = new ColorWell(std::move(read), std::move(write));
    well->setAccessibleName(name);
    onRefresh([well] { well->refresh(); }, well);
    return well;
}

QMenu* InspectorForm::menuUnder(DesignButton* button)
{
    auto* menu = new QMenu(button);
    connect(button, &QAbstractButton::clicked, menu,
            [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return menu;
}

OptionRow* InspectorForm::nameOptions(OptionRow* picker, const QStringList& names)
{
    for (qsizetype index = 0; index < names.size(); ++index) {
        if (DesignButton* option = picker->optionButton(index)) {
            option->setAccessibleName(names[index]);
            option->setToolTip(names[index]);
        }
    }
    return picker;
}

QLabel* InspectorForm::rowTitle(const QString& text, QWidget* parent)
{
    return new FormText(text, {12.5, Theme::text(), QFont::Medium, Theme::FontDesign::standard, false}, parent);
}

QString InspectorText::whole(double value, const QString& suffix)
{
    const double cut = std::isfinite(value) ? std::trunc(value) : 0;
    return QString::number(static_cast<long long>(cut)) + suffix;
}

QString InspectorText::formatted(const char* format, double value)
{
    return QString::asprintf(format, value);
}

} // namespace vorlen
