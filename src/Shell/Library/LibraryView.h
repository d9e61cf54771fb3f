#pragma once

#include "Shell/Library/LibraryItem.h"

#include <QWidget>

class QLabel;
class QMenu;
class QLineEdit;
class QStackedWidget;

namespace vorlen {

class BarButton;
class DarkMenu;
class IconButton;
class LibraryGrid;
class LibraryModel;

// The library window's content: a header (title, the number of recordings, search field, sort menu, "New
// Recording", "Import…" and the projects folder button), a divider, and the grid of cards, or, when no card shows,
// the empty state ("No recordings yet" for an empty folder, "No matches" for a search that finds nothing).
// Every control has an accessible name. The model's hooks are read at each use; refreshHooks() updates which
// buttons are enabled.
// Thread: main thread only.
class LibraryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 52;
    static constexpr int kSearchWidth = 160;
    static constexpr int kSearchMinimumWidth = 60;

    explicit LibraryView(LibraryModel& model, QWidget* parent = nullptr);

    // Enables "New Recording" and "Import…" when their hooks are set.
    void refreshHooks();

    LibraryGrid* grid() const { return grid_; }
    QLabel* countLabel() const { return count_; }
    QLineEdit* searchField() const { return search_; }
    DarkMenu* sortMenu() const { return sort_; }
    BarButton* newRecordingButton() const { return newRecording_; }
    BarButton* importButton() const { return import_; }
    IconButton* folderButton() const { return folder_; }
    // The empty state's title and line; hidden while cards show.
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyLine() const { return emptyLine_; }
    bool isShowingGrid() const;

    // Opens the card's context menu at `globalPosition` and returns with it open.
    void showCardMenu(const LibraryItem& item, const QPoint& globalPosition);
    // Fills `menu` with the card's entries: Open, Rename…, Duplicate, Show in Files, a separator, Move to Trash.
    void fillCardMenu(QMenu& menu, const LibraryItem& item);

private:
    void modelChanged();
    void openItem(const LibraryItem& item);
    void showFolder();
    void showInFiles(const LibraryItem& item);

    LibraryModel& model_;
    QLabel* count_ = nullptr;
    QLineEdit* search_ = nullptr;
    DarkMenu* sort_ = nullptr;
    BarButton* newRecording_ = nullptr;
    BarButton* import_ = nullptr;
    IconButton* folder_ = nullptr;
    QStackedWidget* body_ = nullptr;
    LibraryGrid* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyLine_ = nullptr;
};

} // namespace vorlen
