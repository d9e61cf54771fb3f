/*
 * Wraps items into rows with one pure function, arrange(), which serves the size queries as well
 * as the final placement. Because both use the same sizes and spacing, the height promised for a
 * width matches the rows that setGeometry() then builds. Nothing is cached: each query measures
 * the items again.
 */
#include "Editor/Audio/ChipFlow.h"

#include <QWidget>

#include <cmath>

namespace vorlen {

ChipFlow::Arrangement ChipFlow::arrange(const std::vector<QSizeF>& sizes, double width, double spacing)
{
    Arrangement arrangement;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const QSizeF& size : sizes) {
        // The x > 0 test keeps the first item of a row from wrapping, however wide it is. With
        // width 280, spacing 8 and three 100 by 26 items, the third would end at 316, so it moves
        // to y = 34 and the total height is 60.
        if (x > 0 && x + size.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        arrangement.positions.emplace_back(x, y);
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    arrangement.size = QSizeF(width, y + rowHeight);
    return arrangement;
}

ChipFlow::ChipFlow(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ChipFlow::~ChipFlow()
{
    // The layout owns its items, and takeAt() hands each one over for deletion, returning null
    // once the list is empty.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void ChipFlow::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int ChipFlow::count() const
{
    return int(items_.size());
}

QLayoutItem* ChipFlow::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range must not
    // assert.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ChipFlow::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSizeF> ChipFlow::itemSizes() const
{
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_) {
        // Empty items keep a zero-size entry so that positions still match `items_` by index.
        sizes.emplace_back(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    }
    return sizes;
}

int ChipFlow::heightForWidth(int width) const
{
    return int(std::ceil(arrange(itemSizes(), width, spacing_).size.height()));
}

QSize ChipFlow::sizeHint() const
{
    const QSizeF size = arrange(itemSizes(), kDefaultWidth, spacing_).size;
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize ChipFlow::minimumSize() const
{
    QSize widest(0, 0);
    for (const QSizeF& size : itemSizes()) {
        // Takes the largest width and the largest height separately, so they may come from
        // different items.
        widest = widest.expandedTo(size.toSize());
    }
    return widest;
}

void ChipFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const std::vector<QSizeF> sizes = itemSizes();
    const Arrangement arrangement = arrange(sizes, rect.width(), spacing_);
    for (qsizetype index = 0; index < items_.size(); ++index) {
        const QPointF& at = arrangement.positions[std::size_t(index)];
        // Positions are relative to the layout, hence the offset by the rectangle's corner.
        items_[index]->setGeometry(
            QRect(QPoint(rect.x() + int(at.x()), rect.y() + int(at.y())), sizes[std::size_t(index)].toSize()));
    }
}

} // namespace vorlen
