/*
 * Draws the settings window's list of panes and keeps it in step with the navigation. A click on a
 * row only calls setPane(); the highlight comes back through paneChanged and select(), so it also
 * follows changes made elsewhere. The map from pane to row is filled in the constructor and stays
 * the same after that, and the content widget owns the rows in it.
 */
#include "Settings/SettingsSidebar.h"

#include "Design/Settings/SettingsPalette.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Settings/SettingsWidgets.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// The nearest glyph of the kit's set for a pane whose own symbol it does not draw.
QString drawnSymbol(SettingsPane pane)
{
    // The pane's own symbol wins when the kit can draw it; the switch is reached only for one it
    // does not know. A pane without a substitute keeps its own name.
    const QString symbol = SettingsPanes::symbol(pane);
    if (Symbols::isKnown(symbol)) {
        return symbol;
    }
    switch (pane) {
    case SettingsPane::appearance:
        return QStringLiteral("paintbrush.pointed");
    case SettingsPane::screenshots:
        return QStringLiteral("crop");
    case SettingsPane::editor:
        return QStringLiteral("film.stack");
    case SettingsPane::captions:
        return QStringLiteral("captions.bubble.fill");
    case SettingsPane::export_:
        return QStringLiteral("square.and.arrow.up");
    case SettingsPane::storage:
        return QStringLiteral("folder");
    case SettingsPane::account:
        return QStringLiteral("circle.fill");
    default:
        return symbol;
    }
}

} // namespace

SidebarRow::SidebarRow(SettingsPane pane, QWidget* parent) : DesignButton(parent), pane_(pane)
{
    setText(SettingsPanes::title(pane));
    setFixedHeight(29);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void SidebarRow::setSelected(bool isSelected)
{
    // An equal value does nothing, which matters because select() calls this on each row for a
    // single change: only the row that loses the highlight and the one that gains it repaint and
    // notify.
    if (isSelected != isSelected_) {
        isSelected_ = isSelected;
        update();
        notifyAccessibleValueChanged(this);
    }
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel off the top and bottom leaves 28 of the row's 29 pixels, so highlights on
    // neighbouring rows do not touch.
    const QRectF box = QRectF(rect()).adjusted(0, 0.5, 0, -0.5);
    if (isSelected_) {
        QPainterPath fill;
        fill.addRoundedRect(box, 6, 6);
        painter.fillPath(fill, SettingsStyle::selection());
    } else if (isHovered()) {
        QPainterPath fill;
        fill.addRoundedRect(box, 6, 6);
        painter.fillPath(fill, QColor(255, 255, 255, 14));
    }
    const QColor symbolColor = isSelected_ ? QColor(Qt::white) : SettingsPanes::tint(pane_);
    Symbols::draw(painter, drawnSymbol(pane_), QRectF(6, box.top(), 20, box.height()), 13, QFont::Normal, symbolColor);
    painter.setFont(Theme::font(13, QFont::Normal));
    painter.setPen(isSelected_ ? QColor(Qt::white) : VColor::rowText());
    // The text starts at 34, clear of the symbol's box that ends at 26, and stops 4 pixels short
    // of the right edge: a row 185 wide leaves it 147.
    painter.drawText(QRectF(34, box.top(), box.width() - 38, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SettingsSidebar::SettingsSidebar(SettingsNavigation& navigation, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, SettingsColors::sidebarBG());
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 0, 6, 12);
    column->setSpacing(0);
    bool isFirst = true;
    for (const auto& [title, panes] : SettingsPanes::groups()) {
        QLabel* heading = settingsLabel(title, 11, QColor(255, 255, 255, 115), false, QFont::DemiBold);
        heading->setContentsMargins(7, isFirst ? 12 : 13, 0, 4);
        column->addWidget(heading);
        isFirst = false;
        for (const SettingsPane pane : panes) {
            auto* row = new SidebarRow(pane);
            row->setSelected(pane == navigation.pane());
            connect(row, &QAbstractButton::clicked, &navigation, [&navigation, pane] { navigation.setPane(pane); });
            column->addWidget(row);
            rows_[pane] = row;
        }
    }
    column->addStretch(1);
    setWidget(content);
    connect(&navigation, &SettingsNavigation::paneChanged, this, &SettingsSidebar::select);
}

SidebarRow* SettingsSidebar::row(SettingsPane pane) const
{
    // A pane outside groups() has no row and gives null.
    const auto found = rows_.find(pane);
    return found == rows_.end() ? nullptr : found->second;
}

void SettingsSidebar::select(SettingsPane pane)
{
    // A pane the sidebar does not list, such as hyperframes, matches no row and clears the
    // highlight altogether.
    for (const auto& [rowPane, row] : rows_) {
        row->setSelected(rowPane == pane);
    }
}

} // namespace vorlen
