#include "Shell/Library/LibraryModel.h"

#include "App/Verbs/ThumbnailCommand.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorMenuActions.h"
#include "Platform/Files/DesktopTrash.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The largest card picture, in design points: the widest column at the cards' 16:10 shape.
constexpr int kThumbnailWidth = 320;
constexpr int kThumbnailHeight = 200;
// The longest side of a frame drawn for a bundle without a stored picture.
constexpr int kRenderedThumbnailSide = 480;
// Bundles coming and going arrive in bursts (a take is saved as several renames): one rescan after the last.
constexpr int kWatchDelayMilliseconds = 300;

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

QImage readImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// `image` scaled to cover `size` and cropped to it around its centre.
QImage coverCropped(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size);
    return scaled.copy(crop).convertToFormat(QImage::Format_RGB32);
}

} // namespace

namespace {

QPointer<LibraryModel>& sharedModel()
{
    static QPointer<LibraryModel> model;
    return model;
}

} // namespace

LibraryModel& LibraryModel::shared()
{
    QPointer<LibraryModel>& model = sharedModel();
    if (!model) {
        model = new LibraryModel(QCoreApplication::instance());
    }
    return *model;
}

void LibraryModel::releaseShared()
{
    delete sharedModel().data();
}

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent)
{
    const double scale = qGuiApp ? std::max(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    thumbnailPixelSize_ = QSize(int(std::ceil(kThumbnailWidth * scale)), int(std::ceil(kThumbnailHeight * scale)));
    // Thumbnails decode and render beside the scan and the window: two at a time leaves the other cores to them.
    thumbnailPool_.setMaxThreadCount(2);
    scanPool_.setMaxThreadCount(1);
    watchDelay_.setSingleShot(true);
    watchDelay_.setInterval(kWatchDelayMilliseconds);
    connect(&watchDelay_, &QTimer::timeout, this, [this] { reload(folder()); });
}

LibraryModel::~LibraryModel()
{
    scanPool_.clear();
    thumbnailPool_.clear();
}

// ---- The lists

void LibraryModel::setSearch(const QString& search)
{
    if (search == search_) {
        return;
    }
    search_ = search;
    updateVisible();
}

void LibraryModel::setSortChoice(int sort)
{
    if (sort == sort_) {
        return;
    }
    sort_ = sort;
    updateVisible();
}

std::vector<LibraryItem> LibraryModel::visibleItems(const std::vector<LibraryItem>& items, const QString& search,
                                                    int sort)
{
    std::vector<LibraryItem> shown;
    shown.reserve(items.size());
    for (const LibraryItem& item : items) {
        if (search.isEmpty() || item.name.contains(search, Qt::CaseInsensitive)) {
            shown.push_back(item);
        }
    }
    if (sort == byName) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(shown.begin(), shown.end(), [&collator](const LibraryItem& a, const LibraryItem& b) {
            return collator.compare(a.name, b.name) < 0;
        });
    } else if (sort == longest) {
        std::stable_sort(shown.begin(), shown.end(),
                         [](const LibraryItem& a, const LibraryItem& b) { return a.duration > b.duration; });
    } else {
        std::stable_sort(shown.begin(), shown.end(), [](const LibraryItem& a, const LibraryItem& b) {
            return a.modifiedOrder() > b.modifiedOrder();
        });
    }
    return shown;
}

const LibraryItem* LibraryModel::itemAt(int row) const
{
    return row >= 0 && size_t(row) < visible_.size() ? &visible_[size_t(row)] : nullptr;
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(visible_.size());
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    const LibraryItem* item = itemAt(index.row());
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item->name;
    case Qt::ToolTipRole:
        return QStringLiteral("Double-click to open");
    default:
        return {};
    }
}

void LibraryModel::updateVisible()
{
    std::vector<LibraryItem> shown = visibleItems(items_, search_, sort_);
    if (shown != visible_) {
        beginResetModel();
        visible_ = std::move(shown);
        visibleRows_.clear();
        for (size_t row = 0; row < visible_.size(); ++row) {
            visibleRows_.insert(visible_[row].url, int(row));
        }
        endResetModel();
    }
    emit visibleChanged();
}

// ---- Scanning and thumbnails

QString LibraryModel::folder() const
{
    return folder_.isEmpty() ? Prefs::projectsFolder() : folder_;
}

void LibraryModel::reload(const QString& folder)
{
    folder_ = folder;
    watchFolder(folder);
    scanning_ = true;
    const std::uint64_t generation = ++scanGeneration_;
    QPointer<LibraryModel> self(this);
    scanPool_.start([self, generation, folder] {
        const std::vector<QString> bundles = ProjectBundle::list(folder);
        // Reading a bundle is mostly waiting for the disk and decoding one document: spread over the cores.
        const QList<std::optional<LibraryItem>> read =
            QtConcurrent::blockingMapped(QList<QString>(bundles.begin(), bundles.end()), &LibraryItem::read);
        std::vector<LibraryItem> items;
        items.reserve(size_t(read.size()));
        for (const std::optional<LibraryItem>& item : read) {
            if (item) {
                items.push_back(*item);
            }
        }
        QMetaObject::invokeMethod(
            self,
            [self, generation, items = std::move(items)]() mutable {
                if (self) {
                    self->applyScan(generation, std::move(items));
                }
            },
            Qt::QueuedConnection);
    });
}

void LibraryModel::applyScan(std::uint64_t generation, std::vector<LibraryItem> items)
{
    if (generation != scanGeneration_) {
        return;
    }
    scanning_ = false;
    if (items != items_) {
        // A bundle that changed since the last scan (restyled, re-covered) gets its picture made again; the old one
        // shows until the new one arrives.
        QHash<QString, const LibraryItem*> before;
        for (const LibraryItem& item : items_) {
            before.insert(item.url, &item);
        }
        for (const LibraryItem& item : items) {
            if (const auto old = before.constFind(item.url); old != before.constEnd() && **old != item) {
                thumbsStale_.insert(item.url);
            }
        }
        items_ = std::move(items);
        updateVisible();
    }
    startThumbnailLoads();
    emit itemsChanged();
}

void LibraryModel::startThumbnailLoads()
{
    QPointer<LibraryModel> self(this);
    const QSize size = thumbnailPixelSize_;
    for (const LibraryItem& item : items_) {
        if ((thumbs_.contains(item.url) && !thumbsStale_.contains(item.url)) || thumbsLoading_.contains(item.url)) {
            continue;
        }
        thumbsStale_.remove(item.url);
        thumbsLoading_.insert(item.url, true);
        thumbnailPool_.start([self, url = item.url, size] {
            QImage image = loadThumbnail(url, size);
            QMetaObject::invokeMethod(
                self,
                [self, url, image = std::move(image)] {
                    if (!self) {
                        return;
                    }
                    self->thumbsLoading_.remove(url);
                    if (image.isNull()) {
                        // The bundle has no picture any more: its card shows the placeholder.
                        if (self->thumbs_.remove(url) > 0) {
                            if (const auto row = self->visibleRows_.constFind(url);
                                row != self->visibleRows_.constEnd()) {
                                const QModelIndex index = self->index(*row);
                                emit self->dataChanged(index, index, {Qt::DecorationRole});
                            }
                        }
                        return;
                    }
                    self->thumbs_.insert(url, image);
                    if (const auto row = self->visibleRows_.constFind(url); row != self->visibleRows_.constEnd()) {
                        const QModelIndex index = self->index(*row);
                        emit self->dataChanged(index, index, {Qt::DecorationRole});
                    }
                    emit self->thumbnailArrived(url);
                },
                Qt::QueuedConnection);
        });
    }
}

std::optional<QImage> LibraryModel::thumbnail(const QString& url) const
{
    const auto found = thumbs_.constFind(url);
    if (found == thumbs_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QImage LibraryModel::loadThumbnail(const QString& bundle, QSize pixelSize)
{
    if (const QImage cover = readImage(ProjectBundle::coverPath(bundle)); !cover.isNull()) {
        return coverCropped(cover, pixelSize);
    }
    if (const std::optional<QString> preview = ProjectBundle::filePreviewPath(bundle)) {
        if (const QImage stored = readImage(*preview); !stored.isNull()) {
            return coverCropped(stored, pixelSize);
        }
    }
    const Result<Project> project = ProjectBundle::load(bundle);
    if (!project || !project->recording) {
        return {};
    }
    const Result<QImage> frame = ThumbnailCommand::picture(bundle, kRenderedThumbnailSide);
    return frame ? coverCropped(*frame, pixelSize) : QImage();
}

void LibraryModel::watchFolder(const QString& folder)
{
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { watchDelay_.start(); });
    }
    const QString path = QDir(folder).absolutePath();
    if (watcher_->directories() == QStringList{path}) {
        return;
    }
    if (!watcher_->directories().isEmpty()) {
        watcher_->removePaths(watcher_->directories());
    }
    if (QFileInfo(path).isDir()) {
        watcher_->addPath(path);
    }
}

// ---- Commands

void LibraryModel::alert(const QString& message, const QString& informative) const
{
    if (dialogs_) {
        dialogs_->alert(message, informative);
    }
}

void LibraryModel::rescanAfterCommand()
{
    reload(folder());
}

void LibraryModel::moveToTrash(const LibraryItem& item)
{
    if (!dialogs_) {
        return;
    }
    if (!dialogs_->confirm(QStringLiteral("Move %1 to the Trash?").arg(quoted(item.name)),
                           QStringLiteral("The recording and all its edits are moved to the Trash. You can restore "
                                          "it from there."),
                           QStringLiteral("Move to Trash"))) {
        return;
    }
    const QString failure = QStringLiteral("Couldn't move %1 to the Trash").arg(quoted(item.name));
    // The editor writes its edits before it closes, so the copy in the Trash is complete and a failed move loses
    // nothing.
    if (hooks_.closeEditor) {
        if (const Result<bool> closed = hooks_.closeEditor(item.url, true); !closed) {
            alert(failure, closed.error().message);
            rescanAfterCommand();
            return;
        }
    }
    if (const Result<QString> moved = moveToDesktopTrash(item.url); !moved) {
        alert(failure, moved.error().message);
    }
    rescanAfterCommand();
}

void LibraryModel::duplicate(const LibraryItem& item)
{
    if (const Result<QString> copy = duplicateProject(item.url); !copy) {
        alert(QStringLiteral("Couldn't duplicate %1").arg(quoted(item.name)), copy.error().message);
    }
    rescanAfterCommand();
}

Result<QString> LibraryModel::duplicateProject(const QString& bundle)
{
    // A copy without the edits not yet written would look complete while lacking them.
    if (hooks_.saveEditor) {
        if (Result<void> saved = hooks_.saveEditor(bundle); !saved) {
            return saved.error();
        }
    }
    const Result<Project> project = ProjectBundle::load(bundle);
    if (!project) {
        return project.error();
    }
    const QFileInfo source(bundle);
    QString base = ProjectBundle::sanitize(project->name);
    if (base.isEmpty()) {
        base = source.completeBaseName();
    }
    const QString destination = EditorMenuActions::uniqueURL(source.absolutePath(), base + QStringLiteral(" copy"));
    if (Result<void> copied = EditorMenuActions::copyBundle(bundle, destination); !copied) {
        return copied.error();
    }
    Result<Project> copy = ProjectBundle::load(destination);
    if (copy) {
        copy->id = QUuid::createUuid();
        copy->name = QFileInfo(destination).completeBaseName();
        if (Result<void> saved = ProjectBundle::save(*copy, destination); !saved) {
            QDir(destination).removeRecursively();
            return saved.error();
        }
        return destination;
    }
    QDir(destination).removeRecursively();
    return copy.error();
}

void LibraryModel::rename(const LibraryItem& item)
{
    if (!dialogs_) {
        return;
    }
    const std::optional<QString> answer =
        dialogs_->askText(QStringLiteral("Rename"), QString(), item.name, QStringLiteral("Rename"));
    if (!answer) {
        return;
    }
    const QString name = answer->trimmed();
    if (name.isEmpty() || name == item.name) {
        return;
    }
    const QString failure = QStringLiteral("Couldn't rename %1").arg(quoted(item.name));
    bool wasOpen = false;
    if (hooks_.closeEditor) {
        const Result<bool> closed = hooks_.closeEditor(item.url, true);
        if (!closed) {
            // The editor could not write its edits and stays open: writing the title now would overwrite them.
            alert(failure, closed.error().message);
            rescanAfterCommand();
            return;
        }
        wasOpen = *closed;
    }
    Result<Project> project = ProjectBundle::load(item.url);
    Result<void> written = project ? Result<void>() : Result<void>(project.error());
    if (project) {
        project->name = name;
        written = ProjectBundle::save(*project, item.url);
    }
    if (!written) {
        alert(failure, written.error().message);
    }
    if (wasOpen && hooks_.openEditor) {
        hooks_.openEditor(item.url);
    }
    rescanAfterCommand();
}

} // namespace vorlen
