#pragma once

#include "Core/Document/GridPosition.h"

#include <QSizeF>
#include <QWidget>

#include <array>

namespace vorlen {

class DesignButton;

// A 3 × 3 grid of cells, 4 points apart, standing for the nine grid positions row by row from the top left; the
// selected cell is white at 90 %, the others the control colour. With `arrows` each cell shows its direction
// glyph ("square.dashed" in the centre), black on the selected one. Pressing a cell emits positionPicked() with
// its position (also the selected one) and changes nothing itself: the owner of the value writes it back with
// setSelection(). Each cell is an accessible radio button named after its position.
// Thread: main thread only.
class GridPositionPicker final : public QWidget {
    Q_OBJECT
public:
    GridPositionPicker(GridPosition selection, QSizeF cell, bool arrows, QWidget* parent = nullptr);

    GridPosition selection() const { return selection_; }
    void setSelection(GridPosition position);
    DesignButton* cellButton(GridPosition position) const;

    // The position of the cell in `row` and `column` (0 at the top left).
    static GridPosition positionAt(int row, int column);
    // The direction glyph of a position's cell.
    static QString symbolName(GridPosition position);
    // "Top left", "Centre", …: the accessible names of the cells.
    static QString positionName(GridPosition position);

signals:
    void positionPicked(GridPosition position);

private:
    GridPosition selection_;
    std::array<DesignButton*, 9> cells_{};
};

} // namespace vorlen
