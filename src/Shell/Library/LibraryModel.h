#pragma once

#include "Base/Result.h"
#include "Shell/Library/LibraryHooks.h"
#include "Shell/Library/LibraryItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace vorlen {

class EditorDialogs;

// The projects of the projects folder as the library window shows them: the scanned items, the search text and sort
// choice that make the visible list (the model's rows), one thumbnail per bundle, and the commands that change the
// folder (Move to Trash, Duplicate, Rename), each asking the user through EditorDialogs and rescanning afterwards.
//
// Scans and thumbnails are made on worker threads and applied on the main thread: reload() returns at once,
// itemsChanged() follows; a thumbnail arrives with thumbnailArrived(). A scan superseded by a later reload() is
// dropped. The folder last scanned is watched, so bundles added or removed by others (a new take) show up.
// Thread: main thread only.
class LibraryModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Sort { newest = 0, byName = 1, longest = 2 };

    // The application's model, made on first use and kept until releaseShared(), which the application calls while
    // its event loop and bus connections still work (the application object's children outlive both).
    static LibraryModel& shared();
    static void releaseShared();

    explicit LibraryModel(QObject* parent = nullptr);
    ~LibraryModel() override;

    void setHooks(LibraryHooks hooks) { hooks_ = std::move(hooks); }
    const LibraryHooks& hooks() const { return hooks_; }
    // Where the commands ask and alert; without dialogs the commands do nothing.
    void setDialogs(std::shared_ptr<EditorDialogs> dialogs) { dialogs_ = std::move(dialogs); }
    const std::shared_ptr<EditorDialogs>& dialogs() const { return dialogs_; }

    // ---- The lists

    // The last scan, newest bundle first.
    const std::vector<LibraryItem>& items() const { return items_; }
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    // Sort; any other value sorts as newest.
    int sortChoice() const { return sort_; }
    void setSortChoice(int sort);
    // The rows: items() filtered by the search text and sorted by the sort choice.
    const std::vector<LibraryItem>& visible() const { return visible_; }
    // The names containing `search` under a case-insensitive test (accents count, nothing trimmed; empty passes
    // every item), stably sorted: by name under the user's locale ignoring case, by length descending, or newest
    // first.
    static std::vector<LibraryItem> visibleItems(const std::vector<LibraryItem>& items, const QString& search,
                                                 int sort);
    // The visible item of `row`; null outside the rows.
    const LibraryItem* itemAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The name (display and accessible text) and "Double-click to open" (tooltip) of a row.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // ---- Scanning and thumbnails

    // Scans `folder` (ProjectBundle::list order; bundles whose project.json cannot be read are left out) on a
    // worker, then replaces the items in one step, emits itemsChanged() and starts loading the thumbnails that are
    // missing. The folder is then watched for bundles coming and going.
    void reload(const QString& folder);
    // The folder of the last reload(); Prefs::projectsFolder() before the first.
    QString folder() const;
    // True from reload() until its scan is applied.
    bool isScanning() const { return scanning_; }

    // The thumbnail of a bundle, once loaded: cropped to the card picture's 16:10 shape.
    std::optional<QImage> thumbnail(const QString& url) const;
    // The size thumbnails are made at, in pixels: the largest card picture at the screen's scale.
    QSize thumbnailPixelSize() const { return thumbnailPixelSize_; }
    // Thumbnails being made now.
    int thumbnailsLoading() const { return int(thumbsLoading_.size()); }
    // The picture of a bundle for its card, at `pixelSize` (cropped to fill it): its "thumbnail.png", else its
    // file preview, else, for a project with a recording, a frame of the project as the thumbnailer draws it.
    // Null when there is none. Thread: any thread; slow (it may render).
    static QImage loadThumbnail(const QString& bundle, QSize pixelSize);

    // ---- Commands (modal questions; each rescans the folder unless the user cancels)

    // Asks, closes an editor of the project saving its edits (none are lost when the move fails), and moves the
    // bundle to the desktop's Trash; a failure is an alert with the reason.
    void moveToTrash(const LibraryItem& item);
    // duplicateProject(); a failure is an alert with the reason. The copy is not opened.
    void duplicate(const LibraryItem& item);
    // Asks for a new title; an editor of the project closes saving its edits, the title in project.json changes
    // (the folder keeps its name), and the editor opens again.
    void rename(const LibraryItem& item);
    // Saves an open editor's edits first (a failure to save aborts), then copies the bundle beside itself as
    // "<title> copy.vorlen" (title made file-safe, else the folder's name; numbered when taken) with a new project
    // id and the copy's folder name as its title. A failure leaves no copy. Returns the copy's path.
    [[nodiscard]] Result<QString> duplicateProject(const QString& bundle);

signals:
    // A scan was applied (also when it found the same items).
    void itemsChanged();
    // The rows changed: items, search or sort.
    void visibleChanged();
    void thumbnailArrived(const QString& url);

private:
    void applyScan(std::uint64_t generation, std::vector<LibraryItem> items);
    void updateVisible();
    void startThumbnailLoads();
    void rescanAfterCommand();
    void watchFolder(const QString& folder);
    void alert(const QString& message, const QString& informative) const;

    LibraryHooks hooks_;
    std::shared_ptr<EditorDialogs> dialogs_;
    std::vector<LibraryItem> items_;
    std::vector<LibraryItem> visible_;
    QHash<QString, int> visibleRows_;
    QString search_;
    int sort_ = newest;
    QString folder_;
    bool scanning_ = false;
    std::uint64_t scanGeneration_ = 0;
    QHash<QString, QImage> thumbs_;
    QHash<QString, bool> thumbsLoading_;
    // Loaded pictures of bundles that changed since: made again at the next load.
    QSet<QString> thumbsStale_;
    QSize thumbnailPixelSize_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer watchDelay_;
    // Declared last, so their jobs end before anything above goes.
    QThreadPool thumbnailPool_;
    QThreadPool scanPool_;
};

} // namespace vorlen
