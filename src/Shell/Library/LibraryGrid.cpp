#include "Shell/Library/LibraryGrid.h"

#include "Design/Theme.h"
#include "Shell/Library/LibraryCard.h"
#include "Shell/Library/LibraryModel.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Cells are the card plus half the gaps around it, so neighbouring cells tile the grid.
constexpr int kCellInsetX = LibraryGrid::kColumnSpacing / 2;
constexpr int kCellInsetY = LibraryGrid::kRowSpacing / 2;

// Paints the cards. Thumbnails are scaled to the card's picture once and kept (up to a budget), so a frame of
// scrolling only copies pictures.
class LibraryCardDelegate final : public QStyledItemDelegate {
public:
    explicit LibraryCardDelegate(LibraryGrid& grid) : QStyledItemDelegate(&grid), grid_(grid)
    {
        scaled_.setMaxCost(kScaledBudgetBytes);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return grid_.gridSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const LibraryItem* item = grid_.libraryModel().itemAt(index.row());
        if (!item) {
            return;
        }
        const QRect card = option.rect.adjusted(kCellInsetX, kCellInsetY, -kCellInsetX, -kCellInsetY);
        const QImage* thumbnail =
            scaledThumbnail(item->url, LibraryCard::pictureRect(card).size(), painter->device()->devicePixelRatioF());
        LibraryCard::paint(*painter, card, *item, thumbnail, grid_.hoveredRow() == index.row());
    }

private:
    static constexpr int kScaledBudgetBytes = 48 * 1024 * 1024;

    const QImage* scaledThumbnail(const QString& url, QSizeF size, double scale) const
    {
        const QSize pixels = (size * scale).toSize();
        if (const QImage* cached = scaled_.object(url); cached && cached->size() == pixels) {
            return cached;
        }
        const std::optional<QImage> thumbnail = grid_.libraryModel().thumbnail(url);
        if (!thumbnail || pixels.isEmpty()) {
            return nullptr;
        }
        auto* image = new QImage(LibraryCard::preparedThumbnail(*thumbnail, size, scale));
        const qsizetype bytes = image->sizeInBytes();
        scaled_.insert(url, image, int(bytes));
        return scaled_.object(url);
    }

    LibraryGrid& grid_;
    mutable QCache<QString, QImage> scaled_;
};

} // namespace

LibraryGrid::Columns LibraryGrid::columnsFor(int width)
{
    const int available = std::max(0, width - 2 * kPadding);
    Columns columns;
    columns.count = std::max(1, (available + kColumnSpacing) / (kMinColumnWidth + kColumnSpacing));
    columns.cardWidth =
        std::clamp((available - kColumnSpacing * (columns.count - 1)) / columns.count, 1, kMaxColumnWidth);
    const int used = columns.count * columns.cardWidth + (columns.count - 1) * kColumnSpacing;
    columns.left = std::max(kPadding, (width - used) / 2);
    return columns;
}

LibraryGrid::LibraryGrid(LibraryModel& model, QWidget* parent) : QListView(parent), model_(model)
{
    setObjectName(QStringLiteral("libraryGrid"));
    setAccessibleName(QStringLiteral("Projects"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setItemDelegate(new LibraryCardDelegate(*this));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Theme::windowBG());
    colours.setColor(QPalette::Window, Theme::windowBG());
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    setModel(&model);
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { hoveredRow_ = -1; });
    updateColumns();
}

void LibraryGrid::updateColumns()
{
    // The list view lays its items out as if the scroll bar were always there, and wraps a row once an item would
    // reach the last pixel: the columns are fitted to the width left beside the scroll bar, and the viewport
    // margins leave the items that much and two pixels more.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int inner = contentsRect().width();
    const int width = std::max(0, inner - scrollBar);
    const Columns columns = columnsFor(width);
    const QSize cell(columns.cardWidth + kColumnSpacing,
                     int(std::ceil(LibraryCard::height(columns.cardWidth))) + kRowSpacing);
    const int left = std::max(0, columns.left - kCellInsetX);
    const int right = std::max(0, inner - left - columns.count * cell.width() - scrollBar - 2);
    const QMargins wanted(left, kPadding - kCellInsetY, right, kPadding - kCellInsetY);
    columns_ = columns;
    verticalScrollBar()->setSingleStep(cell.height() / 4);
    if (gridSize() != cell) {
        setGridSize(cell);
    }
    if (viewportMargins() != wanted) {
        setViewportMargins(wanted);
    }
}

void LibraryGrid::resizeEvent(QResizeEvent* event)
{
    updateColumns();
    QListView::resizeEvent(event);
}

QRect LibraryGrid::cardRect(int row) const
{
    if (row < 0 || row >= model_.rowCount()) {
        return {};
    }
    return visualRect(model_.index(row)).adjusted(kCellInsetX, kCellInsetY, -kCellInsetX, -kCellInsetY);
}

int LibraryGrid::rowAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    return index.isValid() && cardRect(index.row()).contains(position) ? index.row() : -1;
}

void LibraryGrid::setHoveredRow(int row)
{
    if (row == hoveredRow_) {
        return;
    }
    const int previous = hoveredRow_;
    hoveredRow_ = row;
    for (const int changed : {previous, row}) {
        if (changed >= 0) {
            viewport()->update(visualRect(model_.index(changed)));
        }
    }
}

void LibraryGrid::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredRow(rowAt(event->position().toPoint()));
}

void LibraryGrid::mousePressEvent(QMouseEvent* event)
{
    // No selection and no dragging: a single click does nothing.
    event->accept();
}

void LibraryGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void LibraryGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const LibraryItem* item = model_.itemAt(rowAt(event->position().toPoint()))) {
        emit openRequested(*item);
    }
}

void LibraryGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Scroll areas hand the viewport's events on in viewport coordinates.
    if (const LibraryItem* item = model_.itemAt(rowAt(event->pos()))) {
        event->accept();
        emit menuRequested(*item, event->globalPos());
    }
}

bool LibraryGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        setHoveredRow(-1);
    }
    return QListView::viewportEvent(event);
}

} // namespace vorlen
