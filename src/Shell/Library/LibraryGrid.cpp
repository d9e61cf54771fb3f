#include "Shell/Library/LibraryGrid.h"

#include "Design/Theme.h"
#include "Platform/Process/LaunchLog.h"
#include "Shell/Library/LibraryCard.h"
#include "Shell/Library/LibraryModel.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Cells are the card plus half the gaps around it, so neighbouring cells tile the grid.
constexpr int kCellInsetX = LibraryGrid::kColumnSpacing / 2;
constexpr int kCellInsetY = LibraryGrid::kRowSpacing / 2;

// Paints the cards. Each card is drawn once, on the window's colour, and kept (up to a budget): text layout, eliding
// and the locale's date formats cost more than a frame when every visible card redoes them on each scroll step, so
// a frame of scrolling only copies pictures.
class LibraryCardDelegate final : public QStyledItemDelegate {
public:
    explicit LibraryCardDelegate(LibraryGrid& grid) : QStyledItemDelegate(&grid), grid_(grid)
    {
        cards_.setMaxCost(kCardsBudgetBytes);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return grid_.gridSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const LibraryItem* item = grid_.libraryModel().itemAt(index.row());
        if (!item) {
            return;
        }
        const QRect card = option.rect.adjusted(kCellInsetX, kCellInsetY, -kCellInsetX, -kCellInsetY);
        if (const QImage* drawn = cardImage(*item, card.size(), painter->device()->devicePixelRatioF(),
                                            grid_.hoveredRow() == index.row())) {
            painter->drawImage(card.topLeft(), *drawn);
        }
    }

    // Draws the card of `row` ahead of its showing, so a frame that scrolls it in only copies it. False when it was
    // drawn already.
    bool prepare(int row, QSize cardSize, double scale) const
    {
        const LibraryItem* item = grid_.libraryModel().itemAt(row);
        if (!item) {
            return false;
        }
        bool drawn = false;
        cardImage(*item, cardSize, scale, grid_.hoveredRow() == row, &drawn);
        return drawn;
    }

private:
    static constexpr int kCardsBudgetBytes = 64 * 1024 * 1024;

    const QImage* cardImage(const LibraryItem& item, QSize size, double scale, bool hovered,
                            bool* drawn = nullptr) const
    {
        const QSize pixels = (QSizeF(size) * scale).toSize();
        if (pixels.isEmpty()) {
            return nullptr;
        }
        const std::optional<QImage> thumbnail = grid_.libraryModel().thumbnail(item.url);
        // Joined, not arg()-substituted: a name may itself hold "%1".
        const QString key = QStringList{item.url,
                                        QString::number(pixels.width()),
                                        QString::number(pixels.height()),
                                        QString::number(scale),
                                        QString::number(hovered ? 1 : 0),
                                        QString::number(thumbnail ? thumbnail->cacheKey() : 0),
                                        item.name,
                                        QString::number(item.modifiedOrder()),
                                        QString::number(item.size),
                                        QString::number(item.duration),
                                        QString::number(item.captions),
                                        QString::number(item.hasCamera ? 1 : 0)}
                                .join(QChar(0x1F));
        if (const QImage* cached = cards_.object(key)) {
            return cached;
        }
        if (drawn) {
            *drawn = true;
        }
        auto* image = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(scale);
        image->fill(Theme::windowBG());
        QPainter cardPainter(image);
        const QRectF bounds{QPointF(), QSizeF(size)};
        const QImage picture =
            thumbnail ? LibraryCard::preparedThumbnail(*thumbnail, LibraryCard::pictureRect(bounds).size(), scale)
                      : QImage();
        LibraryCard::paint(cardPainter, bounds, item, picture.isNull() ? nullptr : &picture, hovered);
        cardPainter.end();
        cards_.insert(key, image, int(image->sizeInBytes()));
        return cards_.object(key);
    }

    LibraryGrid& grid_;
    mutable QCache<QString, QImage> cards_;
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
    auto* delegate = new LibraryCardDelegate(*this);
    setItemDelegate(delegate);
    prepareRow_ = [this, delegate](int row) {
        return delegate->prepare(row, cardRect(row).size(), viewport()->devicePixelRatioF());
    };
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Theme::windowBG());
    colours.setColor(QPalette::Window, Theme::windowBG());
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    setModel(&model);
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { hoveredRow_ = -1; });
    connect(&model, &LibraryModel::itemsChanged, this, [this] { hasScannedItems_ = true; });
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

void LibraryGrid::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (dy == 0) {
        return;
    }
    // The two rows about to scroll in are drawn while the machine waits for the next frames, one card at a time,
    // so no frame draws a whole row.
    ahead_.clear();
    const int cellHeight = gridSize().height();
    const QRect visible = viewport()->rect();
    for (int rowsAhead = 0; rowsAhead < 2 && cellHeight > 0; ++rowsAhead) {
        // Content moving up means the view goes down.
        const int y = dy < 0 ? visible.bottom() + cellHeight / 2 + rowsAhead * cellHeight
                             : visible.top() - cellHeight / 2 - rowsAhead * cellHeight;
        for (int column = 0; column < columns_.count; ++column) {
            const int x = kCellInsetX + column * (columns_.cardWidth + kColumnSpacing) + columns_.cardWidth / 2;
            if (const QModelIndex index = indexAt(QPoint(x, y)); index.isValid()) {
                ahead_.push_back(index.row());
            }
        }
    }
    if (!ahead_.empty() && !prepareQueued_) {
        prepareQueued_ = true;
        QTimer::singleShot(0, this, &LibraryGrid::prepareAhead);
    }
}

void LibraryGrid::prepareAhead()
{
    prepareQueued_ = false;
    while (!ahead_.empty()) {
        const int row = ahead_.front();
        ahead_.erase(ahead_.begin());
        if (row < model_.rowCount() && prepareRow_(row)) {
            break;
        }
    }
    if (!ahead_.empty()) {
        prepareQueued_ = true;
        QTimer::singleShot(0, this, &LibraryGrid::prepareAhead);
    }
}

bool LibraryGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        setHoveredRow(-1);
    }
    const bool handled = QListView::viewportEvent(event);
    if (event->type() == QEvent::Paint && hasScannedItems_ && !hasPaintedCards_) {
        hasPaintedCards_ = true;
        LaunchLog::reached("library painted its cards");
    }
    return handled;
}

} // namespace vorlen
