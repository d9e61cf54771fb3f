#include "Design/Settings/VPopup.h"

#include "Design/ColorText.h"
#include "Design/MenuPopUp.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

const QString kPopupChevron = QStringLiteral("chevron.up.chevron.down");

} // namespace

void fillPopUpMenu(QMenu& menu, const QStringList& titles, std::optional<qsizetype> selected)
{
    for (qsizetype index = 0; index < titles.size(); ++index) {
        QAction* action = menu.addAction(titles[index]);
        action->setData(QVariant::fromValue(index));
        action->setCheckable(true);
        action->setChecked(selected == index);
        action->setEnabled(true);
    }
}

QMenu* popUpMenu(QWidget& anchor, const QStringList& titles, std::optional<qsizetype> selected,
                 std::function<void(qsizetype)> picked)
{
    auto* menu = new QMenu(&anchor);
    fillPopUpMenu(*menu, titles, selected);
    QObject::connect(menu, &QMenu::triggered, &anchor,
                     [picked = std::move(picked)](QAction* action) { picked(action->data().value<qsizetype>()); });
    QAction* at = selected && *selected < menu->actions().size() ? menu->actions().at(*selected) : nullptr;
    popUp(*menu, anchor.mapToGlobal(QPoint(-9, 1)), at);
    return menu;
}

VPopup::VPopup(Options options, QVariant selection, double fontSize, QWidget* parent)
    : DesignButton(parent), options_(std::move(options)), selection_(std::move(selection)), fontSize_(fontSize)
{
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &VPopup::openMenu);
}

void VPopup::setSelection(const QVariant& selection)
{
    selection_ = selection;
    update();
    notifyAccessibleValueChanged(this);
}

void VPopup::setOptions(Options options)
{
    options_ = std::move(options);
    setFixedSize(sizeHint());
    update();
}

QSize VPopup::sizeHint() const
{
    const QFont font = Theme::font(fontSize_, QFont::Normal);
    double widest = 0;
    for (const Option& option : options_) {
        widest = std::max(widest, Painting::textWidth(font, option.text));
    }
    const double width = 12 + widest + 14 + Symbols::size(kPopupChevron, 10).width() + 10;
    return QSize(int(std::ceil(width)), 24);
}

void VPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    DesignButton::changeEvent(event);
}

void VPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    Painting::fillRounded(painter, box, 7, isEnabled() ? VColor::control() : VColor::controlDisabled());
    const QColor colour = isEnabled() ? VColor::rowText() : colorFromHex(QStringLiteral("#5C5C5C"));
    const QSizeF chevron = Symbols::size(kPopupChevron, 10);
    const double chevronLeft = box.width() - 10 - chevron.width();
    Painting::text(painter, QRectF(12, 0, chevronLeft - 14 - 12 + 1, box.height()),
                   Theme::font(fontSize_, QFont::Normal), colour, currentTitle());
    Symbols::draw(painter, kPopupChevron, QRectF(chevronLeft, 0, chevron.width(), box.height()), 10, QFont::DemiBold,
                  colour);
}

void VPopup::openMenu()
{
    if (!isEnabled()) {
        return;
    }
    const Options atClick = options_;
    QStringList titles;
    for (const Option& option : atClick) {
        titles.append(option.text);
    }
    popUpMenu(*this, titles, firstSelectedOption(atClick, selection_), [this, atClick](qsizetype picked) {
        if (picked >= 0 && picked < atClick.size()) {
            setSelection(atClick[picked].value);
            emit selectionEdited(atClick[picked].value);
        }
    });
}

} // namespace vorlen
