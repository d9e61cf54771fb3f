/*
 * Lays out nine radio-like cells whose mark is decided by one shared value, the picker's
 * selection_. A click travels outwards as positionPicked() and leaves the selection alone; the
 * mark moves once the owner answers with setSelection(), which repaints the two cells concerned.
 * The numeric value of a GridPosition ties the parts together: it gives the row and column as well
 * as the index into cells_.
 */
#include "Editor/Preview/GridPositionPicker.h"

#include "Design/DesignButton.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QGridLayout>
#include <QPainter>

#include <cmath>

namespace vorlen {

namespace {

// A cell stores its position but not whether it is selected; painting and accessibility both ask
// the picker, so they cannot disagree. The picker is also its parent and therefore outlives it.
class GridCellButton final : public DesignButton {
public:
    GridCellButton(GridPositionPicker& picker, GridPosition position, QSizeF cell, bool arrows)
        : DesignButton(&picker), picker_(picker), position_(position), arrows_(arrows)
    {
        // Fractional cell sizes are rounded to whole units, halves away from zero: 20.5 becomes
        // 21.
        setFixedSize(int(std::lround(cell.width())), int(std::lround(cell.height())));
        setAccessibleName(GridPositionPicker::positionName(position));
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QString accessibleControlName() const override { return accessibleName(); }
    std::optional<bool> accessibleChecked() const override { return picker_.selection() == position_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = picker_.selection() == position_;
        Painting::fillRounded(painter, QRectF(rect()), 4, selected ? withOpacity(Qt::white, 0.9) : Theme::controlBG());
        if (arrows_) {
            Symbols::draw(painter, GridPositionPicker::symbolName(position_), QRectF(rect()), 12, QFont::DemiBold,
                          selected ? QColor(Qt::black) : Theme::textSecondary());
        }
    }

private:
    GridPositionPicker& picker_;
    GridPosition position_;
    bool arrows_;
};

} // namespace

GridPositionPicker::GridPositionPicker(GridPosition selection, QSizeF cell, bool arrows, QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const GridPosition position = positionAt(row, column);
            auto* button = new GridCellButton(*this, position, cell, arrows);
            connect(button, &QAbstractButton::clicked, this, [this, position] { emit positionPicked(position); });
            // Stored by enumerator value, the same index cellButton() uses to find the cell again.
            cells_[static_cast<std::size_t>(position)] = button;
            grid->addWidget(button, row, column);
        }
    }
    // The layout's size hint is kept in both directions, so spare room does not spread the cells:
    // 30 × 20 cells give 3 * 30 + 2 * 4 = 98 by 68.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Takes the owner's value without emitting positionPicked(), so writing back after a pick cannot
// start a loop.
void GridPositionPicker::setSelection(GridPosition position)
{
    if (selection_ == position) {
        return;
    }
    const GridPosition before = selection_;
    // Assigned before the cells are notified, because a query for their checked state reads
    // selection_ and must find the new value.
    selection_ = position;
    for (const GridPosition changed : {before, position}) {
        cellButton(changed)->update();
        notifyAccessibleValueChanged(cellButton(changed));
    }
}

// The array access is unchecked: the position must have a value from 0 to 8.
DesignButton* GridPositionPicker::cellButton(GridPosition position) const
{
    return cells_[static_cast<std::size_t>(position)];
}

// Relies on the enumerators being numbered row by row from 0: row 1, column 2 gives 3 * 1 + 2 = 5,
// the right cell. Both arguments must be 0 to 2, as the cast checks nothing.
GridPosition GridPositionPicker::positionAt(int row, int column)
{
    return static_cast<GridPosition>(3 * row + column);
}

QString GridPositionPicker::symbolName(GridPosition position)
{
    switch (position) {
    case GridPosition::topLeft:
        return QStringLiteral("arrow.up.left");
    case GridPosition::top:
        return QStringLiteral("arrow.up");
    case GridPosition::topRight:
        return QStringLiteral("arrow.up.right");
    case GridPosition::left:
        return QStringLiteral("arrow.left");
    case GridPosition::center:
        return QStringLiteral("square.dashed");
    case GridPosition::right:
        return QStringLiteral("arrow.right");
    case GridPosition::bottomLeft:
        return QStringLiteral("arrow.down.left");
    case GridPosition::bottom:
        return QStringLiteral("arrow.down");
    case GridPosition::bottomRight:
        return QStringLiteral("arrow.down.right");
    }
    // Only a value outside the nine enumerators gets here and yields an empty name.
    return {};
}

// These texts are what assistive technology reads for a cell, which matters most when the cells
// are drawn without arrows.
QString GridPositionPicker::positionName(GridPosition position)
{
    switch (position) {
    case GridPosition::topLeft:
        return QStringLiteral("Top left");
    case GridPosition::top:
        return QStringLiteral("Top");
    case GridPosition::topRight:
        return QStringLiteral("Top right");
    case GridPosition::left:
        return QStringLiteral("Left");
    case GridPosition::center:
        return QStringLiteral("Centre");
    case GridPosition::right:
        return QStringLiteral("Right");
    case GridPosition::bottomLeft:
        return QStringLiteral("Bottom left");
    case GridPosition::bottom:
        return QStringLiteral("Bottom");
    case GridPosition::bottomRight:
        return QStringLiteral("Bottom right");
    }
    return {};
}

} // namespace vorlen
