#pragma once

#include "Shell/Library/LibraryItem.h"

#include <QListView>

#include <functional>
#include <vector>

namespace vorlen {

class LibraryModel;

// The library's grid of cards over the model's visible rows: as many columns of 220 to 320 points as fit, 16 points
// apart, rows 18 points apart, 18 points of padding, the grid centred. Cards are painted from the model's items and
// loaded thumbnails only, so scrolling reads no file. A double click on a card asks to open it, the context menu
// asks for the card's menu; a single click does nothing (no selection). Each card is an accessible list item named
// by its title.
// Thread: main thread only.
class LibraryGrid final : public QListView {
    Q_OBJECT
public:
    static constexpr int kMinColumnWidth = 220;
    static constexpr int kMaxColumnWidth = 320;
    static constexpr int kColumnSpacing = 16;
    static constexpr int kRowSpacing = 18;
    static constexpr int kPadding = 18;

    // The columns and card width for a grid `width` points wide (scroll bar excluded), and the card's left edge in
    // the first column.
    struct Columns {
        int count = 1;
        int cardWidth = kMinColumnWidth;
        int left = kPadding;

        bool operator==(const Columns&) const = default;
    };
    static Columns columnsFor(int width);

    explicit LibraryGrid(LibraryModel& model, QWidget* parent = nullptr);

    const Columns& columns() const { return columns_; }
    // The card of `row` in viewport coordinates (empty outside the rows).
    QRect cardRect(int row) const;
    // The row whose card (not the gap around it) is at `position` in viewport coordinates; -1 for none.
    int rowAt(const QPoint& position) const;
    int hoveredRow() const { return hoveredRow_; }
    LibraryModel& libraryModel() const { return model_; }

signals:
    void openRequested(const vorlen::LibraryItem& item);
    void menuRequested(const vorlen::LibraryItem& item, const QPoint& globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateColumns();
    void setHoveredRow(int row);
    // Draws one card of the rows about to scroll in, between frames.
    void prepareAhead();

    LibraryModel& model_;
    Columns columns_;
    int hoveredRow_ = -1;
    // Draws a card into the delegate's cache; true when it was not there yet.
    std::function<bool(int row)> prepareRow_;
    // Rows to draw ahead, nearest first.
    std::vector<int> ahead_;
    bool prepareQueued_ = false;
    // The first scan's items are in, and the grid has painted them since (for the launch log).
    bool hasScannedItems_ = false;
    bool hasPaintedCards_ = false;
};

} // namespace vorlen
