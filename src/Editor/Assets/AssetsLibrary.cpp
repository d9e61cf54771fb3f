/*
 * Turns a project's media and the current filters into the flat list of rows that the library tab
 * shows. The work starts in rows(), which takes the folder names from folders() and asks items()
 * for the matching media of each one. Both bring folder names to the same Unicode form, so the
 * names from one can be looked up by the other. Nothing is kept between calls, and the results are
 * copies that don't depend on the project afterwards.
 */
#include "Editor/Assets/AssetsLibrary.h"

namespace vorlen::AssetsLibrary {

QStringList builtInNames()
{
    return {QStringLiteral("Lower third"), QStringLiteral("Title card"), QStringLiteral("Blur box"),
            QStringLiteral("Spotlight")};
}

QString builtInSymbol(const QString& name)
{
    if (name == QLatin1String("Lower third")) {
        return QStringLiteral("text.below.photo");
    }
    if (name == QLatin1String("Blur box")) {
        return QStringLiteral("drop");
    }
    if (name == QLatin1String("Spotlight")) {
        return QStringLiteral("light.max");
    }
    // "Title card" ends here, as does any name not matched above.
    return QStringLiteral("textformat.size");
}

QString symbol(MediaItem::Kind kind)
{
    switch (kind) {
    case MediaItem::Kind::video:
        return QStringLiteral("film");
    case MediaItem::Kind::audio:
        return QStringLiteral("music.note");
    case MediaItem::Kind::image:
        return QStringLiteral("photo");
    }
    return QStringLiteral("film");
}

QStringList folders(const Project& project)
{
    QStringList names;
    for (const MediaItem& item : project.media) {
        // Canonically equivalent spellings are one folder.
        const QString name = item.folder.normalized(QString::NormalizationForm_C);
        // The scan keeps the order of first appearance, which a set would lose. Media with an
        // empty folder name form a folder of their own.
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names;
}

std::vector<MediaItem> items(const Project& project, const QString& folder, const Filters& filters)
{
    std::vector<MediaItem> kept;
    for (const MediaItem& item : project.media) {
        // Only the item's side is normalised, so the caller must pass a name already in form C,
        // such as one from folders().
        if (item.folder.normalized(QString::NormalizationForm_C) != folder) {
            continue;
        }
        if (filters.kindFilter && item.kind != *filters.kindFilter) {
            continue;
        }
        if (!filters.search.isEmpty() && !item.name.contains(filters.search, Qt::CaseInsensitive)) {
            continue;
        }
        kept.push_back(item);
    }
    return kept;
}

QString title(const Filters& filters)
{
    if (!filters.kindFilter) {
        return QStringLiteral("Assets");
    }
    switch (*filters.kindFilter) {
    case MediaItem::Kind::video:
        return QStringLiteral("Video");
    case MediaItem::Kind::audio:
        return QStringLiteral("Audio");
    case MediaItem::Kind::image:
        return QStringLiteral("Images");
    }
    return QStringLiteral("Assets");
}

QString countText(int count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

// The header counts by kind only, ignoring the search and collapsed folders. Three videos and two
// audio files give 5 + 4 built-ins = 9 without a kind filter, and 3 with the video filter.
std::vector<AssetsLibraryRow> rows(const Project& project, const Filters& filters)
{
    using Kind = AssetsLibraryRow::Kind;
    const QStringList names = folders(project);
    int count = 0;
    for (const MediaItem& item : project.media) {
        if (!filters.kindFilter || item.kind == *filters.kindFilter) {
            ++count;
        }
    }
    const QStringList builtIns = builtInNames();
    // Built-in entries have no media kind, so any kind filter removes them from both the count and
    // the list. The search leaves them in place.
    if (!filters.kindFilter) {
        count += static_cast<int>(builtIns.size());
    }
    std::vector<AssetsLibraryRow> rows;
    rows.push_back({Kind::header, title(filters), {}, count, {}});
    if (!filters.kindFilter) {
        rows.push_back(
            {Kind::folder, kBuiltInFolder, QStringLiteral("folder.fill"), static_cast<int>(builtIns.size()), {}});
        if (!filters.collapsed.contains(kBuiltInFolder)) {
            for (const QString& name : builtIns) {
                rows.push_back({Kind::builtIn, name, builtInSymbol(name), {}, {}});
            }
        }
    }
    const bool filtering = filters.kindFilter.has_value() || !filters.search.isEmpty();
    for (const QString& name : names) {
        const std::vector<MediaItem> shown = items(project, name, filters);
        if (shown.empty() && filtering) {
            continue;
        }
        rows.push_back({Kind::folder, name, QStringLiteral("folder.fill"), static_cast<int>(shown.size()), {}});
        // A collapsed folder keeps its row and its count of matches; only the entries are left
        // out.
        if (!filters.collapsed.contains(name)) {
            for (const MediaItem& item : shown) {
                rows.push_back({Kind::media, item.name, symbol(item.kind), {}, item});
            }
        }
    }
    // This tests the project's folders, not the rows, so filters that hide all media don't bring
    // up the hint.
    if (names.isEmpty()) {
        rows.push_back({Kind::hint, kHint, {}, {}, {}});
    }
    return rows;
}

} // namespace vorlen::AssetsLibrary
