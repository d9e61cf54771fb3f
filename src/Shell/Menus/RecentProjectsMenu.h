#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace vorlen {

class CommandRouter;

// "Open Recent" (File) and "Recent Projects" (tray): the newest project bundles of the projects folder, listed
// anew each time the menu opens. Each item sends "openRecent:" with the bundle's path.
// Thread: main thread only; the folder is listed while the menu opens. bundles(): any thread.
class RecentProjectsMenu {
public:
    RecentProjectsMenu() = delete;

    static constexpr int kLimit = 12;

    // The bundles (folders ending in ".vorlen") directly in `folder`, most recently modified first (then by
    // name); none when the folder cannot be read.
    static QStringList bundles(const QString& folder);
    // Replaces `menu`'s items with the newest kLimit bundles of `folder`, titled by folder name without the
    // extension, or one disabled "No Recent Projects".
    static void fill(QMenu& menu, CommandRouter& router, const QString& folder);
    // A menu titled `title` that refills from the projects folder as it opens. Its first items come from a worker
    // a few seconds later (for trays that show it without announcing it); until then it is empty.
    static QMenu* make(const QString& title, CommandRouter& router, QWidget* owner, QWidget* parent);
};

} // namespace vorlen
