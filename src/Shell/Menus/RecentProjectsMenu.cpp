#include "Shell/Menus/RecentProjectsMenu.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Shell/Menus/CommandRouter.h"

#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <algorithm>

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
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo& left, const QFileInfo& right) {
        const QDateTime a = left.lastModified();
        const QDateTime b = right.lastModified();
        return a != b ? a > b : left.fileName() < right.fileName();
    });
    QStringList paths;
    for (const QFileInfo& entry : found) {
        paths.append(entry.absoluteFilePath());
    }
    return paths;
}

void RecentProjectsMenu::fill(QMenu& menu, CommandRouter& router, const QString& folder)
{
    menu.clear();
    const QStringList all = bundles(folder);
    const QFileIconProvider icons;
    for (const QString& bundle : all.mid(0, kLimit)) {
        const QFileInfo info(bundle);
        QAction* item = router.addItem(menu, info.completeBaseName(), QStringLiteral("openRecent:"), bundle);
        item->setIcon(icons.icon(info));
    }
    if (all.isEmpty()) {
        menu.addAction(QStringLiteral("No Recent Projects"))->setEnabled(false);
    }
    router.refresh(menu);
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
    fill(*menu, router, Prefs::projectsFolder());
    return menu;
}

} // namespace vorlen
