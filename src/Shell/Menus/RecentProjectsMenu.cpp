#include "Shell/Menus/RecentProjectsMenu.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Shell/Menus/CommandRouter.h"

#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace vorlen {

QStringList RecentProjectsMenu::bundles(const QString& folder)
{
    const QString suffix = QStringLiteral(".") + QLatin1String(ProjectBundle::fileExtension);
    QFileInfoList found;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.fileName().endsWith(suffix) && entry.fileName().size() > suffix.size()) {
            found.append(entry);
        }
    }
    // Each time read once: a comparison of two local times costs more than the folder's listing.
    std::vector<std::pair<qint64, QFileInfo>> dated;
    dated.reserve(size_t(found.size()));
    for (const QFileInfo& entry : found) {
        dated.emplace_back(entry.lastModified().toMSecsSinceEpoch(), entry);
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& left, const auto& right) {
        return left.first != right.first ? left.first > right.first : left.second.fileName() < right.second.fileName();
    });
    QStringList paths;
    for (const auto& entry : dated) {
        paths.append(entry.second.absoluteFilePath());
    }
    return paths;
}

namespace {

// Counts the fills of a menu, so a listing made before the latest one is dropped.
constexpr char kFillsProperty[] = "vorlenRecentFills";
constexpr auto kFirstListingDelay = std::chrono::seconds(3);

void fillWith(QMenu& menu, CommandRouter& router, const QStringList& all)
{
    menu.setProperty(kFillsProperty, menu.property(kFillsProperty).toInt() + 1);
    menu.clear();
    const QFileIconProvider icons;
    for (const QString& bundle : all.mid(0, RecentProjectsMenu::kLimit)) {
        const QFileInfo info(bundle);
        QAction* item = router.addItem(menu, info.completeBaseName(), QStringLiteral("openRecent:"), bundle);
        item->setIcon(icons.icon(info));
    }
    if (all.isEmpty()) {
        menu.addAction(QStringLiteral("No Recent Projects"))->setEnabled(false);
    }
    router.refresh(menu);
}

} // namespace

void RecentProjectsMenu::fill(QMenu& menu, CommandRouter& router, const QString& folder)
{
    fillWith(menu, router, bundles(folder));
}

QMenu* RecentProjectsMenu::make(const QString& title, CommandRouter& router, QWidget* owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(title, owner, parent);
    QPointer<CommandRouter> held(&router);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, held] {
        if (held) {
            fill(*menu, *held, Prefs::projectsFolder());
        }
    });
    // The first items, for trays that show the menu without announcing it, are listed on a worker once the launch
    // has read the folder for itself: the menus are made at a launch, when the folder's times come from a cold
    // disk, and listing them then held back the first window and the library's scan.
    QTimer::singleShot(kFirstListingDelay, menu, [menu, held] {
        auto* listing = new QFutureWatcher<QStringList>(menu);
        const int fillsBefore = menu->property(kFillsProperty).toInt();
        QObject::connect(listing, &QFutureWatcher<QStringList>::finished, menu, [menu, held, listing, fillsBefore] {
            if (held && menu->property(kFillsProperty).toInt() == fillsBefore) {
                fillWith(*menu, *held, listing->result());
            }
            listing->deleteLater();
        });
        listing->setFuture(QtConcurrent::run(&RecentProjectsMenu::bundles, Prefs::projectsFolder()));
    });
    return menu;
}

} // namespace vorlen
