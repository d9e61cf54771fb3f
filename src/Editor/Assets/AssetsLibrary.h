#pragma once

#include "Core/Document/MediaItem.h"
#include "Core/Document/Project.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorlen {

// What the assets panel's library tab lists for a project and the panel's filters: a header with the count, the
// built-in folder and its four entries, the project's media by folder, or a hint when there is no media. Pure
// values, so the rules are tested without widgets.
// Thread: any thread (values only).
struct AssetsLibraryRow {
    enum class Kind { header, folder, builtIn, media, hint };
    Kind kind = Kind::header;
    QString title;
    QString symbol;
    // Folders: the count shown on the right. The header: the number of items.
    std::optional<int> count;
    // Media entries: the item a click places.
    std::optional<MediaItem> item;

    bool operator==(const AssetsLibraryRow&) const = default;
};

namespace AssetsLibrary {

inline const QString kBuiltInFolder = QStringLiteral("Built-in");

// The filters of the library tab.
struct Filters {
    QString search;
    QSet<QString> collapsed{kBuiltInFolder};
    std::optional<MediaItem::Kind> kindFilter;
};

// The built-in entries in their order: "Lower third", "Title card", "Blur box", "Spotlight".
QStringList builtInNames();
QString builtInSymbol(const QString& name);
// The folder names of the project's media, each at its first appearance, compared exactly.
QStringList folders(const Project& project);
// The media of `folder` that pass the kind filter and the search (a case-insensitive "contains" on the name, as
// typed), in the project's order.
std::vector<MediaItem> items(const Project& project, const QString& folder, const Filters& filters);
// The title of the header: "Assets", or the filtered kind's word ("Video", "Audio", "Images").
QString title(const Filters& filters);
// "1 item", "N items".
QString countText(int count);
// The rows of the library tab, top to bottom.
std::vector<AssetsLibraryRow> rows(const Project& project, const Filters& filters);
QString symbol(MediaItem::Kind kind);

inline const QString kHint =
    QStringLiteral("Imported videos, images and audio — and the music, sound effects and voiceovers you add — show "
                   "up here.");

} // namespace AssetsLibrary

} // namespace vorlen
