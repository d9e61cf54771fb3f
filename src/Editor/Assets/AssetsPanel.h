#pragma once

#include "Editor/Assets/AssetsLibrary.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QMenu;
class QVBoxLayout;

namespace vorlen {

class EditorModel;
class IconButton;
class WallpaperLibrary;
class AssetsTabButton;
class AssetsRowButton;

// The editor's media side panel, in three tabs: the library (the built-in overlays and the project's media by
// folder, searched and filtered by kind), a grid of wallpapers and the built-in looks. A click on an entry adds it
// at the playhead or applies it, each one undo step. The plus button imports files; files dropped on the panel
// (text/uri-list) are inserted one after another at the playhead. The view state (tab, search, collapsed folders,
// kind filter) lasts as long as the panel and is never stored.
// Thread: main thread only.
class AssetsPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWallpapers = 40;
    enum Tab { library = 0, wallpapers = 1, looks = 2 };

    // `wallpapers` must outlive the panel; the process-wide library when absent.
    AssetsPanel(EditorModel& model, QWidget* parent, WallpaperLibrary* wallpapers = nullptr);

    int tab() const { return tab_; }
    void setTab(int tab);
    const AssetsLibrary::Filters& filters() const { return filters_; }
    void setSearch(const QString& search);
    void setKindFilter(std::optional<MediaItem::Kind> kind);
    // Collapses an expanded folder or expands a collapsed one, by name.
    void toggle(const QString& folder);
    // The rows the library tab shows now.
    const std::vector<AssetsLibraryRow>& rows() const { return rows_; }
    QLineEdit* searchField() const { return search_; }
    IconButton* filterButton() const { return filter_; }
    QMenu* filterMenu() const { return filterMenu_; }
    QMenu* moreMenu() const { return moreMenu_; }
    QScrollArea* libraryScroll() const { return libraryScroll_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshLibrary();
    void refreshWallpaperMarks();
    void fillWallpapers();
    void fillLooks();
    void runBuiltIn(const QString& name);
    void updateFilterButton();

    EditorModel& model_;
    WallpaperLibrary& wallpaperLibrary_;
    int tab_ = library;
    AssetsLibrary::Filters filters_;
    std::vector<AssetsLibraryRow> rows_;

    std::vector<AssetsTabButton*> tabs_;
    IconButton* import_ = nullptr;
    IconButton* more_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QLineEdit* search_ = nullptr;
    IconButton* filter_ = nullptr;
    QMenu* filterMenu_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QScrollArea* libraryScroll_ = nullptr;
    QWidget* libraryPage_ = nullptr;
    QVBoxLayout* libraryRows_ = nullptr;
    QScrollArea* wallpaperScroll_ = nullptr;
    QWidget* wallpaperGrid_ = nullptr;
    QWidget* looksPage_ = nullptr;
};

} // namespace vorlen
